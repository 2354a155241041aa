// The payables report printed to PDF over payables put in by SQL around the server's
// date: which titles each choice of kinds and dates lists, the balance or the paid
// value, the cost centres in order with the payables of no active one under their
// own heading, every company's payables, and the totals against sums taken by SQL.
// The exclusion of "Pago(s)" in the check list, as a table.

#include "reports/tests/ReportRun.h"
#include "reports/tests/SupplierShop.h"

#include "platform/dataset/DataField.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/PayableReport.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

#include <QRegularExpression>

#include <algorithm>

using namespace reportstest;

namespace {

// Evaluated once when the binary loads, so the seed dates and the filter period share one day. The
// expected total below uses the server's CURRENT_DATE instead, so both clocks must agree on the
// date.
const QDate kToday = QDate::currentDate();

// Each test prints through the inherited helpers and then reads the report's own dataset or the
// text of the PDF.
class PayableReportTest : public ReportTest<PayableReport, SupplierShop>
{
protected:
    // Called by the tests that need it rather than on every set-up, because the paging test sums
    // the whole table and must hold only its own rows. The ids are the title numbers the
    // expectations use, and every date is an offset from today.
    void seed()
    {
        const QDate d = kToday;
        payable({.id = 1, .emitted = d.addDays(-10), .due = d.addDays(-1), .value = "100.00", .costCentre = kRent});
        // Partly paid but without a payment date, so it stays open with a balance of 50 - 10 + 5 -
        // 2 = 43. Due today, it counts both as to fall and as overdue.
        payable({.id = 2, .emitted = d.addDays(-10), .due = d, .value = "50.00", .paid = "10.00", .addition = "5.00",
                 .discount = "2.00", .bank = kAccount});
        payable({.id = 3, .emitted = d.addDays(-5), .due = d.addDays(1), .value = "70.00", .bank = kClosedAccount});
        // Long past its due date, but the payment date takes it out of the overdue list and puts
        // it only among the paid ones.
        payable({.id = 4, .emitted = d.addDays(-20), .due = d.addDays(-15), .value = "80.00", .paidOn = d.addDays(-14),
                 .paid = "80.00"});
        payable({.id = 5, .emitted = d.addDays(-3), .due = d.addDays(1), .value = "30.00", .company = kOtherCompany});
        // No cost centre at all, while title 7 points at an inactive one. Both must end under the
        // heading for payables without a centre.
        payable({.id = 6, .emitted = d.addDays(-3), .due = d.addDays(2), .value = "40.00", .costCentre = 0, .user = 0});
        payable({.id = 7, .emitted = d.addDays(-3), .due = d.addDays(-2), .value = "60.00", .costCentre = kOldCentre});
        // Titles 8 and 10 must never be listed, one for its status and one for its emission 100
        // days ago. Their value of 999.00 occurs nowhere else, so a leak shows up in the printed
        // text.
        payable({.id = 8, .emitted = d.addDays(-3), .due = d.addDays(1), .value = "999.00", .status = "I"});
        payable({.id = 9, .emitted = d.addDays(-2), .due = d.addDays(3), .value = "20.00", .supplier = kBeta,
                 .costCentre = kRent, .payment = 0});
        payable({.id = 10, .emitted = d.addDays(-100), .due = d.addDays(4), .value = "999.00"});
    }

    // The period ends today whichever date the option selects. By due date, that leaves out
    // everything falling due tomorrow or later.
    ReportFilterValues filters(const QStringList& ticked, int option = PayableReport::EmissionDate)
    {
        ReportFilterValues f = Period(kToday.addDays(-30), kToday);
        f.ticked = ticked;
        f.option = option;
        return f;
    }

