// The payables, cash closing, purchased items and sales by supplier windows worked
// through the form driver on a shop filled by SQL: their own filters (the check list
// of kinds with its exclusion, the date choices, the cost-centre and supplier
// lookups), their warnings with the focus they leave, the previews saved as PDF and
// read back, and a failure shown to the user and written to the day log.

#include "reports/forms/tests/ReportWindows.h"
#include "reports/tests/ReportRun.h"
#include "reports/tests/SupplierShop.h"

#include "core/base/testsupport/DayLogMark.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/DBRadioGroup.h"
#include "reports/PayableReport.h"

#include <QListWidget>

using namespace reportstest;

namespace {

// Besides the company, it adds helpers for the payables' check list and a stricter print than a
// plain preview: printPreview also fails when a box was shown.
class SupplierReportForms : public ReportWindows<SupplierShop>
{
protected:
    void SetUp() override
    {
        ReportWindows<SupplierShop>::SetUp();
        companyParameter("1");
    }
    // Looked up at each call and not kept, because opening another window replaces the control.
    QListWidget* kinds() { return f->control<QListWidget>(QStringLiteral("clTipo")); }
    void tickKind(const QString& entry, bool on = true)
    {
        const QList<QListWidgetItem*> items = kinds()->findItems(entry, Qt::MatchExactly);
        // Guards the first() below, which must not be called on an empty list. The ASSERT leaves
        // this helper only; the calling test goes on.
        ASSERT_EQ(items.size(), 1);
        items.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Gives the entries in the order of the list, not in the order they were ticked.
    QStringList ticked()
    {
        QStringList out;
        for (int i = 0; i < kinds()->count(); ++i)
            if (kinds()->item(i)->checkState() == Qt::Checked)
                out << kinds()->item(i)->text();
        return out;
    }
    PdfText printPreview()
    {
        PdfText pdf;
        queuePreview(pdf);
        EXPECT_TRUE(f->press(QStringLiteral("sBtnPrint")));
        EXPECT_EQ(f->modals().pendingSteps(), 0);
        // Boxes from earlier steps count too, so a test that has just provoked a warning clears
        // them before it calls this.
        EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
        return pdf;
    }
};

TEST_F(SupplierReportForms, thePayablesKindsExcludePaidAndANoneTickedPrintIsRefused)
{
    open("TFrmReportAccountPayable");
    EXPECT_EQ(f->form()->windowTitle(), QStringLiteral("Contas à Pagar"));
    EXPECT_EQ(f->control<DBRadioGroup>(QStringLiteral("rgDate"))->itemIndex(), PayableReport::EmissionDate);
    // The entries are ticked one after another with no clearing in between, so each expectation
    // also shows what the window itself unticked.
    tickKind(kPayablePaid);
    EXPECT_EQ(ticked(), QStringList{kPayablePaid});
    tickKind(kPayableOverdue);
    EXPECT_EQ(ticked(), QStringList{kPayableOverdue}) << "ticking Vencido(s) clears Pago(s)";
    tickKind(kPayableToFall);
    // These two may stand together. Vencido(s) was ticked first, but the list order puts the other
    // one ahead of it.
    EXPECT_EQ(ticked(), (QStringList{kPayableToFall, kPayableOverdue}));
    tickKind(kPayablePaid);
    EXPECT_EQ(ticked(), QStringList{kPayablePaid}) << "ticking Pago(s) clears the other two";

    // Pago(s) was the last one ticked, so this leaves none. The period is filled in so that a
    // missing date cannot be what refuses the print.
    tickKind(kPayablePaid, false);
    period();
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"Marque uma das Opções [À Vencer / Vencido(s) / Pago(s) ]"});
    EXPECT_EQ(f->focused(), "clTipo");
    EXPECT_FALSE(conexao->cdsCompany->Filtered());
    EXPECT_EQ(f->modals().shownCount(), 0);
}

