// Posting counter sales into receivables: the titles each kind of sale gets, the
// sale flagged exported only when all of it was stored, each sale under its own
// company, the operators copied without a password, and cancelled sales' titles.
#include "finance/PointSalePosting.h"
#include "finance/tests/FinanceShop.h"

using namespace financetest;

namespace {

// The tests build sales with the shop's helpers, post them with run() and compare what titlesOf()
// and flags() read back from the database.
class PointSalePosting : public FinanceShop
{
protected:
    struct Title {
        QString instalment;
        Money value;
        Money received;
        QDate due;
        QDate paid;
        int company;
        QString status;
        // Compares member by member, so EXPECT_EQ on two lists of titles also checks their number
        // and order.
        bool operator==(const Title&) const = default;
    };

    // Ordering by ACR_ID gives the titles in ascending id, which the expected lists rely on. An
    // unpaid title has no payment date and reads as an invalid QDate, equal to the QDate() in the
    // expected rows.
    QList<Title> titlesOf(int saleId)
    {
        const DbResult r = db.query("SELECT ACR_NUMBERPARC, ACR_VALUE, ACR_VALUEDOWNLOADED, ACR_DATEVENCTO, ACR_DATEPAYMENT, "
                                    "COP_ID, ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE POS_ID = :POS ORDER BY ACR_ID",
                                    {{"POS", saleId}});
        QList<Title> out;
        for (int i = 0; i < r.rowCount(); ++i)
            out.append({r.value(i, 0).toString(), r.value(i, 1).value<Money>(), r.value(i, 2).value<Money>(),
                        r.value(i, 3).toDate(), r.value(i, 4).toDate(), r.value(i, 5).toInt(), r.value(i, 6).toString()});
        return out;
    }

    // Two letters: the sale's own flag, then the lowest flag among its payment lines. As 'N' sorts
    // before 'S', "SS" means that the sale and all its lines are flagged, and a single pending
    // line is enough to make the second letter 'N'.
    QString flags(int saleId)
    {
        return value("SELECT POS_EXPORTED FROM POINTSALE WHERE POS_ID = :P", {{"P", saleId}}).toString()
               + value("SELECT MIN(PPS_EXPORTED) FROM POINTSALEXPAYMENT WHERE POS_ID = :P", {{"P", saleId}}).toString();
    }

