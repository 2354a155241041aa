// The counter sale into finance and stock: SP_UPDATEFINANCPOINTSALE with the stock
// posting it runs (SP_UPDATEPOINTSALESTOCK), the one-date stock catch-up, and the
// discount spread over the items (SP_UPDDISCOUNTPOSON, SP_UPDDISCOUNTPOS).
#include "schema/procedures/tests/ProcedureFixture.h"

namespace {

// The column order is the one title() writes, so the two must change together. The query is bound
// to sale 1 on terminal 1, and a test that posts another sale needs its own. Sorting by payment
// row and then by key keeps the instalments of a row in the order they were written.
const QString kReceivables = QStringLiteral(
    "SELECT ACR_NUMBERPARC, PAY_ID, PSP_ID, ACR_VALUE, ACR_VALUEDOWNLOADED, ACR_VALUEDISCOUNT, ACR_DATEVENCTO, "
    "ACR_DATEPAYMENT, ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE POS_ID = 1 AND PST_ID = 1 ORDER BY PSP_ID, ACR_ID");
// Reads the credit entries of customer 10, the customer a CounterSale has unless a test sets
// another.
const QString kCredit = QStringLiteral(
    "SELECT ODX_VALUETOTGERAL, PAY_ID, ODX_STATUS FROM ORDEREXTRACT WHERE PEO_ID = 10 ORDER BY ODX_ID");
// The column order matches stock(). Sorting by product alone is enough because a sale has one
// stock row for each product, whatever the number of its items.
const QString kStock = QStringLiteral(
    "SELECT PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, SYS_DATE FROM PRODUCTXSTOCK WHERE POS_ID = 1 AND PST_ID = 1 "
    "ORDER BY PRD_ID");
// The arguments are company, sale and terminal, in that order. The tests that post sale 2 or use
// company 2 spell the call out for themselves.
const QString kPost = QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 1, 1)");

QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}
// Gives a due date the given number of days from today, in the text form rows() returns.
QString in(int days)
{
    return QDate::currentDate().addDays(days).toString(Qt::ISODate);
}
// A receivable as kReceivables reads it.
QString title(const char* parcel, int form, int row, const char* value, const char* received, const char* fee,
              const QString& due, const QString& paid, const char* status = "O")
{
    // The markers are filled from the lowest number up: the text and the two integers first, then
    // six strings in one call. The result is a whole line that can be compared with one from
    // kReceivables.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(QLatin1String(parcel))
        .arg(form)
        .arg(row)
        .arg(QLatin1String(value), QLatin1String(received), QLatin1String(fee), due, paid, QLatin1String(status));
}
// Builds a line as kStock reads it, with the direction fixed to 'D' and the date to today. It
// therefore fits sales made today and not those a test dates back. A voided sale keeps its
// negative quantity and differs in the status.
QString stock(int product, const char* quantity, const char* status = "A")
{
    return QStringLiteral("%1|%2|D|%3|%4").arg(product).arg(QLatin1String(quantity), QLatin1String(status), today());
}

// One sale with all that posting it must leave behind. The lists are compared whole, so an empty
// credit list claims that there is no credit entry, not that credit is unchecked. The sale must
// keep the default number and terminal, because the queries look for sale 1 on terminal 1.
struct MoneyCase {
    const char* name;
    CounterSale sale;
    QStringList receivables;
    QStringList credit;
    QStringList stock;
};

// Leaves the total empty, so the fixture works it out as unit times quantity, and leaves the item
// discount at 0.
SaleItem item(int product, const char* quantity, const char* unit, bool cancelled = false)
{
    return {.product = product, .quantity = QLatin1String(quantity), .unit = QLatin1String(unit), .cancelled = cancelled};
}
SalePayment pay(int row, int form, const char* value)
{
    return {.row = row, .form = form, .value = QLatin1String(value)};
}

