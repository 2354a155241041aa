// The two purchase report screens on the purchase shop: the purchases of a period by
// supplier (the supplier list, "Inativo", the items without a stock row of their
// invoice left out, the group totals) and the price tables of a period with the
// products' stock, each read back from the preview's PDF; the shared data module.
#include "purchasing/forms/tests/InvoiceWindowFixture.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBDateEdit.h"
#include "purchasing/TDmReports.h"
#include "purchasing/forms/PurchasingForms.h"
#include "purchasing/forms/TFrmPurchaseReports.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPointer>

using namespace purchasetest;

namespace {

// Helpers for both screens: purchases posted through the ordinary entry path, the preview read
// back as text, and a group total worked out by SQL apart from the report. A test must put the
// FormDriver of its screen in f before it calls previewed().
class PurchaseReportForms : public ProgramConnectionFixture<PurchaseFixture>
{
protected:
    // The press is handed over as a callback, so PreviewedPdf is already running when the button
    // opens the preview. Use it only where a preview is expected; the cases without records press
    // the button themselves.
    PdfText previewed()
    {
        return PreviewedPdf(*f, [this] { f->press(QStringLiteral("SpeedButton1")); });
    }
    // Posts a cash invoice of a third party and returns its id. Each item is product, quantity and
    // line total. A function that returns a value cannot hold a fatal ASSERT, so a failing step is
    // reported and the test runs on.
    int invoice(int supplier, int number, std::initializer_list<std::tuple<int, const char*, const char*>> items)
    {
        newInvoice(kPurchase, supplier, kCash, IssuerKind::Third, number);
        for (const auto& [product, quantity, total] : items)
            EXPECT_TRUE(addItem(product, quantity, total).ok());
        const Outcome r = post();
        EXPECT_TRUE(r.ok()) << r.text().toStdString();
        return invoiceId();
    }
    // Works out what the report should print for a supplier: unit value times quantity, plus ICMS,
    // freight, other expenses and IPI, less the discount. COALESCE keeps one null column from
    // turning a whole line into null. Products without stock control are left out, as on the
    // report. There is no period here, so the figure fits only while all purchases of that
    // supplier and status lie within the dates on the screen.
    QString supplierTotal(int supplier, const char* status)
    {
        const Money total = money(value(QStringLiteral(
            "SELECT SUM(CAST(COALESCE(IDB.IDB_VALUEUNIT, 0) AS NUMERIC(15, 4)) * CAST(COALESCE(IDB.IDB_QUANTIDY, 0) AS NUMERIC(15, 4)) "
            "+ COALESCE(IDB.IDB_VALUEICMS, 0) + COALESCE(IDB.IDB_VALUEFRETE, 0) + COALESCE(IDB.IDB_VALUEOUTDESP, 0) "
            "+ COALESCE(IDB.IDB_VALUEIPI, 0) - COALESCE(IDB.IDB_VALUEDISCOUNT, 0)) FROM ITEMDRIVEBUY IDB "
            "JOIN DRIVEBUY DVB ON DVB.DVB_ID = IDB.DVB_ID JOIN PRODUCT PRD ON PRD.PRD_ID = IDB.PRD_ID "
            "WHERE DVB.SUP_ID = :S AND DVB.DVB_STATUS = :T AND PRD.PRD_CONTROLSTOCK = 'S'"),
            {{QStringLiteral("S"), supplier}, {QStringLiteral("T"), QString::fromLatin1(status)}}));
        return QStringLiteral("Total: ") + DisplayFormat::FormatMoney(QStringLiteral(",0.00"), total);
    }
};

TEST_F(PurchaseReportForms, purchasesBySupplierOfTheListOrAllWithTheirTotals)
{
    // The second item is the product without stock control. It is posted with the invoice but must
    // not show up in the list or in the total.
    invoice(kPaulista, 501, {{kRice, "10", "100"}, {kService, "2", "20"}});
    invoice(kParana, 502, {{kBeans, "4", "1.234,56"}});
    // This invoice is posted like the others and then only its status is changed, so status alone
    // is what tells it apart from number 501.
    const int cancelled = invoice(kPaulista, 503, {{kBeans, "1", "7"}});
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = 'I' WHERE DVB_ID = :I"), {{QStringLiteral("I"), cancelled}});
    // The status of a live purchase is read back instead of assumed, and later handed to
    // supplierTotal. If it were 'A', the test could no longer tell a report that wrongly filters
    // on 'A' from a correct one.
    const QString status = value(QStringLiteral("SELECT DVB_STATUS FROM DRIVEBUY WHERE DVB_NUMBER = 501")).toString();
    ASSERT_NE(status, QStringLiteral("A")) << "no purchase invoice is ever 'A'";

    f = std::make_unique<FormDriver>(QStringLiteral("TFrmRelCompraAnalitico"));
    EXPECT_EQ(f->form()->windowTitle(), QStringLiteral("Listagem de Compras"));
    auto* w = f->as<TFrmRelCompraAnalitico>();
    // The period starts on today's date, so the invoices just posted fall inside it without a date
    // being typed.
    EXPECT_EQ(w->dtStart->value(), QDate::currentDate());

    // No supplier listed: every supplier, the cancelled invoice and the item without stock left out.
    PdfText pdf = previewed();
    QString all = pdf.allLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("Compras por período e fornecedores"), QStringLiteral("Razão Social"), QStringLiteral("Vlr Total")}))
        << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("ARROZ TIPO 1 5KG"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("FEIJAO CARIOCA 1KG")));
    EXPECT_FALSE(all.contains(QStringLiteral("SACOLA RETORNAVEL"))) << "no stock row of its invoice";
    EXPECT_TRUE(all.contains(supplierTotal(kParana, status.toLatin1().constData()))) << qPrintable(all);
    // Four units for 1.234,56 make 308,64 each. Figure 1 from Paraná carries 12 %, which is
    // 148,1472, rounded to 148,15, and the line total is 1.234,56 + 148,15 = 1.382,71.
    EXPECT_TRUE(all.contains(QStringLiteral("FEIJAO CARIOCA 1KG 4 308,64 148,15 0,00 0,00 1.382,71"))) << qPrintable(all);

    // One supplier listed by its code; a code that names none is warned of.
    f->type(QStringLiteral("edtSupId"), QStringLiteral("999"));
    // Return is what looks the code up. No seeded supplier has the code 999, so a warning appears
    // and nothing joins the list.
    f->key(QStringLiteral("edtSupId"), Qt::Key_Return);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O campo pecuárista é inválido")});
    EXPECT_EQ(w->lSupDesc->count(), 0);
    f->type(QStringLiteral("edtSupId"), QString::number(kPaulista));
    f->key(QStringLiteral("edtSupId"), Qt::Key_Return);
    ASSERT_EQ(w->lSupDesc->count(), 1);
    // The list entry starts with the supplier's code, which is 10 for Paulista.
    EXPECT_TRUE(w->lSupDesc->item(0)->text().startsWith(QStringLiteral("10 - ")));
    // The focus stays in the code box, ready for another supplier.
    EXPECT_EQ(f->focused(), QStringLiteral("edtSupId"));
    pdf = previewed();
    all = pdf.allLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("ARROZ TIPO 1 5KG")));
    // Beans are missing for two reasons: the Paraná invoice belongs to a supplier not listed, and
    // Paulista's own beans are on the cancelled invoice.
    EXPECT_FALSE(all.contains(QStringLiteral("FEIJAO CARIOCA 1KG"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(supplierTotal(kPaulista, status.toLatin1().constData()))) << qPrintable(all);

    // "Inativo": only the cancelled invoice.
    f->tick(QStringLiteral("cbStatus"), true);
    pdf = previewed();
    all = pdf.allLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("FEIJAO CARIOCA 1KG"))) << qPrintable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("ARROZ TIPO 1 5KG")));

    // Delete removes the listed supplier; another day has nothing.
    w->lSupDesc->setCurrentRow(0);
    f->key(QStringLiteral("lSupDesc"), Qt::Key_Delete);
    EXPECT_EQ(w->lSupDesc->count(), 0);
    // The warning about code 999 is still recorded; without clearing it the comparison below would
    // see two messages.
    f->boxes().clear();
    // A period from ten to nine days ago ends before any invoice of this test was posted.
    w->dtStart->setDate(QDate::currentDate().addDays(-10));
    w->dtEnd->setDate(QDate::currentDate().addDays(-9));
    // Earlier previews have already been counted, so the count is taken just before the press and
    // must be the same after it.
    const int shown = f->modals().shownCount();
    f->press(QStringLiteral("SpeedButton1"));
    EXPECT_EQ(f->modals().shownCount(), shown) << "no preview";
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Nenhum registro encontrado nesse período!")});
}