    // Posts for kCompany in all tests, including the one that has a sale of the branch.
    OutcomeWith<PointSalePostingReport> run() { return PostPointSales(db, kCompany); }
};

TEST_F(PointSalePosting, EachKindOfSaleGetsItsTitles)
{
    // The "10.00" is the change handed back: the customer gave 50,00 in cash, so the title is
    // worth 40,00.
    sale(1, 0, kCompany, kOperator, "10.00");
    saleLine(1, 1, kCash, "50.00");
    sale(2);
    saleLine(2, 1, kThree, "100.00");
    // This sale belongs to the branch but is posted by a run started for kCompany; its title must
    // still carry kBranch.
    sale(3, 0, kBranch);
    saleLine(3, 1, kCash, "20.00");
    sale(4, 0, kCompany, kOperator, "0", "S");
    saleLine(4, 1, kCash, "15.00");
    ASSERT_TRUE(run().ok());
    const QDate d = today();
    // Money::fromUnits counts ten-thousandths, so 333300 is 33,33. A third of 100,00 leaves a cent
    // over, and the last instalment takes it: 33,33 + 33,33 + 33,34 = 100,00. Cash titles are
    // numbered "1/0" and are paid on the day of the sale, while instalments fall due 30, 60 and 90
    // days on with nothing received.
    const struct {
        const char* name;
        int sale;
        QList<Title> titles;
    } cases[] = {
        {"the change comes off a single payment, paid on its day", 1,
         {{"1/0", Money::fromInt(40), Money::fromInt(40), d, d, kCompany, "O"}}},
        {"three instalments add up to the line", 2,
         {{"1/3", Money::fromUnits(333300), Money(), d.addDays(30), QDate(), kCompany, "O"},
          {"2/3", Money::fromUnits(333300), Money(), d.addDays(60), QDate(), kCompany, "O"},
          {"3/3", Money::fromUnits(333400), Money(), d.addDays(90), QDate(), kCompany, "O"}}},
        {"a sale of the branch is the branch's", 3, {{"1/0", Money::fromInt(20), Money::fromInt(20), d, d, kBranch, "O"}}},
        {"a sale with status S posts inactive titles", 4,
         {{"1/0", Money::fromInt(15), Money::fromInt(15), d, d, kCompany, "I"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titlesOf(c.sale), c.titles);
        EXPECT_EQ(flags(c.sale), "SS");
    }
    // The sales are flagged by now, so a repeated run must leave the number of titles as it is.
    const int before = count("ACCOUNTRECEIVABLE");
    ASSERT_TRUE(run().ok());
    EXPECT_EQ(count("ACCOUNTRECEIVABLE"), before) << "a second run posts nothing more";
}

TEST_F(PointSalePosting, TheChangeComesOffOneLineOnly)
{
    sale(1, 0, kCompany, kOperator, "5.00");
    saleLine(1, 1, kCard, "30.00");
    saleLine(1, 2, kCash, "20.00");
    saleLine(1, 3, kCash, "10.00");
    ASSERT_TRUE(run().ok());
    // 30 + 20 + 10 - 5 of change = 55. Taking the change off both cash lines would give 50.
    EXPECT_EQ(money("SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE WHERE POS_ID = 1"), Money::fromInt(55));
    // The sum alone does not tell which line gave the change. It is the first cash line, 20 - 5 =
    // 15, and not the card line that comes before it.
    EXPECT_EQ(money("SELECT ACR_VALUE FROM ACCOUNTRECEIVABLE WHERE POS_ID = 1 AND PSP_ID = 2"), Money::fromInt(15));
}

TEST_F(PointSalePosting, ALineTooSmallForItsCountLeavesTheSalePendingAndNamed)
{
    sale(1);
    // Two cents cannot be split into three instalments of at least a cent each, so this sale
    // cannot be posted.
    saleLine(1, 1, kThree, "0.02");
    sale(2);
    saleLine(2, 1, kCash, "10.00");
    // Sale 2 is sound and must be posted even though sale 1 fails; the run then warns and names
    // the sale it left.
    const OutcomeWith<PointSalePostingReport> r = run();
    EXPECT_TRUE(r.warns);
    EXPECT_EQ(r.value.posted, 1);
    ASSERT_EQ(r.value.failures.size(), 1);
    EXPECT_TRUE(r.value.failures[0].startsWith("Venda 1 - 1: "));
    EXPECT_TRUE(titlesOf(1).isEmpty());
    // Both flags stay 'N', so that a later run takes the sale up again.
    EXPECT_EQ(flags(1), "NN");
    EXPECT_TRUE(logged("Venda não atualizada no Ctas a Receber: POS_ID:1 - 1"));
}

// A failed insert used to leave the sale flagged exported without its titles.
TEST_F(PointSalePosting, AFailedInsertLeavesTheSalePendingAndTheNextRunPostsItWhole)
{
    // The cash line comes first and the instalments second, so titles of this sale can already be
    // in the table when the insert of "2/3" is refused. They must go too, or the next run would
    // find the sale half posted.
    sale(1);
    saleLine(1, 1, kCash, "10.00");
    saleLine(1, 2, kThree, "77.77");
    // The exception has to exist before the trigger that names it can be created.
    exec("CREATE EXCEPTION E_TEST_POSTING 'recusado pelo teste'");
    exec("CREATE TRIGGER T_TEST_POSTING FOR ACCOUNTRECEIVABLE BEFORE INSERT AS BEGIN "
         "IF (NEW.ACR_NUMBERPARC = '2/3') THEN EXCEPTION E_TEST_POSTING; END");
    const OutcomeWith<PointSalePostingReport> r = run();
    EXPECT_EQ(r.value.failures.size(), 1);
    EXPECT_TRUE(titlesOf(1).isEmpty()) << "none of the sale's titles stays";
    EXPECT_EQ(flags(1), "NN");
    EXPECT_TRUE(logged("Erro ao executar UpdateFinancialPointSale [ Sale ]"));

    exec("DROP TRIGGER T_TEST_POSTING");
    ASSERT_TRUE(run().value.failures.isEmpty());
    // One title for the cash line and three for the instalments.
    EXPECT_EQ(titlesOf(1).size(), 4);
    // 877700 units are 87,77, which is 10,00 + 77,77: the failed attempt has left nothing behind
    // that would be counted twice.
    EXPECT_EQ(money("SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE WHERE POS_ID = 1"), Money::fromUnits(877700));
    EXPECT_EQ(flags(1), "SS");
}

TEST_F(PointSalePosting, OrdersPreSalesAndOperators)
{
    // Order 10 already has a title when its sale is posted, so posting has to stamp that title
    // with the sale instead of adding another for the same money.
    order(10);
    title({.id = 1, .dueInDays = 30, .order = 10});
    sale(1, 0, kCompany, kOperator, "0", "F", 10);
    saleLine(1, 1, kCash, "100.00");
    // The last argument, which the other sales leave out, sets sale 2 apart: it is the one
    // expected to get order extract rows and a salesman on its titles.
    sale(2, 0, kCompany, kOperator, "0", "F", 0, 1);
    saleLine(2, 1, kThree, "90.00");
    sale(3, 0, kCompany, kNewOperator);
    saleLine(3, 1, kCash, "12.00");
    const OutcomeWith<PointSalePostingReport> r = run();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    ASSERT_TRUE(r.value.failures.isEmpty()) << r.text().toStdString();
    EXPECT_EQ(r.value.ordersStamped, 1);

    // The order's titles name the sale; no title of its own.
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ODS_ID = 10 AND POS_ID = 1 AND PST_ID = 1 AND PSP_ID = 1"), 1);
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "POS_ID = 1"), 1);
    EXPECT_EQ(flags(1), "SS");

    // 90,00 in three instalments gives three extract rows of 30,00 each.
    EXPECT_EQ(count("ORDEREXTRACT", "POS_ID = 2 AND ODX_VALUETOTGERAL = 30 AND PAY_ID = 4"), 3);

    const DbResult user = db.query("SELECT USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS FROM USERS WHERE USU_ID = 7");
    ASSERT_EQ(user.rowCount(), 1);
    EXPECT_EQ(user.value(0, 0).toString(), "PEDRO OPERADOR");
    // A NULL column reads as an invalid QVariant, so this checks that no password was stored at
    // all, not just an empty one.
    EXPECT_FALSE(user.value(0, 2).isValid()) << "the operator's password stays at the counter";
    EXPECT_EQ(user.value(0, 3).toString(), "I") << "the copy cannot log on";
    EXPECT_EQ(value("SELECT USU_ID FROM ACCOUNTRECEIVABLE WHERE POS_ID = 3").toInt(), kNewOperator);
    // Sale 2 has three titles; ROWS 1 keeps the query to a single one.
    EXPECT_EQ(value("SELECT SLM_ID FROM ACCOUNTRECEIVABLE WHERE POS_ID = 2 ROWS 1").toInt(), kSalesman);
    EXPECT_FALSE(value("SELECT SLM_ID FROM ACCOUNTRECEIVABLE WHERE POS_ID = 3").isValid());
}

TEST_F(PointSalePosting, TitlesOfCancelledSalesBecomeInactive)
{
    // Both the age of the cancellation and the payment vary, because neither may keep a title
    // active. The sale number also serves as the title's ACR_ID.
    const struct {
        const char* name;
        int sale;
        int daysAgo;
        bool paid;
    } cases[] = {
        {"cancelled 10 days ago, unpaid", 1, 10, false},
        {"cancelled 100 days ago, unpaid", 2, 100, false},
        {"cancelled 100 days ago, paid", 3, 100, true},
    };
    for (const auto& c : cases) {
        sale(c.sale, c.daysAgo, kCompany, kOperator, "0", "I");
        saleLine(c.sale, 1, kCash, "10.00");
        // Flagged as exported and given a title by hand, the sale looks as if it had been posted
        // before it was cancelled.
        exec("UPDATE POINTSALE SET POS_EXPORTED = 'S' WHERE POS_ID = :P", {{"P", c.sale}});
        // A paidDaysAgo of -1 stands for a title that was not paid.
        title({.id = c.sale, .dueInDays = 10, .sale = c.sale, .received = c.paid ? "10.00" : "0",
               .paidDaysAgo = c.paid ? c.daysAgo : -1});
        exec("UPDATE ACCOUNTRECEIVABLE SET PSP_ID = 1 WHERE ACR_ID = :P", {{"P", c.sale}});
    }
    ASSERT_TRUE(run().ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value("SELECT ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE ACR_ID = :P", {{"P", c.sale}}).toString(), "I");
    }
    EXPECT_TRUE(value("SELECT ACR_DATEPAYMENT FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 3").isValid())
        << "a paid title of an old cancelled sale keeps its payment";
}

