// The two ledger reports of a period over rows put in by SQL: the stock movement by
// product (debits or credits beside the stock before and now, every company counted)
// and the stock adjustments by day (purchase-invoice and sales-order adjustments of
// the company, summed across both kinds, with the user of each), their totals
// against sums taken by SQL over the same ledger.

#include "reports/tests/ReportRun.h"
#include "reports/tests/StockShop.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/AdjustReport.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"
#include "reports/SaleProductStockReport.h"

using namespace reportstest;

namespace {

// Expected amounts go through the report's own formatter, so a sum from SQL and a printed figure
// compare as the same text, such as -9,00.
QString text(Money m)
{
    return ReportMoneyText(m);
}

// The tests seed the ledger, print through print() and compare the printed lines with text that
// line() and total() build from sums of the same table. The report's figures are thus checked
// without the report's own query.
class MovementTest : public ReportTest<SaleProductStockReport, StockShop>
{
protected:
    // Rice: 10 bought in February, March's debits -3, -2 and the other company's -4, a
    // credit of 6 and a void debit; -1 in April. Beans: 5, then -2. Soap: 1, then -1.
    void seedLedger()
    {
        // The documents come before the stock rows, which refer to them by these ids.
        purchaseInvoice(201, QDate(2024, 2, 20));
        purchaseOrder(301, March(4));
        invoice({.id = 401, .date = March(10)});
        invoice({.id = 402, .date = QDate(2024, 4, 2)});
        counterSale(601, March(12), "1");
        // Order 502 belongs to the other company. Its debit of 4 must still count in a report run
        // for kCompany.
        order({.id = 502, .date = March(14), .company = kOtherCompany});
        stock({.product = kRice, .quantity = "10", .date = QDate(2024, 2, 20), .purchaseInvoice = 201});
        stock({.product = kRice, .quantity = "-3", .date = March(10), .salesInvoice = 401});
        stock({.product = kRice, .quantity = "-2", .date = March(12), .counterSale = 601});
        stock({.product = kRice, .quantity = "-4", .date = March(14), .salesOrder = 502});
        stock({.product = kRice, .quantity = "6", .date = March(4), .purchaseOrder = 301});
        // Dated inside the period but inactive. If it counted, rice's debits would be -16 instead
        // of -9 and its stock -1 instead of 6.
        stock({.product = kRice, .quantity = "-7", .date = March(11), .salesInvoice = 401, .status = "I"});
        // Outside the period, yet part of the stock now: 10 - 3 - 2 - 4 + 6 - 1 = 6.
        stock({.product = kRice, .quantity = "-1", .date = QDate(2024, 4, 2), .salesInvoice = 402});
        stock({.product = kBeans, .quantity = "5", .date = QDate(2024, 2, 20), .purchaseInvoice = 201});
        stock({.product = kBeans, .quantity = "-2", .date = March(10), .salesInvoice = 401});
        stock({.product = kSoap, .quantity = "1", .date = QDate(2024, 2, 20), .purchaseInvoice = 201});
        stock({.product = kSoap, .quantity = "-1", .date = March(12), .counterSale = 601});
        // A debit inside the period for a product without stock control, there to prove that the
        // report leaves it out.
        stock({.product = kDelivery, .quantity = "-1", .date = March(12), .counterSale = 601});
    }
    // The defaults give March's debits for kCompany. Each entry of codes pairs a lookup field's
    // name with the code to filter by.
    Printed print(bool debits = true, int company = kCompany, std::initializer_list<std::pair<QString, const char*>> codes = {})
    {
        ReportFilterValues f = Period(kMarchStart, kMarchEnd, company);
        f.settings.insert(kMovementDebits, debits);
        for (const auto& [field, code] : codes)
            f.codes.insert(field, QString::fromLatin1(code));
        return printWith(f);
    }
    // Independently: the product's movements of March in one direction, and its stock.
    Money moved(int product, const char* dc)
    {
        // No condition on the company, since the report counts them all. Debits are stored
        // negative, so their sum is negative too, and BETWEEN takes in both the first and the last
        // day of March.
        return money(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = :P AND PRS_STATUS = 'A' "
                                    "AND PRS_DC = :DC AND SYS_DATE BETWEEN '2024-03-01' AND '2024-03-31'"),
                     {{QStringLiteral("P"), product}, {QStringLiteral("DC"), QString::fromLatin1(dc)}});
    }
    Money stockNow(int product)
    {
        // No date limit here: movements after the period belong to the stock now, as April's -1
        // does.
        return money(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = :P AND PRS_STATUS = 'A'"),
                     {{QStringLiteral("P"), product}});
    }
    QString line(const char* description, int product, const char* dc)
    {
        const Money q = moved(product, dc);
        const Money now = stockNow(product);
        // The stock before is the stock now less the signed movement, so debits are added back and
        // credits taken off. For rice that is 6 - (-9) = 15 with debits and 6 - 6 = 0 with
        // credits. Movements of the other direction, and those after the period, stay in the
        // figure.
        return QStringLiteral("%1 %2 %3 %4 %5").arg(QString::fromUtf8(description)).arg(product).arg(text(q), text(now - q), text(now));
    }
    // Adds the products before formatting. For rice, soap and beans the debits are -9 - 1 - 2 =
    // -12 and the stock now 6 + 0 + 3 = 9, which gives 21 for the stock before.
    QString total(const QList<int>& products, const char* dc)
    {
        Money q, now;
        for (int p : products) {
            q += moved(p, dc);
            now += stockNow(p);
        }
        return QStringLiteral("Total %1 %2 %3").arg(text(q), text(now - q), text(now));
    }
};