TEST_F(PurchaseReportForms, priceTablesWithinThePeriodEachOnItsPageWithTheActiveStock)
{
    const QDate today = QDate::currentDate();
    // Rice: 5 active, a voided credit of 100 and an active debit of 1.5.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (901, 1, 1, 5, 'C', 'A')"));
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (902, 1, 1, 100, 'C', 'I')"));
    // A debit is stored with a negative quantity, so the active rows simply add up to 5 - 1.5 =
    // 3.5. Counting the voided row too would give 103.5.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (903, 1, 1, -1.5, 'D', 'A')"));
    // from and to are days counted from today, which keeps the cases valid on whatever day the
    // test runs.
    const struct {
        int id;
        int from;
        int to;
        const char* status;
        int product;
        const char* price;
    } tables[] = {
        {1, 0, 10, "A", 1, "24.90"},  {2, 0, 10, "A", 2, "1234.50"}, // one period
        {3, 11, 20, "A", 2, "8.10"},                                 // another: a page of its own
        {4, -5, 5, "A", 4, "9.99"},                                  // starts before the period
        {5, 0, 10, "I", 6, "19.00"},                                 // inactive
    };
    // The header row is inserted only when its TBL_ID is not there yet, while the item row is
    // inserted on every pass.
    for (const auto& t : tables) {
        if (!count(QStringLiteral("SELECT COUNT(*) FROM TABLEPRICEPRODUCT WHERE TBL_ID = :I"), {{QStringLiteral("I"), t.id}}))
            exec(QStringLiteral("INSERT INTO TABLEPRICEPRODUCT (TBL_ID, TBL_START, TBL_END, TBL_STATUS) VALUES (:I, :S, :E, :T)"),
                 {{QStringLiteral("I"), t.id}, {QStringLiteral("S"), today.addDays(t.from)}, {QStringLiteral("E"), today.addDays(t.to)},
                  {QStringLiteral("T"), QString::fromLatin1(t.status)}});
        exec(QStringLiteral("INSERT INTO ITEMTABLEPRICEPRODUCT (TBL_ID, PRD_ID, TBL_PRICE) VALUES (:I, :P, :V)"),
             {{QStringLiteral("I"), t.id}, {QStringLiteral("P"), t.product}, {QStringLiteral("V"), QString::fromLatin1(t.price)}});
    }

    f = std::make_unique<FormDriver>(QStringLiteral("TFrmRelTablePriceStock"));
    auto* w = f->as<TFrmRelTablePriceStock>();
    EXPECT_EQ(f->focused(), QStringLiteral("dtStart"));
    // The period runs from today to day 20. Tables 1, 2 and 3 lie wholly inside it; table 4
    // overlaps it but starts five days earlier, so it is left out.
    w->dtStart->setDate(today);
    w->dtEnd->setDate(today.addDays(20));
    PdfText pdf = previewed();
    const QString all = pdf.allLines().join(QLatin1Char('\n'));
    // Tables 1 and 2 share the validity of days 0 to 10 and so share a page; table 3, valid from
    // day 11 to 20, takes the second.
    EXPECT_EQ(pdf.pageCount(), 2) << qPrintable(all);
    // Rice shows the active stock of 3,5, and beans, for which no stock row was written, show 0.
    // The 8,10 has to come after the second period's heading.
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("Listagem de Preços"),
                             QStringLiteral("Periodo de Validade: ") + today.toString(QStringLiteral("dd/MM/yyyy")),
                             QStringLiteral("1 ARROZ TIPO 1 5KG 3,5 24,90"), QStringLiteral("2 FEIJAO CARIOCA 1KG 0 1.234,50"),
                             QStringLiteral("Periodo de Validade: ") + today.addDays(11).toString(QStringLiteral("dd/MM/yyyy")),
                             QStringLiteral("8,10")}))
        << qPrintable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("OLEO DE SOJA"))) << "starts before the period";
    EXPECT_FALSE(all.contains(QStringLiteral("CAFE TORRADO"))) << "inactive";

    // Table 5 has the same dates as the first two and differs by its status, so only the tick can
    // bring the coffee in.
    f->tick(QStringLiteral("cbStatus"), true);
    EXPECT_TRUE(previewed().allLines().join(QLatin1Char('\n')).contains(QStringLiteral("CAFE TORRADO 500G")));

    // Ending on day 5 cuts off table 5, which runs to day 10. With the inactive box still ticked
    // nothing is left, so a table's end has to lie within the period as well as its start.
    w->dtEnd->setDate(today.addDays(5));
    f->boxes().clear();
    const int shown = f->modals().shownCount();
    f->press(QStringLiteral("SpeedButton1"));
    EXPECT_EQ(f->modals().shownCount(), shown) << "no preview";
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Nenhum registro encontrado neste período!")});
}

TEST_F(PurchaseReportForms, bothScreensShareOneDataModuleThatGoesWithTheLast)
{
    // QPointer does not own the module and turns null when the module is destroyed, which lets the
    // test watch its lifetime without prolonging it.
    QPointer<TDmReports> module;
    {
        FormDriver purchases(QStringLiteral("TFrmRelCompraAnalitico"));
        module = &purchases.as<TFrmRelCompraAnalitico>()->module();
        {
            // The inner block closes the second screen while the first is still open, so the two
            // checks after it tell apart a module that goes with any screen from one that goes
            // with the last.
            FormDriver prices(QStringLiteral("TFrmRelTablePriceStock"));
            // The addresses are compared: an equal but separate module would fail.
            EXPECT_EQ(&prices.as<TFrmRelTablePriceStock>()->module(), module.data());
        }
        // The purchases screen still uses the module, so closing the other one must not destroy
        // it.
        EXPECT_TRUE(module);
    }
    EXPECT_FALSE(module);
}

} // namespace
