// The receivables search: which titles each status lists around the server's today,
// the interest the database works out and the totals built on it, the payment form
// a title without one takes from its document, and the optional filters.
#include "finance/ReceivableSearch.h"
#include "finance/TDmAccReceivable.h"
#include "finance/tests/FinanceShop.h"

#include <algorithm>

using namespace financetest;

namespace {

// Titles are inserted with due dates counted in days from today, then listed through the same
// builder and data module for each filter.
class ReceivableSearch : public FinanceShop
{
protected:
    void SetUp() override
    {
        FinanceShop::SetUp();
        // The data module is built on db, so it can be made only after the base set-up.
        dm = std::make_unique<TDmAccReceivable>(db);
    }

    // The least a search needs here: company, status and a rate of 1. Tests change the returned
    // copy to add what they are about.
    ReceivableFilter filter(ReceivableStatus status = ReceivableStatus::Due)
    {
        ReceivableFilter f;
        f.companyId = kCompany;
        f.status = status;
        f.rate = Money::fromInt(1);
        return f;
    }

    // The builder only produces SQL and parameters; the data module runs them and turns the result
    // into rows. Its dataset stays open afterwards, and some tests read the grid's columns from
    // it, so they must search first.
    QList<ReceivableRow> search(const ReceivableFilter& f)
    {
        const SqlWithParams s = BuildReceivableSearch(f);
        dm->OpenSearch(s.sql, s.params);
        return dm->SearchRows();
    }

    QList<int> ids(const ReceivableFilter& f)
    {
        QList<int> out;
        for (const ReceivableRow& r : search(f))
            out << r.id;
        // Sorted so that the tests compare which titles are listed without depending on the order
        // of the search.
        std::sort(out.begin(), out.end());
        return out;
    }

    ReceivableRow only(const ReceivableFilter& f)
    {
        const QList<ReceivableRow> rows = search(f);
        EXPECT_EQ(rows.size(), 1);
        return rows.value(0);
    }