TEST_F(MovementTest, thePeriodsDebitsPerProductBesideTheStockBeforeAndNow)
{
    seedLedger();
    const Printed p = print();
    // ASSERT rather than EXPECT: with no report printed, the text checks below would only add
    // noise to the failure.
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    // Rice's stock before March's debits of 9 was 15, not 6 - 9: the debits are added back.
    EXPECT_EQ(line("ARROZ TIPO 1 5KG", kRice, "D"), "ARROZ TIPO 1 5KG 1 -9,00 15,00 6,00");
    // The blocks are expected as ARROZ, EM PO, FEIJAO, so the section MERCEARIA heads two separate
    // blocks with LIMPEZA between them. Each block closes with its own total, and the last line
    // totals all three.
    EXPECT_TRUE(p.text.inOrder({"Saída por Produto(s) com Estoque", "Período: 01/03/2024 à 31/03/2024",
                                "Sessão MERCEARIA Grupo GRAOS SubGrupo ARROZ", "Produto Codigo Saida Saldo Anterior Saldo Atual",
                                line("ARROZ TIPO 1 5KG", kRice, "D"), total({kRice}, "D"),
                                "Sessão LIMPEZA Grupo SABOES SubGrupo EM PO", line("SABAO EM PO 1KG", kSoap, "D"), total({kSoap}, "D"),
                                "Sessão MERCEARIA Grupo GRAOS SubGrupo FEIJAO", line("FEIJAO CARIOCA 1KG", kBeans, "D"),
                                total({kBeans}, "D"), total({kRice, kSoap, kBeans}, "D")}))
        << p.text.allLines().join('\n').toStdString();
    EXPECT_TRUE(LinesWith(p, "SERVICO").isEmpty()) << "no stock control, no line";
}