// Forms of the fixture: 1 cash (no instalments), 2 three instalments 30 days apart,
// 3 card at 2.50 %, 4 card in two instalments 30 days apart at 3.00 %.
const MoneyCase kMoneyCases[] = {
    {"CashWithChange",
     {.change = QStringLiteral("20.00"), .items = {item(100, "8", "10.00")}, .payments = {pay(1, 1, "100.00")}},
     {title("1/1", 1, 1, "80.00", "80.00", "0.00", today(), today())},
     {},
     {stock(100, "-8.000")}},
    {"ThreeInstalmentsKeepEveryCent",
     {.items = {item(100, "10", "10.00")}, .payments = {pay(1, 2, "100.00")}},
     {title("1/3", 2, 1, "33.33", "0.00", "0.00", in(30), QStringLiteral("<null>")),
      title("2/3", 2, 1, "33.33", "0.00", "0.00", in(60), QStringLiteral("<null>")),
      title("3/3", 2, 1, "33.34", "0.00", "0.00", in(90), QStringLiteral("<null>"))},
     {},
     {stock(100, "-10.000")}},
    {"CardFeeDueToday",
     {.items = {item(101, "20", "10.00")}, .payments = {pay(1, 3, "200.00")}},
     {title("1/1", 3, 1, "200.00", "195.00", "5.00", today(), today())},
     {},
     {stock(101, "-20.000")}},
    {"CardFeeOnEachInstalmentOwnValue",
     {.items = {item(101, "30", "10.00")}, .payments = {pay(1, 4, "300.00")}},
     {title("1/2", 4, 1, "150.00", "0.00", "4.50", in(30), QStringLiteral("<null>")),
      title("2/2", 4, 1, "150.00", "0.00", "4.50", in(60), QStringLiteral("<null>"))},
     {},
     {stock(101, "-30.000")}},
    {"TwoRowsOfOneFormEachGetTheirReceivableAndTheChangeComesOffOnce",
     {.change = QStringLiteral("10.00"),
      .items = {item(100, "5", "10.00"), item(101, "3", "10.00")},
      .payments = {pay(1, 1, "50.00"), pay(2, 1, "40.00")}},
     {title("1/1", 1, 1, "40.00", "40.00", "0.00", today(), today()),
      title("1/1", 1, 2, "40.00", "40.00", "0.00", today(), today())},
     {},
     {stock(100, "-5.000"), stock(101, "-3.000")}},
    {"ChangeComesOffTheCashRowNotTheCard",
     {.change = QStringLiteral("20.00"),
      .items = {item(100, "10", "10.00")},
      .payments = {pay(1, 3, "50.00"), pay(2, 1, "70.00")}},
     {title("1/1", 3, 1, "50.00", "48.75", "1.25", today(), today()),
      title("1/1", 1, 2, "50.00", "50.00", "0.00", today(), today())},
     {},
     {stock(100, "-10.000")}},
    {"SaleDiscountIsInThePaymentsAlready",
     {.discount = QStringLiteral("10.00"), .items = {item(100, "10", "10.00")}, .payments = {pay(1, 1, "90.00")}},
     {title("1/1", 1, 1, "90.00", "90.00", "0.00", today(), today())},
     {},
     {stock(100, "-10.000")}},
    {"CancelledItemAndItsReversalTakeNothingFromStock",
     {.items = {item(100, "2", "10.00"), item(101, "1", "5.00", true), item(100, "3", "10.00")},
      .payments = {pay(1, 1, "50.00")}},
     {title("1/1", 1, 1, "50.00", "50.00", "0.00", today(), today())},
     {},
     {stock(100, "-5.000")}},
    {"WeighedQuantityKeepsItsDecimals",
     {.items = {item(102, "0.755", "40.00")}, .payments = {pay(1, 1, "30.20")}},
     {title("1/1", 1, 1, "30.20", "30.20", "0.00", today(), today())},
     {},
     {stock(102, "-0.755")}},
    {"PreSalePaidBecomesCustomerCredit",
     {.presale = 1, .items = {item(100, "3", "10.00")}, .payments = {pay(1, 2, "30.00")}},
     {title("1/3", 2, 1, "10.00", "0.00", "0.00", in(30), QStringLiteral("<null>")),
      title("2/3", 2, 1, "10.00", "0.00", "0.00", in(60), QStringLiteral("<null>")),
      title("3/3", 2, 1, "10.00", "0.00", "0.00", in(90), QStringLiteral("<null>"))},
     {QStringLiteral("10.00|2|A"), QStringLiteral("10.00|2|A"), QStringLiteral("10.00|2|A")},
     {stock(100, "-3.000")}},
    {"CancelledPreSaleVoidsReceivablesCreditAndStock",
     {.status = QStringLiteral("I"),
      .cancel = QStringLiteral("S"),
      .presale = 1,
      .items = {item(100, "2", "10.00")},
      .payments = {pay(1, 1, "20.00")}},
     {title("1/1", 1, 1, "20.00", "20.00", "0.00", today(), today(), "I")},
     {QStringLiteral("20.00|1|I")},
     {stock(100, "-2.000", "I")}},
};