    std::unique_ptr<TDmAccReceivable> dm;
};

TEST_F(ReceivableSearch, EachStatusListsItsTitlesAroundTheServersToday)
{
    // Titles 1 to 3 sit on the boundary: due today still counts as due, and a title becomes
    // overdue the day after.
    title({.id = 1, .dueInDays = 0});
    title({.id = 2, .dueInDays = 1});
    title({.id = 3, .dueInDays = -1});
    title({.id = 4, .dueInDays = -5, .received = "100.00", .paidDaysAgo = 2});
    // Titles 5 to 8 must show up under none of the three statuses: one is inactive, one has status
    // 'Z', one belongs to the branch, and one comes from a cancelled sale.
    title({.id = 5, .dueInDays = 3, .status = "I"});
    title({.id = 6, .dueInDays = -3, .status = "Z"});
    title({.id = 7, .dueInDays = 2, .company = kBranch});
    sale(50, 0, kCompany, kOperator, "0", "I");
    title({.id = 8, .dueInDays = 2, .sale = 50});
    const struct {
        const char* name;
        ReceivableStatus status;
        QList<int> expected;
    } cases[] = {
        {"due today or later", ReceivableStatus::Due, {1, 2}},
        {"due before today", ReceivableStatus::Overdue, {3}},
        {"paid", ReceivableStatus::Paid, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(filter(c.status)), c.expected);
    }
}

TEST_F(ReceivableSearch, InterestIsTheDatabasesFigureInCentsAndFeedsTheTotal)
{
    // Title 2 has no stored interest and title 3 has 1,50 stored, to tell the figure worked out by
    // the search from the one already in the row.
    title({.id = 1, .value = "100.00", .dueInDays = -45});
    title({.id = 2, .value = "100.00", .dueInDays = 5, .interest = nullptr});
    title({.id = 3, .value = "100.00", .dueInDays = -10, .interest = "1.50"});
    // The other rates follow the same steps. At 1,5 %: 1,5 / 30 = 0,05, and x 45 = 2,25, or 22500
    // units. At 1 %: 1 / 30 x 45 comes to 1,50 in cents. Each total is the title's 100,00 plus the
    // interest shown.
    const struct {
        const char* name;
        int id;
        bool on;
        const char* rate;
        ReceivableStatus status;
        Money interest;
        Money total;
    } cases[] = {
        // 100 x 2 / 100 = 2; 2 / 30 = 0,06666; x 45 = 2,99970, brought to 3,00.
        {"45 days at 2 %", 1, true, "2", ReceivableStatus::Overdue, Money::fromInt(3), Money::fromInt(103)},
        {"a rate with a comma", 1, true, "1,5", ReceivableStatus::Overdue, Money::fromUnits(22500), Money::fromUnits(1022500)},
        {"switched off keeps the stored interest", 3, false, "2", ReceivableStatus::Overdue, Money::fromUnits(15000),
         Money::fromUnits(1015000)},
        {"not overdue shows no interest", 2, true, "2", ReceivableStatus::Due, Money(), Money::fromInt(100)},
        {"an empty rate counts as 1", 1, true, "", ReceivableStatus::Overdue, Money::fromUnits(15000),
         Money::fromUnits(1015000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rate goes through the stored parameter and ReadRiseDay, not straight into the
        // filter, so the comma and the empty text are tested along the path a real search takes.
        parameter("RISEDAY", QString::fromUtf8(c.rate));
        const OutcomeWith<Money> rate = ReadRiseDay(db, kCompany);
        ASSERT_TRUE(rate.ok()) << rate.message.toStdString();
        ReceivableFilter f = filter(c.status);
        f.interest = c.on;
        f.rate = rate.value;
        ReceivableRow row;
        for (const ReceivableRow& r : search(f))
            if (r.id == c.id)
                row = r;
        // If the title is not listed, row keeps its defaults; stopping here avoids comparing
        // amounts that belong to no title.
        ASSERT_EQ(row.id, c.id);
        EXPECT_EQ(row.interest, c.interest);
        EXPECT_EQ(row.total, c.total);
    }
}

TEST_F(ReceivableSearch, ARateThatIsNoNumberIsRefusedNamingTheParameter)
{
    // Text, two separators, a negative rate and one that is too high are all refused, each with
    // the parameter's name in the message so that the user knows what to correct.
    for (const char* text : {"abc", "2,5,1", "-1", "150"}) {
        SCOPED_TRACE(text);
        const OutcomeWith<Money> r = ParseRiseDay(QString::fromLatin1(text));
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.field, "RISEDAY");
        EXPECT_TRUE(r.message.contains("RISEDAY"));
    }
    // Comma and point both work as the decimal sign, and blanks around the number are dropped: 2,5
    // is 25000 units.
    EXPECT_EQ(ParseRiseDay(QStringLiteral("2,5")).value, Money::fromUnits(25000));
    EXPECT_EQ(ParseRiseDay(QStringLiteral(" 2.5 ")).value, Money::fromUnits(25000));
}

TEST_F(ReceivableSearch, ANegativeTotalReadsZero)
{
    // 120,00 received on a title of 100,00 leaves a total of -20,00. The grid shows it as 0,00 but
    // the row keeps the sign, so code that works with the amount must read the row and not the
    // displayed text.
    title({.id = 1, .value = "100.00", .dueInDays = 3, .received = "120.00"});
    search(filter());
    EXPECT_EQ(dm->cdsSearchAccReceivable->FieldByName("TOTAL")->displayText(), "0,00");
    EXPECT_EQ(dm->CurrentSearchRow().total, Money::fromInt(-20));
}

TEST_F(ReceivableSearch, ATitleWithoutPaymentFormTakesItsDocumentsAndTheGridShowsItsTerms)
{
    // Titles 1 to 3 are created with payment 0, meaning no payment form of their own, and hang on
    // an order, an invoice and a counter sale in turn.
    order(10);
    exec("UPDATE ORDERSALE SET PAY_ID = 4 WHERE ODS_ID = 10");
    title({.id = 1, .dueInDays = 3, .order = 10, .payment = 0});
    invoice(20, 345, kCompany, kCash);
    title({.id = 2, .dueInDays = 3, .invoice = 20, .payment = 0});
    sale(30);
    saleLine(30, 1, kCard, "100.00");
    exec("INSERT INTO POINTSALECARD (PTC_ID, POS_ID, PST_ID, PAY_ID, PTC_VALUEBUY, PTC_BANDEIRA) VALUES (1, 30, 1, 3, 100, 'VISA')");
    exec("UPDATE ACCOUNTRECEIVABLE SET PSP_ID = NULL");
    title({.id = 3, .dueInDays = 3, .sale = 30, .payment = 0});
    exec("UPDATE ACCOUNTRECEIVABLE SET PSP_ID = 1 WHERE ACR_ID = 3");
    QHash<int, QString> shown;
    // One search fills the map with the listed ids and leaves the dataset open; the loop below
    // then reads the description as the grid shows it.
    for (const ReceivableRow& r : search(filter()))
        shown.insert(r.id, QString());
    ClientDataSet& s = *dm->cdsSearchAccReceivable;
    for (s.First(); !s.Eof(); s.Next())
        shown[s.FieldByName("IDACR")->asInteger()] = s.FieldByName("PAY_DESCRIPTION")->asString();
    EXPECT_EQ(shown.value(1), "3 VEZES 3X");
    EXPECT_EQ(shown.value(2), "DINHEIRO");
    EXPECT_EQ(shown.value(3), "CARTAO 1X-VISA");
}

TEST_F(ReceivableSearch, OptionalFiltersNarrowTheListAndOneEndedRangesAreIgnored)
{
    order(10);
    invoice(20, 345);
    sale(30);
    title({.id = 1, .dueInDays = 3, .order = 10, .customer = kBruno});
    title({.id = 2, .dueInDays = 10, .invoice = 20});
    title({.id = 3, .dueInDays = 20, .sale = 30});
    title({.id = 4, .dueInDays = 3, .payment = kBillet});
    title({.id = 5, .dueInDays = -10, .received = "100.00", .paidDaysAgo = 1});
    title({.id = 6, .dueInDays = -10, .received = "30.00", .paidDaysAgo = 1, .link = 5});
    title({.id = 7, .dueInDays = -10, .received = "100.00", .paidDaysAgo = 1});
    // Starts each check from a fresh base filter, applies one change and returns the sorted ids,
    // so no filter carries over to the next check.
    const auto with = [this](auto change, ReceivableStatus status = ReceivableStatus::Due) {
        ReceivableFilter f = filter(status);
        change(f);
        return ids(f);
    };
    EXPECT_EQ(with([](ReceivableFilter& f) { f.customerId = kBruno; }), QList<int>{1});
    EXPECT_EQ(with([](ReceivableFilter& f) { f.orderId = 10; }), QList<int>{1});
    EXPECT_EQ(with([](ReceivableFilter& f) { f.orderNumber = 510; }), QList<int>{1});
    EXPECT_EQ(with([](ReceivableFilter& f) { f.invoiceNumber = 345; }), QList<int>{2});
    EXPECT_EQ(with([](ReceivableFilter& f) { f.couponNumber = 9030; }), QList<int>{3});
    // The coupon filter finds the sale by its coupon number 9030 and also by its own id, 30.
    EXPECT_EQ(with([](ReceivableFilter& f) { f.couponNumber = 30; }), QList<int>{3});
    EXPECT_EQ(with([this](ReceivableFilter& f) { f.due = {today().addDays(5), today().addDays(15)}; }), QList<int>{2});
    // Without an end date the range is dropped altogether, so title 1, due in 3 days, is back
    // although the start is 5 days ahead. Title 4 is missing for another reason: billets are
    // listed when the collection filter asks for them. The outer parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(with([this](ReceivableFilter& f) { f.due = {today().addDays(5), QDate()}; }), (QList<int>{1, 2, 3}));
    EXPECT_EQ(with([](ReceivableFilter& f) { f.collection = CollectionKind::Billet; }), QList<int>{4});
    EXPECT_EQ(with([](ReceivableFilter& f) { f.collection = CollectionKind::Billet; f.anticipated = true; }), QList<int>{});
    EXPECT_EQ(with([](ReceivableFilter& f) { f.bankAccount = QStringLiteral("12345"); f.collection = CollectionKind::Billet; }),
              QList<int>{4});
    // A title number brings the title and the rows linked to it: 6 points to 5, while 7 is paid as
    // well but unrelated.
    EXPECT_EQ(with([](ReceivableFilter& f) { f.titleNumber = 5; }, ReceivableStatus::Paid), (QList<int>{5, 6}));
    // Asking for the billet payment form alone does not bring billets in; the collection filter
    // has to ask for them, as it does above.
    EXPECT_EQ(with([](ReceivableFilter& f) { f.paymentId = kBillet; }), QList<int>{});
}

} // namespace