TEST_F(PointSalePosting, TheExportFlagsRoutineFlagsTheFourTables)
{
    sale(1);
    saleLine(1, 1, kCash, "10.00");
    exec("INSERT INTO POINTSALECARD (PTC_ID, POS_ID, PST_ID, PAY_ID, PTC_VALUEBUY, PTC_BANDEIRA) VALUES (1, 1, 1, 3, 10, 'VISA')");
    exec("INSERT INTO POINTSALEDOC (POS_ID, PST_ID, DPS_DOC) VALUES (1, 1, '12345678909')");
    // The 'N' passed here is not the value written: the sale, its payment line, the card row and
    // the document row all end up flagged 'S'.
    EXPECT_TRUE(UpdateSaleError(db, 1, kTerminal, QStringLiteral("N")));
    EXPECT_EQ(flags(1), "SS");
    EXPECT_EQ(value("SELECT PTC_EXPORTED FROM POINTSALECARD").toString(), "S");
    EXPECT_EQ(value("SELECT DPS_EXPORTED FROM POINTSALEDOC").toString(), "S");
}

} // namespace

namespace {

// The point of sale's procedure and this posting meet the same sales: whichever runs
// first, the sale gets one set of titles.
TEST_F(PointSalePosting, TheCountersProcedureAndThisPostingGiveOneSetOfTitles)
{
    // Sale 1 meets the procedure first and the posting second; sale 2 goes the other way round.
    sale(1);
    saleLine(1, 1, kThree, "90.00");
    sale(2);
    saleLine(2, 1, kCash, "10.00");
    // The second argument is the sale, as the later call for sale 2 shows.
    exec("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 1, 1)");
    ASSERT_EQ(titlesOf(1).size(), 3);
    ASSERT_TRUE(run().value.failures.isEmpty());
    EXPECT_EQ(titlesOf(1).size(), 3);
    EXPECT_EQ(titlesOf(2).size(), 1);
    // Setting the sale back to 'N' makes it look pending although its title exists. Both the
    // procedure and the next run must then notice the title and add no second one.
    exec("UPDATE POINTSALE SET POS_EXPORTED = 'N' WHERE POS_ID = 2");
    exec("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 2, 1)");
    EXPECT_EQ(titlesOf(2).size(), 1);
    ASSERT_TRUE(run().value.failures.isEmpty());
    EXPECT_EQ(titlesOf(2).size(), 1);
}

} // namespace