// Joins the database fixture with the case parameter, so each money case runs on a fresh database
// of its own.
class Posting : public ProcedureTest, public ::testing::WithParamInterface<MoneyCase>
{
};

TEST_P(Posting, ReceivablesCreditAndStockOfTheSale)
{
    const MoneyCase& c = GetParam();
    // The sale is stored once, ahead of the loop, so the second run meets exactly what the first
    // one left.
    insertSale(c.sale);
    // The point of sale posts after the sale and again after a cancellation: the
    // second run finds its work done.
    for (int run = 1; run <= 2; ++run) {
        // Adds the run number to a failure message, since both runs go through the same checks.
        SCOPED_TRACE(run);
        exec(kPost);
        // With change, 100.00 in cash less 20.00 becomes a title of 80.00. With a card at 2.50 %,
        // 200.00 costs a fee of 5.00 and 195.00 is received. If card and cash are mixed, the
        // change comes off the cash: 70.00 - 20.00 gives 50.00, while the card keeps its 50.00
        // with a fee of 1.25.
        EXPECT_EQ(rows(kReceivables), c.receivables);
        // A pre-sale gives one credit entry for each receivable: 30.00 in three instalments makes
        // three entries of 10.00. The sale that is cancelled before its first posting has its
        // entry written with status 'I'.
        EXPECT_EQ(rows(kCredit), c.credit);
        // Items of one product are added up, so 2 and 3 of product 100 give a single row of
        // -5.000. The cancelled item of product 101 leaves no row.
        EXPECT_EQ(rows(kStock), c.stock);
        // Joining the flags with || makes the whole text NULL if one of them is NULL, so a flag
        // that was never set fails the check as well.
        EXPECT_EQ(value(QStringLiteral("SELECT POS_EXPORTED || POS_SYNCFINAN || POS_SYNCSTOCK FROM POINTSALE")),
                  QStringLiteral("SSS"));
        // DISTINCT brings the payment rows down to their different flags. A single 'S' means that
        // no row of the sale was missed.
        EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT PPS_EXPORTED FROM POINTSALEXPAYMENT")), QStringList{"S"});
    }
    // Every receivable carries the sale's ids, its customer, operator, salesman and
    // the counter-sale operation type.
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT COP_ID, TPT_ID, PEO_ID, USU_ID, SLM_ID, ACR_SYSDATE, "
                                  "IIF(ACR_ID = ACR_GROUPED, 'grouped', 'apart') FROM ACCOUNTRECEIVABLE")),
              QStringList{QStringLiteral("1|50|10|5|7|%1|grouped").arg(today())});
}

// The case name becomes part of the test name. GoogleTest wants such names unique and made of
// letters and digits, so a new case must not use blanks or dashes.
INSTANTIATE_TEST_SUITE_P(MoneyCases, Posting, ::testing::ValuesIn(kMoneyCases),
                         [](const ::testing::TestParamInfo<MoneyCase>& i) { return std::string(i.param.name); });

using PostingRules = ProcedureTest;