TEST_F(MovementTest, creditsEveryCompanyAndTheFilters)
{
    seedLedger();
    // One row per run of the report. An empty products list means that the run must find nothing.
    struct Case {
        const char* name;
        bool debits;
        int company;
        std::initializer_list<std::pair<QString, const char*>> codes;
        QList<int> products;
    };
    // The last case joins group 2 with subgroup 2, while beans, the product of subgroup 2, sit in
    // group 1. Both filters must hold together, so nothing is left; a report that heeded only one
    // of them would list a product.
    const Case cases[] = {
        {"credits", false, kCompany, {}, {kRice}},
        // The company names the header only: another's report lists the same movements.
        {"anotherCompany", true, kOtherCompany, {}, {kRice, kSoap, kBeans}},
        {"product", true, kCompany, {{ReportLookups::SelectedProduct().name, "2"}}, {kBeans}},
        {"section", true, kCompany, {{ReportLookups::Section().name, "2"}}, {kSoap}},
        {"group", true, kCompany, {{ReportLookups::GroupOfSection().name, "1"}}, {kRice, kBeans}},
        {"subGroup", true, kCompany, {{ReportLookups::SubGroupOfGroup().name, "2"}}, {kBeans}},
        {"subGroupOfAnotherGroup", true, kCompany, {{ReportLookups::GroupOfSection().name, "2"}, {ReportLookups::SubGroupOfGroup().name, "2"}}, {}},
    };
    for (const Case& c : cases) {
        // Puts the case's name in the failure message, as all the cases share the same assertions.
        SCOPED_TRACE(c.name);
        const Printed p = print(c.debits, c.company, c.codes);
        // A run without rows answers a message and leaves no lines to read, so the case ends here.
        if (c.products.isEmpty()) {
            EXPECT_EQ(p.outcome.message, kNoRowsInPeriod);
            continue;
        }
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
        QList<int> listed;
        // Read straight after the print, while cdsAux still holds the rows of this case.
        const ClientDataSet& cds = *report->cdsAux;
        for (int r = 0; r < cds.VisibleRowCount(); ++r)
            listed << cds.ValueAt(r, cds.FieldByName(QStringLiteral("CODIGO"))->index()).toInt();
        // The lists compare in order, so this checks the sequence of the products as well as which
        // ones are there.
        EXPECT_EQ(listed, c.products);
    }
    // Only rice has a credit in March: 6 came in and 6 are there now, which leaves 0 for the stock
    // before. value(0) gives an empty string when no line matches, so a missing line fails the
    // comparison instead of reading past the end.
    const Printed credits = print(false);
    EXPECT_EQ(LinesWith(credits, "ARROZ TIPO 1 5KG 1").value(0), "ARROZ TIPO 1 5KG 1 6,00 0,00 6,00");
    // The same figures as for kCompany. A report limited to the other company would show only its
    // own -4.
    const Printed other = print(true, kOtherCompany);
    EXPECT_EQ(LinesWith(other, "ARROZ TIPO 1 5KG 1").value(0), "ARROZ TIPO 1 5KG 1 -9,00 15,00 6,00");
}