    // The titles the last print listed, in order.
    QList<int> listed()
    {
        // An inactive dataset gives an empty list instead of being walked. The walk leaves the
        // cursor past the last row.
        QList<int> out;
        if (!report->cdsAux->Active())
            return out;
        for (report->cdsAux->First(); !report->cdsAux->Eof(); report->cdsAux->Next())
            out << report->cdsAux->FieldByName(QStringLiteral("TITULO"))->asInteger();
        return out;
    }
    // The report groups by cost centre, so the titles do not come out in id order. Sorting lets
    // the cases compare which titles are listed, leaving order to the printing test.
    static QList<int> sorted(QList<int> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(PayableReportTest, eachChoiceOfKindsAndDatesListsItsTitles)
{
    seed();
    struct Case {
        const char* name;
        QStringList ticked;
        int option;
        std::initializer_list<std::pair<const char*, const char*>> codes;
        QList<int> titles; // sorted; empty: nothing found
    };
    const QStringList both{kPayableToFall, kPayableOverdue};
    // With due dates from 30 days ago to today, "to fall" keeps only title 2, due today, and
    // adding "overdue" brings in 1 and 7. Title 4 falls in that period too, but it is paid.
    // Ticking "paid" beside another kind gives the same titles as the other kind alone.
    const Case cases[] = {
        {"toFallAndOverdue", both, PayableReport::EmissionDate, {}, {1, 2, 3, 5, 6, 7, 9}},
        {"toFallIncludesToday", {kPayableToFall}, PayableReport::EmissionDate, {}, {2, 3, 5, 6, 9}},
        {"overdueIncludesToday", {kPayableOverdue}, PayableReport::EmissionDate, {}, {1, 2, 7}},
        {"paid", {kPayablePaid}, PayableReport::EmissionDate, {}, {4}},
        {"paidByPaymentDate", {kPayablePaid}, PayableReport::PaymentDate, {}, {4}},
        {"dueDateAndToFallIsToday", {kPayableToFall}, PayableReport::DueDate, {}, {2}},
        {"dueDateAndBoth", both, PayableReport::DueDate, {}, {1, 2, 7}},
        {"paidIgnoredBesideAnother", {kPayablePaid, kPayableToFall}, PayableReport::EmissionDate, {}, {2, 3, 5, 6, 9}},
        {"supplierWithoutCity", both, PayableReport::EmissionDate, {{"SUP_ID", "2"}}, {9}},
        {"costCentre", both, PayableReport::EmissionDate, {{"OCC_ID", "1"}}, {1, 9}},
        {"inactiveCostCentre", both, PayableReport::EmissionDate, {{"OCC_ID", "3"}}, {}},
        {"codeWithLetters", both, PayableReport::EmissionDate, {{"SUP_ID", "1a"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = filters(c.ticked, c.option);
        for (const auto& [field, code] : c.codes)
            f.codes.insert(QString::fromLatin1(field), QString::fromLatin1(code));
        const Printed p = printWith(f);
        // A case without titles is judged by the outcome and its message, and the dataset is not
        // read. A code that is not a number, such as "1a", ends here as well instead of being cut
        // to 1.
        if (c.titles.isEmpty()) {
            EXPECT_EQ(p.outcome.kind, Outcome::NotFound);
            EXPECT_EQ(p.outcome.message, kNoRowsInPeriod);
            continue;
        }
        ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
        EXPECT_EQ(sorted(listed()), c.titles);
    }
}

TEST_F(PayableReportTest, openTitlesShowWhatIsDueAndPaidOnesWhatWasPaid)
{
    seed();
    // Leaves the cursor on the title it finds, which the last check of this test relies on. A
    // missing title records a failure and yields a default Money, so the remaining checks still
    // run.
    const auto value = [this](int title) {
        for (report->cdsAux->First(); !report->cdsAux->Eof(); report->cdsAux->Next())
            if (report->cdsAux->FieldByName(QStringLiteral("TITULO"))->asInteger() == title)
                return report->cdsAux->FieldByName(QStringLiteral("VLR TITULO"))->asMoney();
        ADD_FAILURE() << "title " << title << " not listed";
        return Money();
    };
    ASSERT_TRUE(printWith(filters({kPayableToFall, kPayableOverdue})).outcome.ok());
    EXPECT_EQ(value(2), amount("43.00")) << "50 - 10 paid + 5 - 2";
    EXPECT_EQ(value(1), amount("100.00"));
    ASSERT_TRUE(printWith(filters({kPayablePaid})).outcome.ok());
    // The balance of this title would be 80 - 80 = 0, so 80.00 shows that the paid list takes the
    // paid value.
    EXPECT_EQ(value(4), amount("80.00"));
    // Reads the row the lookup above stopped on. The field has to carry Money itself, not a number
    // that merely converts to it.
    EXPECT_EQ(report->cdsAux->FieldByName(QStringLiteral("VLR TITULO"))->value().userType(), qMetaTypeId<Money>());
}

TEST_F(PayableReportTest, printsEachCostCentreWithItsTotalsAndTheOrphansLast)
{
    seed();
    const Printed p = printWith(filters({kPayableToFall, kPayableOverdue}));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    const QString all = p.text.allLines().join(QLatin1Char('\n'));
    // Works out the balance on the server, independently of the report. Without COALESCE a null
    // part would make the row's whole balance null, and SUM would skip that row.
    const auto sum = [this](const char* where) {
        return money(QStringLiteral("SELECT SUM(ACP_VALUE - COALESCE(ACP_VALUEDOWNLOADED, 0) + COALESCE(ACP_VALUEACRESC, 0) "
                                    "- COALESCE(ACP_VALUEDISCOUNT, 0)) FROM ACCOUNTPAYABLE WHERE %1")
                         .arg(QLatin1String(where)));
    };
    // From the seed, rent is 100 + 20 = 120, goods 43 + 70 + 30 = 143 and the orphans 40 + 60 =
    // 100, which makes 363 in all.
    const Money rent = sum("ACP_ID IN (1, 9)");
    const Money goods = sum("ACP_ID IN (2, 3, 5)");
    const Money orphans = sum("ACP_ID IN (6, 7)");
    // Selects by condition instead of by id, so the comparison below proves that the three id
    // groups cover every open title of the period, with none counted twice.
    const Money total = sum("ACP_STATUS = 'O' AND ACP_DATEPAYMENT IS NULL AND ACP_DATEEMITION >= CURRENT_DATE - 30");
    EXPECT_EQ(rent + goods + orphans, total);
    const QString entered = DisplayFormat::DateText(kToday.addDays(-10));
    const QString due = DisplayFormat::DateText(kToday);
    // The order matters as much as the text: each total has to follow its own heading, the
    // payables without a centre come after the named centres, and the report's total closes the
    // list.
    EXPECT_TRUE(p.text.inOrder({"Contas à Pagar [ Vencer / Vencidos ]",
                                "Centro de Custo ALUGUEL",
                                "Titulo Fornecedor Data Lancto Data Vencto Data Pagto Valor Titulo Forma de Pagto Parcela "
                                "Ped. Compra NF-e Banco",
                                "Total " + ReportMoneyText(rent),
                                "Centro de Custo MERCADORIAS",
                                QStringLiteral("2 DISTRIBUIDORA ALFA LTDA %1 %2 43,00 BOLETO 1 AGENCIA CENTRO-12345-6").arg(entered, due),
                                "Total " + ReportMoneyText(goods),
                                "Centro de Custo " + kNoCostCenter,
                                "Total " + ReportMoneyText(orphans),
                                "Total " + ReportMoneyText(total)}))
        << all.toStdString();
    // The inactive account shows no bank; the supplier without a city and the
    // payable without a user or payment form are there all the same.
    EXPECT_EQ(LinesWith(p, "99999-0").size(), 0);
    EXPECT_EQ(LinesWith(p, "ATACADO BETA & FILHOS").size(), 1);
    EXPECT_EQ(LinesWith(p, "DESATIVADO").size(), 0) << "an inactive cost centre is no heading";
    EXPECT_FALSE(all.contains(QStringLiteral("999,00")));
    // One page: its footer's total is the report's.
    EXPECT_EQ(LinesWith(p, "Total " + ReportMoneyText(total)).size(), 2);
    // In points of 1/72 inch, 297 mm is 841.9 and 210 mm is 595.3, which round to these whole
    // numbers.
    EXPECT_EQ(QSizeF(PdfPageSize(p.pdf)).toSize(), QSize(842, 595)) << "A4 landscape";

    const Printed paid = printWith(filters({kPayablePaid}));
    EXPECT_TRUE(paid.text.inOrder({"Contas à Pagar [ Pagos ]", "Centro de Custo MERCADORIAS", "Total 80,00"}))
        << paid.text.allLines().join('\n').toStdString();
}

TEST_F(PayableReportTest, thePageFootersAddUpToTheReportsTotal)
{
    // Due dates run from three days before today to three days after, so both kinds occur. A third
    // of the titles go to rent and the rest to goods. Nothing is paid, added or discounted, so
    // each balance equals its value and a plain SUM gives the total.
    for (int i = 0; i < 120; ++i)
        payable({.id = 100 + i, .emitted = kToday.addDays(-1), .due = kToday.addDays(i % 7 - 3),
                 .value = i % 2 ? "12.34" : "7.01", .costCentre = i % 3 ? kGoods : kRent});
    const Printed p = printWith(filters({kPayableToFall, kPayableOverdue}));
    ASSERT_TRUE(p.outcome.ok());
    // More than two pages guarantees at least one that is neither first nor last.
    ASSERT_GT(p.text.pageCount(), 2);
    const Money total = money(QStringLiteral("SELECT SUM(ACP_VALUE) FROM ACCOUNTPAYABLE"));
    Money pages;
    for (int page = 1; page <= p.text.pageCount(); ++page) {
        // Matches the totals of cost centres and of the report as well as the footer, so only the
        // last match on the page may be added.
        const QStringList totals = p.text.lines(page).filter(QRegularExpression(QStringLiteral("^Total [0-9.,]+$")));
        ASSERT_FALSE(totals.isEmpty()) << page;
        // The page footer sits below everything else of its page, the summary too.
        const QString footer = totals.last();
        // Drops the six characters of "Total " and turns the printed form into the one parse
        // reads: "1.234,56" becomes "1234.56".
        pages += *Money::parse(footer.mid(6).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')));
    }
    EXPECT_EQ(pages, total);
    // Over several pages each footer holds only its page's share, so the full total appears once,
    // in the summary. On a single page it appears twice.
    EXPECT_EQ(LinesWith(p, "Total " + ReportMoneyText(total)).size(), 1);
}

TEST_F(PayableReportTest, refusesAPrintWithoutAKindAfterThePeriodsChecks)
{
    seed();
    ReportFilterValues f = filters({});
    // Both the end date and the kinds are missing here. The refusal must name the end date, which
    // shows that the period is checked first.
    f.end = QDate();
    EXPECT_EQ(printWith(f).outcome.field, kEndDateField);
    const Printed p = printWith(filters({}));
    EXPECT_EQ(p.outcome.kind, Outcome::Refused);
    EXPECT_EQ(p.outcome.field, kPayableKindsField);
    EXPECT_EQ(p.outcome.message, QStringLiteral("Marque uma das Opções [À Vencer / Vencido(s) / Pago(s) ]"));
    EXPECT_FALSE(p.shown());
    // A refused print must not leave a filter behind on the companies dataset.
    EXPECT_FALSE(companies->rows.Filtered());
}

TEST(PayableKindsList, paidExcludesTheOtherTwo)
{
    // One click in the check list: the entries ticked before it, the entry clicked, its new state,
    // and what is ticked afterwards.
    struct Case {
        const char* name;
        QStringList before;
        QString entry;
        bool checked;
        QStringList after;
    };
    // Unticking only removes the entry itself: clearing "paid" brings neither of the others back
    // and leaves nothing ticked, a state the print refuses.
    const Case cases[] = {
        {"toFallClearsPaid", {kPayablePaid}, kPayableToFall, true, {kPayableToFall}},
        {"overdueClearsPaid", {kPayablePaid}, kPayableOverdue, true, {kPayableOverdue}},
        {"paidClearsBoth", {kPayableToFall, kPayableOverdue}, kPayablePaid, true, {kPayablePaid}},
        {"paidAlone", {}, kPayablePaid, true, {kPayablePaid}},
        {"bothTogether", {kPayableToFall}, kPayableOverdue, true, {kPayableToFall, kPayableOverdue}},
        {"clearing", {kPayableToFall, kPayableOverdue}, kPayableToFall, false, {kPayableOverdue}},
        {"clearingPaid", {kPayablePaid}, kPayablePaid, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are compared in order, so ticked() has to give "to fall" before "overdue".
        EXPECT_EQ(PayableKinds::Of(c.before).after(c.entry, c.checked).ticked(), c.after);
    }
}

} // namespace