// Unlike the cancelled case in the table, this sale is posted while valid and cancelled
// afterwards, so the second run has to change rows that already exist.
TEST_F(PostingRules, CancellingAPostedSaleVoidsWhatTheFirstRunWrote)
{
    insertSale({.items = {item(100, "2", "10.00")}, .payments = {pay(1, 3, "20.00")}});
    exec(kPost);
    // The point of sale cancels the sale and posts again.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'I', POS_CANCEL = 'S', POS_EXPORTED = 'N'"));
    // The update above also set POS_EXPORTED back to 'N', and this run must take the sale up
    // again.
    exec(kPost);
    // The amounts stay as first posted: 20.00 less the fee of 0.50 gives 19.50. Voiding shows in
    // the status alone.
    EXPECT_EQ(rows(kReceivables), QStringList{title("1/1", 3, 1, "20.00", "19.50", "0.50", today(), today(), "I")});
    // No opposite movement is written. The row keeps its quantity and is taken out of the stock by
    // its status.
    EXPECT_EQ(rows(kStock), QStringList{stock(100, "-2.000", "I")});
    EXPECT_EQ(value(QStringLiteral("SELECT POS_EXPORTED FROM POINTSALE")), QStringLiteral("S"));
}

// The point of sale and the back office's catch-ups may reach one sale at once.
TEST_F(PostingRules, PostingsOfOneSaleAtOnceNeverWriteItTwice)
{
    // The sale is dated yesterday because the catch-up below is asked for CURRENT_DATE - 1. A sale
    // of today would be skipped for its date, and the test would say nothing about locking.
    insertSale({.date = QDate::currentDate().addDays(-1), .items = {item(100, "2", "10.00")},
                .payments = {pay(1, 1, "20.00")}});
    // This transaction stays open across the two blocks below, so its posting is not yet visible
    // to others and the sale is still held.
    DbTransaction first = db.begin();
    first.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 1, 1)"));

    // A second connection to the same database file plays the other program.
    DbConnection other(paramsFor(path));
    DbTransactionOptions noWait;
    // The commit that would release the sale comes later on this same thread. If the second
    // posting waited for the lock, the test would hang, so a conflict has to be reported at once.
    noWait.lockTimeoutSeconds = 0;
    {
        DbTransaction second = other.begin(noWait);
        // The second posting must fail outright. If it ran on without seeing the uncommitted rows,
        // it would write the receivables a second time.
        EXPECT_THROW(second.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 1, 1)")), DbError);
    }
    {
        // The stock catch-up leaves the sale to the posting that holds it.
        DbTransaction catchUp = other.begin(noWait);
        // Here the lock conflict must not come out as an error. The catch-up goes through many
        // sales, and one that is being posted should not stop the others.
        catchUp.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCKDATE(CURRENT_DATE - 1)"));
        catchUp.commit();
    }
    first.commit();
    // With the first posting committed, the same two calls now succeed and find their rows already
    // there.
    other.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 1, 1)"));
    other.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCKDATE(CURRENT_DATE - 1)"));
    // One receivable and one stock row remain after two completed postings and two completed
    // catch-ups.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")), QStringLiteral("1"));
}

// The order has already been charged through its own receivables, two of 15.00 that together match
// the sale's 30.00. Posting must tie these to the sale instead of charging the customer twice.
TEST_F(PostingRules, SaleOfAnImportedOrderLinksTheOrdersReceivables)
{
    exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, COP_ID, TPT_ID) "
                        "VALUES (70, 10, 1, CURRENT_DATE, CURRENT_DATE, 1, 50)"));
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, ODS_ID, ACR_VALUE, ACR_STATUS) "
                        "VALUES (500, 1, 70, 15.00, 'O')"));
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, ODS_ID, ACR_VALUE, ACR_STATUS) "
                        "VALUES (501, 1, 70, 15.00, 'O')"));
    insertSale({.order = 70, .items = {item(100, "3", "10.00")}, .payments = {pay(1, 1, "10.00"), pay(2, 3, "20.00")}});
    exec(kPost);
    // Two rows in all means that nothing was added for the sale's payments. Both titles carry
    // payment row 2, although the sale also has a row 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT ACR_ID, POS_ID, PST_ID, PSP_ID FROM ACCOUNTRECEIVABLE ORDER BY ACR_ID")),
              (QStringList{QStringLiteral("500|1|1|2"), QStringLiteral("501|1|1|2")}));
    // Stock does not follow the receivables here. It is taken for the sale as usual.
    EXPECT_EQ(rows(kStock), QStringList{stock(100, "-3.000")});
}