// Each case leaves out one of the three required filters and fills in the other two, so the
// refusal can come from that one alone.
TEST_F(MovementTest, theChecksAskForTheCompanyAndBothDates)
{
    seedLedger();
    struct Case {
        const char* name;
        // Kept as text because the missing company is an empty string, which a number could not
        // express.
        const char* company;
        QDate start, end;
        const char* field;
        const char* message;
    };
    // An empty brace is a null QDate, which stands for a date not filled in.
    const Case cases[] = {
        {"company", "", kMarchStart, kMarchEnd, "COP_ID", "A empresa deve ser preenchido!"},
        {"start", "1", {}, kMarchEnd, "START_DATE", "A Data da Venda deve ser preenchido!"},
        {"end", "1", kMarchStart, {}, "END_DATE", "A Data Final deve ser preenchido!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = Period(c.start, c.end);
        // Replaces the company that Period() put in, as its argument cannot be left blank the way
        // this case needs.
        f.company = QString::fromLatin1(c.company);
        const Printed p = printWith(f);
        // Kind, field and message are checked together: the field must name the filter that is
        // missing, not just any of the three.
        EXPECT_EQ(p.outcome.kind, Outcome::Refused);
        EXPECT_EQ(p.outcome.field, QString::fromLatin1(c.field));
        EXPECT_EQ(p.outcome.message, QString::fromUtf8(c.message));
    }
}

// The tests share one set of adjustments and print it by direction. adjusted() takes the expected
// totals from the ledger by SQL.
class AdjustTest : public ReportTest<AdjustReport, StockShop>
{
protected:
    // Credits of March on adjustment purchase invoices, debits on adjustment sales
    // orders (and one on an invoice), with the cases each test looks at.
    void seedAdjustments()
    {
        // The arguments after the date are the adjustment kind, the company and the user. The two
        // rows of kind 0 make 5 + 2 = 7, the row of kind 1 stays apart, and the day's total is 8.
        creditAdjustment(801, kRice, "5", March(3), 0);
        creditAdjustment(802, kRice, "2", March(3), 0);            // with 801: one line of 7
        creditAdjustment(803, kRice, "1", March(3), 1);            // another kind: a line of its own
        // Made by another user, so that a report that printed one name for every line would be
        // caught.
        creditAdjustment(804, kBeans, "3", March(5), 0, kCompany, kStockKeeper);
        // Same day, product and kind as 801 but another company. If it leaked in, the line of 7
        // would become 16, or a line of 9 would appear.
        creditAdjustment(805, kRice, "9", March(3), 0, kOtherCompany);
        creditAdjustment(806, kCheese, "1.5", March(20), 6);
        exec(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE DVB_ID = 806")); // voided by a count later
        creditAdjustment(807, kRice, "4", QDate(2024, 4, 1), 0);   // April
        // An ordinary purchase on a day that also has adjustments, so only the type of the
        // document can keep its 10 out.
        purchaseInvoice(201, March(3));
        stock({.product = kRice, .quantity = "10", .date = March(3), .purchaseInvoice = 201}); // a purchase
        debitAdjustment(901, kRice, "-4", March(3), 0);
        // The same debit of the same day, product and kind on both kinds of document.
        debitAdjustment(902, kBeans, "-2", March(6), 0);
        // A debit row on a purchase invoice, the document that carries the credits above. Together
        // with 902 it must give one line of -4.
        purchaseInvoice(808, March(6), kCompany, kAdjustment);
        stock({.product = kBeans, .quantity = "-2", .date = March(6), .purchaseInvoice = 808, .adjust = 0, .company = kCompany});
    }
    Printed print(int direction, std::initializer_list<std::pair<QString, const char*>> codes = {})
    {
        ReportFilterValues f = Period(kMarchStart, kMarchEnd);
        // The direction travels as the report's option, and its values are AdjustReport::Credit
        // and AdjustReport::Debit.
        f.option = direction;
        for (const auto& [field, code] : codes)
            f.codes.insert(field, QString::fromLatin1(code));
        return printWith(f);
    }
    // Independently: the company's adjustment rows of March in a direction.
    Money adjusted(const char* dc, const char* day = nullptr)
    {
        // A stock row hangs on a purchase invoice or on a sales order, so both joins are outer and
        // the absent document's columns are NULL. IN still holds when the document that is there
        // matches. There is no condition on the row's status, so the voided adjustment 806 counts
        // here, as it does in the report.
        QString sql = QStringLiteral(
            "SELECT SUM(PRS.PRS_QTDE) FROM PRODUCTXSTOCK PRS "
            "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = PRS.DVB_ID LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = PRS.ODS_ID "
            "WHERE 999999 IN (DVB.TPT_ID, ODS.TPT_ID) AND 1 IN (DVB.COP_ID, ODS.COP_ID) AND PRS.PRS_DC = :DC "
            "AND PRS.SYS_DATE BETWEEN '2024-03-01' AND '2024-03-31'");
        QVariantMap params{{QStringLiteral("DC"), QString::fromLatin1(dc)}};
        // Narrows March to one day. Without a day the sum covers the whole month.
        if (day) {
            sql += QStringLiteral(" AND PRS.SYS_DATE = :DAY");
            params.insert(QStringLiteral("DAY"), QDate::fromString(QString::fromLatin1(day), Qt::ISODate));
        }
        return money(sql, params);
    }
};

TEST_F(AdjustTest, creditsDayByDayWithTheirUsersAndTotals)
{
    seedAdjustments();
    const Printed p = print(AdjustReport::Credit);
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    // Rice has two lines on the same day because its adjustments are of two kinds. The day's total
    // joins them, and the month's total is 8 + 3 + 1.5 = 12.5.
    EXPECT_TRUE(p.text.inOrder({"Ajuste de Produto(s)Estoque", "Período: 01/03/2024 à 31/03/2024", "Data 03/03/2024",
                                "Código EAN Descrição Tipo Ajuste Quantidade Usuário",
                                "A1 7891000100103 ARROZ TIPO 1 5KG C 7,00 MARIA SILVA", "A1 7891000100103 ARROZ TIPO 1 5KG C 1,00 MARIA SILVA",
                                "Total 03/03/2024 " + text(adjusted("C", "2024-03-03")), "Data 05/03/2024",
                                "B2 7891000200209 FEIJAO CARIOCA 1KG C 3,00 JOSE ESTOQUISTA", "Total 05/03/2024 3,00",
                                // A count voided it later; the adjustment was made and stays listed.
                                "Data 20/03/2024", "E5 QUEIJO MINAS KG C 1,50 MARIA SILVA", "Total 20/03/2024 1,50",
                                "Total " + text(adjusted("C"))}))
        << p.text.allLines().join('\n').toStdString();
    // Pins the SQL sum itself to 5 + 2 + 1, so the report and the helper cannot agree on a wrong
    // figure unnoticed.
    EXPECT_EQ(text(adjusted("C", "2024-03-03")), "8,00");
    EXPECT_TRUE(LinesWith(p, "9,00").isEmpty()) << "another company's adjustment";
    EXPECT_TRUE(LinesWith(p, "10,00").isEmpty()) << "a purchase is no adjustment";
}

// Rows 902 and 808 are alike in day, product, kind and quantity. A query that joined the two kinds
// of document with a plain UNION would drop one as a duplicate and print -2 instead of -4.
TEST_F(AdjustTest, debitsOfBothKindsOfDocumentAreSummedNeverDropped)
{
    seedAdjustments();
    const Printed p = print(AdjustReport::Debit);
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    EXPECT_TRUE(p.text.inOrder({"Data 03/03/2024", "A1 7891000100103 ARROZ TIPO 1 5KG D -4,00 MARIA SILVA", "Total 03/03/2024 -4,00",
                                "Data 06/03/2024", "B2 7891000200209 FEIJAO CARIOCA 1KG D -4,00 MARIA SILVA",
                                "Total 06/03/2024 -4,00", "Total " + text(adjusted("D"))}))
        << p.text.allLines().join('\n').toStdString();
    // March 3 gives -4 and March 6 gives -2 - 2, hence -8 for the month.
    EXPECT_EQ(text(adjusted("D")), "-8,00");
}

TEST_F(AdjustTest, theProductFilterAndTheSupplierReference)
{
    seedAdjustments();
    // The reference and the parameter must both be in place before the print, which then adds " -
    // ARZ-01" to the description.
    reference(kRice, "ARZ-01");
    parameter("SHOWREFENCE", "1");
    const Printed p = print(AdjustReport::Credit, {{ReportLookups::Product().name, "1"}});
    ASSERT_TRUE(p.outcome.ok());
    // Exactly one line: 801 and 802 are already summed into the 7, and rice's other kind prints
    // 1,00.
    EXPECT_EQ(LinesWith(p, "ARROZ TIPO 1 5KG - ARZ-01 C 7,00").size(), 1) << p.text.allLines().join('\n').toStdString();
    EXPECT_TRUE(LinesWith(p, "FEIJAO").isEmpty());
    // A product with no credit adjustment in March gets the message for an empty period, not an
    // empty report.
    EXPECT_EQ(print(AdjustReport::Credit, {{ReportLookups::Product().name, "6"}}).outcome.message, kNoRowsInPeriod);
}

} // namespace