TEST_F(SupplierReportForms, thePayablesWindowPreviewsWhatItsFiltersChose)
{
    // Whether a bill is overdue depends on the day the test runs, so the dates are counted from
    // today and not fixed.
    const QDate today = QDate::currentDate();
    payable({.id = 1, .emitted = today.addDays(-2), .due = today, .value = "150.00", .costCentre = kRent});
    // Nine days past due but paid yesterday, so it belongs to the paid report and must not add its
    // 70,00 to the first one.
    payable({.id = 2, .emitted = today.addDays(-2), .due = today.addDays(-9), .value = "70.00", .paidOn = today.addDays(-1),
             .paid = "70.00", .costCentre = kRent});
    // The same dates as the first bill, but another cost centre: if 999,00 turned up, the
    // cost-centre filter would have failed.
    payable({.id = 3, .emitted = today.addDays(-2), .due = today, .value = "999.00", .costCentre = kGoods});
    open("TFrmReportAccountPayable");
    const QString start = today.addDays(-5).toString(QStringLiteral("ddMMyyyy"));
    const QString end = today.toString(QStringLiteral("ddMMyyyy"));
    // The byte arrays are temporaries that last until the end of this statement, long enough for
    // period() to read their text.
    period(start.toLatin1().constData(), end.toLatin1().constData());
    typeCode("edtIdCostCenter", "1");
    EXPECT_EQ(f->text("edtDescCostCenter"), "ALUGUEL");
    EXPECT_EQ(f->focused(), "edtDescCostCenter");
    tickKind(kPayableToFall);
    // From here on this variable hides the fixture's open(), so another window cannot be opened by
    // that plain name in this test.
    const PdfText open = printPreview();
    EXPECT_TRUE(open.inOrder({"Contas à Pagar [ Vencer / Vencidos ]", "Centro de Custo ALUGUEL", "150,00", "Total 150,00"}))
        << open.allLines().join('\n').toStdString();
    EXPECT_FALSE(open.allLines().join('\n').contains(QStringLiteral("999,00")));

    // Ticking Pago(s) clears the kind ticked before, so the second report holds the paid bill
    // alone.
    tickKind(kPayablePaid);
    // By payment the bill falls on yesterday, inside the period of today - 5 to today; its due
    // date, today - 9, lies outside.
    f->choose(QStringLiteral("rgDate"), kPayableByPayment);
    const PdfText paid = printPreview();
    EXPECT_TRUE(paid.inOrder({"Contas à Pagar [ Pagos ]", "Centro de Custo ALUGUEL", "70,00", "Total 70,00"}))
        << paid.allLines().join('\n').toStdString();
    EXPECT_FALSE(conexao->cdsCompany->Filtered());
}

TEST_F(SupplierReportForms, theCostCentreLookupShowsActiveOnesAndWarnsWhenItCannotLook)
{
    open("TFrmReportAccountPayable");
    typeCode("edtIdCostCenter", "2");
    EXPECT_EQ(f->text("edtDescCostCenter"), "MERCADORIAS");
    // Typed over a valid code, so the empty description also shows that the earlier text was
    // cleared.
    typeCode("edtIdCostCenter", "3");
    EXPECT_EQ(f->text("edtDescCostCenter"), "") << "an inactive cost centre is no description, and no box";
    EXPECT_TRUE(f->boxes().isEmpty());
    EXPECT_EQ(f->focused(), "edtIdCostCenter");
    f->answerSearch(kGoods);
    ASSERT_TRUE(f->press(QStringLiteral("btnCostCenter")));
    EXPECT_EQ(f->text("edtIdCostCenter"), "2");
    EXPECT_EQ(f->modals().titles().last(), "Consulta Centro de Custo");

    DayLogMark log;
    // Code 1 is a valid cost centre, so the box that follows comes from the failed lookup and not
    // from the code.
    SqlConection().close(); // the lookup itself fails
    typeCode("edtIdCostCenter", "1");
    EXPECT_EQ(f->boxes().texts(), QStringList{"O campo Centro de Custo é inválido"});
    EXPECT_EQ(f->focused(), "edtIdCostCenter");
    EXPECT_EQ(log.grep(QStringLiteral("Erro ao validar conta/centro de custo")).size(), 1) << log.lines().join('\n').toStdString();
}

TEST_F(SupplierReportForms, theCashClosingWindowPreviewsThePeriod)
{
    // The receipt of 100,00 and the withdrawal, stored with its minus sign, leave 70,00 for the
    // day. As it is the only day with movements, the summary shows the same total.
    cashReceipt(March(4), kCash, "100.00");
    cashRow(March(4), "D", "-30.00");
    open("TFrmReportClosingCash");
    period();
    const PdfText pdf = printPreview();
    EXPECT_TRUE(pdf.inOrder({"Fechamento de Caixa(s)", "Data 04/03/2024", "DINHEIRO 100,00", "SANGRIA -30,00",
                             "Total 04/03/2024 70,00", "Resumo", "Total Resumo 70,00"}))
        << pdf.allLines().join('\n').toStdString();
}