// Posting without a usable operation type is not an error. The sale is marked as done and its
// stock is taken, and the receivables can still follow later.
TEST_F(PostingRules, WithoutACounterSaleOperationTypeTheSaleIsFlaggedAndItsStockPostedWithoutReceivables)
{
    exec(QStringLiteral("UPDATE TYPEOPERATION SET TPT_STATUS = 'I' WHERE TPT_ID = 50"));
    insertSale({.items = {item(100, "2", "10.00")}, .payments = {pay(1, 1, "20.00")}});
    exec(kPost);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT POS_EXPORTED || POS_SYNCFINAN || POS_SYNCSTOCK FROM POINTSALE")),
              QStringLiteral("SSS"));
    // The stock row is there after the first run, before a valid operation type exists.
    EXPECT_EQ(rows(kStock), QStringList{stock(100, "-2.000")});
    // An operation type of kind 8 serves as well, and the next run posts the rows.
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERECF, TPT_TYPEOPERATION) "
                        "VALUES (60, 'VENDA', 'A', 'N', 8)"));
    // All three flags are already 'S' at this point, and the receivable is still written. A run
    // therefore cannot rely on the flags alone to decide that a sale is finished.
    exec(kPost);
    // Type 60 has TPT_GERECF 'N', so its kind 8 is what makes it eligible.
    EXPECT_EQ(value(QStringLiteral("SELECT TPT_ID FROM ACCOUNTRECEIVABLE")), QStringLiteral("60"));
}

TEST_F(PostingRules, OperatorsAndSalesmen)
{
    // An operator the back office has not met yet becomes a user; two salesmen on
    // one operator give the lower one rather than a failed posting.
    exec(QStringLiteral("INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS, USU_ECF) VALUES (12, 'B', 'A', 6)"));
    // The lower key is inserted second, so the expected 11 comes from the key and not from the
    // order of insertion.
    exec(QStringLiteral("INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS, USU_ECF) VALUES (11, 'A', 'A', 6)"));
    insertSale({.operatorId = 6, .items = {item(100, "1", "10.00")}, .payments = {pay(1, 1, "10.00")}});
    exec(kPost);
    EXPECT_EQ(value(QStringLiteral("SELECT USU_ID || '/' || SLM_ID FROM ACCOUNTRECEIVABLE")), QStringLiteral("6/11"));
    // The user is created under the operator's number with fixed placeholder values, since a sale
    // brings nothing but that number.
    EXPECT_EQ(rows(QStringLiteral("SELECT USU_NAME, USU_LOGIN, USU_STATUS, USU_PASSWORD FROM USERS WHERE USU_ID = 6")),
              QStringList{QStringLiteral("NOVO|NOVO|A|2C")});

    // An operator without a salesman of his own: the first active salesman.
    exec(QStringLiteral("UPDATE SALESMAN SET USU_ECF = NULL WHERE USU_ECF = 6"));
    insertSale({.sale = 2, .operatorId = 6, .items = {item(100, "1", "10.00")}, .payments = {pay(1, 1, "10.00")}});
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 2, 1)"));
    // Salesmen 11 and 12 are still active but have lost their operator. The fixture's salesman 3
    // comes before them.
    EXPECT_EQ(value(QStringLiteral("SELECT SLM_ID FROM ACCOUNTRECEIVABLE WHERE POS_ID = 2")), QStringLiteral("3"));
}

// Covers two reasons for having no receivable. They differ in the stock: the wrong company leaves
// it untouched, while a sale without payments still has it taken.
TEST_F(PostingRules, SaleOfAnotherCompanyOrWithoutPaymentsGetsNoReceivable)
{
    insertSale({.items = {item(100, "1", "10.00")}, .payments = {pay(1, 1, "10.00")}});
    // Sale 1 belongs to company 1 and is asked for under company 2, so it is not found and neither
    // finance nor stock is written.
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(2, 1, 1)"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")), QStringLiteral("0"));

    insertSale({.sale = 2, .items = {item(100, "1", "10.00")}});
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(1, 2, 1)"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE")), QStringLiteral("0"));
    // The stock flag is set but the sale is not marked as exported, so it stays recognisable as
    // unposted in finance.
    EXPECT_EQ(value(QStringLiteral("SELECT POS_EXPORTED || POS_SYNCSTOCK FROM POINTSALE WHERE POS_ID = 2")),
              QStringLiteral("NS"));
}

// None of these sales has payments, because the catch-up deals with stock alone. They differ in
// date, terminal and flag to show which ones it picks up.
TEST_F(PostingRules, OneDateCatchUpPostsTheStockOfEarlierSalesOnce)
{
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // This sale is four days old. The date passed is an upper limit, so it is found together with
    // the sales of yesterday.
    insertSale({.sale = 1, .date = yesterday.addDays(-3), .items = {item(100, "2", "10.00")}});
    insertSale({.sale = 2, .date = yesterday, .items = {item(101, "1", "10.00")}});
    insertSale({.sale = 3, .terminal = 2, .date = yesterday, .items = {item(100, "4", "10.00")}});
    insertSale({.sale = 4, .items = {item(100, "9", "10.00")}}); // today: the counter posts it itself
    insertSale({.sale = 5, .date = yesterday, .items = {item(100, "7", "10.00")}});
    // A flag that is NULL must count as not yet posted, just like one that was never set to 'S'.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_SYNCSTOCK = NULL WHERE POS_ID = 2"));
    // Sale 5 is marked as done without having a stock row. No row is expected for it, so here the
    // flag is what decides.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_SYNCSTOCK = 'S' WHERE POS_ID = 5"));
    const QString stockRows = QStringLiteral(
        "SELECT POS_ID, PST_ID, PRD_ID, PRS_QTDE, SYS_DATE FROM PRODUCTXSTOCK ORDER BY POS_ID, PST_ID");
    // Each stock row carries the date of its sale, not the day of the catch-up, so past balances
    // come out right.
    const QStringList expected = {
        QStringLiteral("1|1|100|-2.000|%1").arg(yesterday.addDays(-3).toString(Qt::ISODate)),
        QStringLiteral("2|1|101|-1.000|%1").arg(yesterday.toString(Qt::ISODate)),
        QStringLiteral("3|2|100|-4.000|%1").arg(yesterday.toString(Qt::ISODate)),
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(db.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEPOINTSALESTOCKDATE(CURRENT_DATE - 1)")), 0);
        EXPECT_EQ(rows(stockRows), expected);
    }
}

// The discount spread: the item discounts add up to the sale's, each item's total
// is its gross value less its discount, and nothing is negative.
struct SpreadCase {
    const char* name;
    const char* discount;
    QList<SaleItem> items;
    QStringList expected; // "discount|total" per item, in item order
};

const SpreadCase kSpreadCases[] = {
    {"ThirdsRoundToTheSale", "10.00",
     {item(100, "1", "10.00"), item(101, "1", "20.00"), item(101, "1", "30.00")},
     {"1.67|8.33", "3.33|16.67", "5.00|25.00"}},
    {"SmallDiscountFirstPass", "1.00",
     {item(100, "1", "10.00"), item(101, "1", "20.00"), item(101, "1", "30.00")},
     {"0.17|9.83", "0.33|19.67", "0.50|29.50"}},
    {"RoundingDifferenceGoesToTheLargestItem", "1.00",
     {item(100, "1", "10.00"), item(101, "1", "10.00"), item(101, "1", "10.00")},
     {"0.33|9.67", "0.33|9.67", "0.34|9.66"}},
    {"WeighedQuantityIsNotCutToTwoDecimals", "2.00",
     {item(102, "0.755", "40.00"), item(100, "1", "9.80")},
     {"1.51|28.69", "0.49|9.31"}},
    {"CancelledItemTakesNoShare", "3.00",
     {item(100, "1", "10.00"), item(101, "1", "20.00", true), item(101, "1", "20.00")},
     {"1.00|9.00", "0.00|20.00", "0.00|-20.00", "2.00|18.00"}},
};

class DiscountSpread : public ProcedureTest, public ::testing::WithParamInterface<SpreadCase>
{
};

// Runs the same case twice, first on the sale's own tables and then on the staged ones, against
// one expected list. The two procedures must therefore round alike.
TEST_P(DiscountSpread, OnTheSaleAndOnItsStagedCopy)
{
    const SpreadCase& c = GetParam();
    CounterSale sale{.discount = QLatin1String(c.discount), .items = c.items};
    insertSale(sale);
    EXPECT_EQ(db.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDDISCOUNTPOSON(1, 1, 1)")), 0);
    // The table name is left open so that both halves are read the same way. IPT_ID as second key
    // fixes the order of rows that share an IPS_ID.
    const QString read = QStringLiteral("SELECT IPS_VALUEDISCOUNT, IPS_VALUETOT FROM %1 ORDER BY IPS_ID, IPT_ID");
    EXPECT_EQ(rows(read.arg(QStringLiteral("ITEMPOINTSALE"))), c.expected);

    // The staged copy of the same sale spreads alike.
    exec(QStringLiteral("INSERT INTO POINTSALESTG SELECT * FROM POINTSALE"));
    // The items have already been spread by now, so the copy sets the discount to 0 and works the
    // total out again from unit and quantity. Otherwise the staged procedure would start from
    // finished values and prove nothing.
    exec(QStringLiteral("INSERT INTO ITEMPOINTSALESTG (SYS_DATE, IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                        "IPS_VALUEUNIT, IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_CANCEL) SELECT SYS_DATE, IPT_ID, POS_ID, "
                        "PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, 0, IPS_VALUEUNIT * IPS_QUANTIDY, IPS_CANCEL "
                        "FROM ITEMPOINTSALE"));
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDDISCOUNTPOS(1, 1, 1)"));
    EXPECT_EQ(rows(read.arg(QStringLiteral("ITEMPOINTSALESTG"))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sales, DiscountSpread, ::testing::ValuesIn(kSpreadCases),
                         [](const ::testing::TestParamInfo<SpreadCase>& i) { return std::string(i.param.name); });

TEST_F(PostingRules, SaleWithoutDiscountLosesStrayItemDiscountsAndKeepsNoNegativeOne)
{
    // The totals are given explicitly here, 10.00 less 2.00 and 5.00 less 1.00. The items thus
    // start with discounts while the sale's own discount is 0.
    insertSale({.items = {{.product = 100, .unit = QStringLiteral("10.00"), .total = QStringLiteral("8.00"),
                           .discount = QStringLiteral("2.00")},
                          {.product = 101, .unit = QStringLiteral("5.00"), .total = QStringLiteral("4.00"),
                           .discount = QStringLiteral("1.00")}}});
    exec(QStringLiteral("EXECUTE PROCEDURE SP_UPDDISCOUNTPOSON(1, 1, 1)"));
    // The first item is back at its gross 10.00. The second reads as it was stored, 1.00 and 4.00.
    EXPECT_EQ(rows(QStringLiteral("SELECT IPS_VALUEDISCOUNT, IPS_VALUETOT FROM ITEMPOINTSALE ORDER BY IPS_ID")),
              (QStringList{QStringLiteral("0.00|10.00"), QStringLiteral("1.00|4.00")}));
}

} // namespace