TEST_F(SupplierReportForms, thePurchasedItemsWindowChoosesTheDateAndShowsAFailure)
{
    // Issued in March and received in April, so the choice of date alone decides whether the March
    // report finds it.
    purchase({.id = 301, .issued = March(30), .received = QDate(2024, 4, 2)});
    purchaseItem(301, kRice, "2", "10.00", "11.00");
    open("TFrmReportItenNfeBuy");
    period();
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"Nenhum registro encontrado para esse período"}) << "received in April";
    f->boxes().clear();
    f->choose(QStringLiteral("gbDate"), QStringLiteral("Emissão"));
    const PdfText pdf = printPreview();
    EXPECT_TRUE(pdf.inOrder({"RELACAO NOTAS RECEBIDAS", "Fornecedor 1 - DISTRIBUIDORA ALFA LTDA", "301 30/03/2024"}))
        << pdf.allLines().join('\n').toStdString();

    DayLogMark log;
    // Closed after a preview that worked with the same filters, so the lost connection is the one
    // thing that differs in the second print.
    SqlConection().close();
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    ASSERT_EQ(f->boxes().count(), 1) << "the user is told, not only the day log";
    EXPECT_EQ(f->boxes().last().caption, QStringLiteral("ERRO"));
    EXPECT_EQ(log.grep(QStringLiteral("Erro em TFrmReportItenNfeBuy.sBtnPrint")).size(), 1);
    EXPECT_FALSE(conexao->cdsCompany->Filtered());
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(SupplierReportForms, theSalesBySupplierWindowChecksItsSupplierAndItsDates)
{
    priceRow(kRice, kAlfa);
    order({.id = 801, .date = March(2)});
    // 2 at 12,50 gives the 25,00 in the product's row and, as the one item sold, in the grand
    // total.
    orderItem(801, kRice, "2", "12.50");
    open("TFrmReportSaleSupplier");
    EXPECT_EQ(f->form()->windowTitle(), QStringLiteral("Relatório [ Fornecedor ]"));
    typeCode("edtIdSupplier", "77");
    EXPECT_EQ(f->boxes().texts(), QStringList{"O campo Forencedor é inválido"});
    EXPECT_EQ(f->focused(), "edtIdSupplier");
    f->boxes().clear();
    // The answer is queued before F9 opens the search, which waits for it.
    f->answerSearch(kAlfa);
    f->key(QStringLiteral("edtIdSupplier"), Qt::Key_F9);
    EXPECT_EQ(f->text("edtIdSupplier"), "1");
    EXPECT_EQ(f->modals().titles().last(), "Consulta Fornecedores");
    // The search filled in the code only; Enter checks it and brings the name.
    f->key(QStringLiteral("edtIdSupplier"), Qt::Key_Return);
    EXPECT_EQ(f->text("edtNameSupplier"), "DISTRIBUIDORA ALFA LTDA");
    f->answerSearch(kAlfa);
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn1")));
    EXPECT_EQ(f->text("edtNameSupplier"), "") << "a supplier chosen in the search clears the name first";

    period("01032024", "");
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"A Data Final deve ser preenchido!"});
    EXPECT_EQ(f->focused(), "dtEmitionEnd");
    // printPreview expects no boxes at all, so the warning about the final date is removed first.
    f->boxes().clear();
    period();
    const PdfText pdf = printPreview();
    EXPECT_TRUE(pdf.inOrder({"Saída - Fornecedor", "Fornecedor 1 DISTRIBUIDORA ALFA LTDA", "ARROZ TIPO 1 5KG 2 12,50 25,00",
                             "Total Geral 2,00 25,00"}))
        << pdf.allLines().join('\n').toStdString();
}

TEST_F(SupplierReportForms, deletingAWindowWithTheCursorInAChangedCodeFieldLeavesQuietly)
{
    const std::pair<const char*, const char*> windows[] = {{"TFrmReportSaleSupplier", "edtIdProduct"},
                                                          {"TFrmReportAccountPayable", "edtIdCostCenter"}};
    for (const auto& [form, code] : windows) {
        SCOPED_TRACE(form);
        open(form);
        // The last argument leaves the cursor in the field, so its check on leaving is still due
        // when the window is deleted.
        typeCode(code, "1", false);
        EXPECT_EQ(f->focused(), QString::fromLatin1(code));
        // Deleted as it stands, as the main window deletes its children at the end.
        delete f->form();
        // The driver must notice that its window is gone and not keep a pointer to it.
        EXPECT_EQ(f->form(), nullptr);
        // The driver is dropped before the next pass opens a window with a new one.
        f.reset();
    }
}

} // namespace
