// The lookups on seeded rows of an upgraded shop database: stock, last prices, ICMS
// rates per finality, overdue titles, the customer's debt with late interest, bar
// codes, users; and every lookup's neutral answer when its query fails.
#include "core/lookups/BusinessLookups.h"
#include "core/lookups/tests/LookupsFixture.h"

#include <functional>

namespace {

// The parse result is dereferenced unchecked, so the text must be a number that Money::parse
// accepts.
Money M(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Adds seeding for stock, titles and the daily interest rate. Due dates are counted from the
// server's day, not from the fixed log clock.
class Lookups : public LookupsFixture
{
protected:
    // The sign of the text picks the debit or credit mark, and the quantity keeps its sign:
    // "-2.25" is stored as -2.25 with D, "12.5" as 12.5 with C.
    void stock(int id, int product, const char* quantity, const char* status = "A")
    {
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDEOLD, PRS_QTDE, PRS_STATUS, PRS_DC) "
                            "VALUES (:ID, :PRD, 0, :Q, :S, :DC)"),
             {{"ID", id}, {"PRD", product}, {"Q", QString::fromLatin1(quantity).toDouble()}, {"S", status},
              {"DC", quantity[0] == '-' ? "D" : "C"}});
    }

    // A receivable of customer `customer` due `dueInDays` from today (negative: late).
    void title(int id, int customer, const char* value, int dueInDays, const char* status = "O", bool paid = false)
    {
        // `paid` sets only the payment date and leaves the status as given, so a title can be open
        // by status and yet paid.
        exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, PEO_ID, COP_ID, ACR_VALUE, ACR_STATUS, "
                            "ACR_DATEVENCTO, ACR_DATEPAYMENT) VALUES (:ID, :PEO, 1, :V, :S, :DUE, :PAID)"),
             {{"ID", id}, {"PEO", customer}, {"V", QVariant::fromValue(M(value))}, {"S", status},
              {"DUE", today().addDays(dueInDays)}, {"PAID", paid ? QVariant(today()) : QVariant()}});
    }

    // The server's date, which the lookups compare with.
    QDate today() { return value(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate(); }

    // The percentage added for each day a title is late. It is passed as text because the
    // parameter table holds text, and a test that never calls this runs without the rate.
    void riseDay(const char* value)
    {
        exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERS (SP_CODE, SP_TYPE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER) "
                            "VALUES ('RISEDAY', 'ZAFIRANTA', :V, 'A', CURRENT_DATE, 'ADMIN')"),
             {{"V", QString::fromLatin1(value)}});
    }
};

// Product 10 gives 12.5 - 2.25 = 10.25. Counting the inactive row would give 110.25, and counting
// product 11's row 17.25.
TEST_F(Lookups, ProductStockSumsTheActiveLedgerRowsOnly)
{
    addProduct(10);
    addProduct(11);
    stock(1, 10, "12.5");
    stock(2, 10, "-2.25");
    stock(3, 10, "100", "I");
    stock(4, 11, "7");
    EXPECT_EQ(GetProductStock(db, 10), M("10.25"));
    addProduct(12);
    // A product without stock rows answers zero, though a SUM over no rows is null in SQL.
    EXPECT_EQ(GetProductStock(db, 12), Money());
}

// Sales invoices and sales orders keep the last price the same way, in tables of
// their own.
struct PriceSource {
    const char* name;
    // Called with the connection, then the customer, then the product.
    std::function<Money(DbConnection&, int, int)> lookup;
    const char* document; // INSERT of a document: :ID, :PEO, :DATE, :S
    const char* item;     // INSERT of an item: :DOC, :ITEM, :PRD, :PRICE
};

// Google Test finds this by argument lookup, so it must stay in the same namespace as PriceSource;
// it makes a failure show the name instead of raw bytes.
void PrintTo(const PriceSource& s, std::ostream* os)
{
    *os << s.name;
}

// Runs each of its tests once per PriceSource, every run on its own database copy. Both sources
// use the same placeholder names, which is why one pair of helpers can fill either set of tables.
class LastPrice : public Lookups, public ::testing::WithParamInterface<PriceSource>
{
protected:
    // The age is given in days before the server's date; the status goes in unchanged, so
    // cancelled documents are seeded the same way.
    void document(int id, int customer, int daysAgo, const char* status)
    {
        exec(QString::fromLatin1(GetParam().document),
             {{"ID", id}, {"PEO", customer}, {"DATE", today().addDays(-daysAgo)}, {"S", QString::fromLatin1(status)}});
    }
    void item(int doc, int item, int product, double price)
    {
        exec(QString::fromLatin1(GetParam().item), {{"DOC", doc}, {"ITEM", item}, {"PRD", product}, {"PRICE", price}});
    }
};

// For customer 5 and product 20, the cancelled document and the one without the product drop out,
// which leaves 10 days ago as the latest date. The prices of that day are 10.5, 12.25 and 11, and
// the highest wins. Taking the newest document number would give 11, and ignoring dates would give
// 50.
TEST_P(LastPrice, IsTheHighestPriceOnTheLatestDocumentOfTheCustomerThatHoldsTheProduct)
{
    addCustomer(5, QStringLiteral("CLIENTE A"));
    addCustomer(6, QStringLiteral("CLIENTE B"));
    addProduct(20);
    addProduct(21);
    document(1, 5, 30, "O"); // older and dearer: not the latest
    item(1, 1, 20, 50.0);
    document(2, 5, 10, "P"); // the latest holding product 20, two prices
    item(2, 1, 20, 10.5);
    item(2, 2, 20, 12.25);
    document(3, 5, 10, "Z"); // same day, another document
    item(3, 1, 20, 11.0);
    document(4, 5, 2, "C"); // later but cancelled
    item(4, 1, 20, 99.0);
    document(5, 5, 1, "O"); // later but without product 20
    item(5, 1, 21, 3.0);
    document(6, 6, 0, "O"); // another customer
    item(6, 1, 20, 77.0);

    EXPECT_EQ(GetParam().lookup(db, 5, 20), M("12.25"));
    // Product 21 stands only on document 5, so the document that was passed over for product 20
    // now supplies the price.
    EXPECT_EQ(GetParam().lookup(db, 5, 21), M("3"));
    // Customer 6 has a document, but not with this product: no price is zero, not a failure.
    EXPECT_EQ(GetParam().lookup(db, 6, 21), Money());
}

// Each insert fills the columns its own table needs and takes the rest from the placeholders. The
// last argument turns the name into the test's suffix, so names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, LastPrice,
    ::testing::Values(
        PriceSource{"SalesInvoice", LastPriceDriveSale,
                    "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, DVS_STATUS, COP_ID, TPT_ID) "
                    "VALUES (:ID, :PEO, 1, CAST(:DATE AS DATE), :S, 1, 1)",
                    "INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, IDS_QUANTIDYOLD, IDS_QUANTIDY, IDS_VALUEUNIT) "
                    "VALUES (:DOC, :ITEM, :PRD, 1, 1, :PRICE)"},
        PriceSource{"SalesOrder", LastPriceOrderSale,
                    "INSERT INTO ORDERSALE (ODS_ID, PEO_ID, PAY_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, ODS_STATUS, "
                    "COP_ID, TPT_ID) VALUES (:ID, :PEO, 1, 1, CAST(:DATE AS DATE), CURRENT_DATE, :S, 1, 1)",
                    "INSERT INTO ITEMORDERSALE (ODS_ID, IOS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT) "
                    "VALUES (:DOC, :ITEM, :PRD, 1, :PRICE)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A purchase rule counts only when both its home and its destination are the state asked for,
// while a sale rule is matched by destination alone. The two functions differ when no rule fits:
// QueryIcmsRate answers -1 and GetIcmsRate 0. For finality 3 GetIcmsRate answers -1 even though a
// rule exists, and QueryIcmsRate finds its 4.
TEST_F(Lookups, IcmsRateFollowsTheFinalityAndTheStates)
{
    exec(QStringLiteral("INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (1, '5102')"));
    exec(QStringLiteral("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION) VALUES (3, 'TRIBUTADO')"));
    // Captured by reference so that every rule gets the next id, including the one added after the
    // loop.
    int id = 0;
    auto rule = [&](const char* finality, const char* home, const char* destination, const char* rate, int cfo = 1,
                    const QVariant& status = QStringLiteral("A")) {
        exec(QStringLiteral("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, CFO_ID, IFG_FINALITY, IFG_UFHOME, "
                            "IFG_DESTINATION, IFG_ALIQUOTA, COP_ID, IFG_STATUS) VALUES (:ID, 3, :CFO, :F, :H, :D, :R, 1, :S)"),
             {{"ID", ++id}, {"CFO", cfo}, {"F", QString::fromLatin1(finality)}, {"H", QString::fromLatin1(home)},
              {"D", QString::fromLatin1(destination)}, {"R", QVariant::fromValue(M(rate))}, {"S", status}});
    };
    rule("1", "RJ", "SP", "12");  // a purchase from another state: not a purchase rule for SP
    rule("1", "SP", "SP", "18");
    rule("15", "SP", "SP", "7");
    // The home state MG differs from the SP asked for, so a rate of 17 shows that the home is not
    // compared for a sale.
    rule("2", "MG", "SP", "17");  // a sale rule looks at the destination only
    rule("2", "SP", "RJ", "12");
    rule("3", "SP", "SP", "4");   // finality 3 is never asked
    // The excluded rule has the lower id; a lookup that ignored the status could return 12 instead
    // of 7.
    rule("2", "SP", "GO", "12", 1, QStringLiteral("I")); // excluded in the figure: no longer prices
    rule("2", "SP", "GO", "7");
    // A null status needs care in SQL: comparing it with a value yields neither true nor false, so
    // a plain test for A would drop this rule.
    rule("2", "SP", "TO", "4", 1, QVariant());           // a rule without a status is usable

    const struct {
        const char* name;
        int finality;
        const char* state;
        const char* getRate;   // GetIcmsRate
        const char* queryRate; // QueryIcmsRate
    } cases[] = {
        {"purchase inside the state", 1, "SP", "18", "18"},
        {"purchase rule of another origin", 1, "RJ", "0", "-1"},
        {"simplified-regime purchase", 15, "SP", "7", "7"},
        {"sale by destination", 2, "SP", "17", "17"},
        {"sale to another state", 2, "RJ", "12", "12"},
        {"sale without a rule", 2, "BA", "0", "-1"},
        {"other finality", 3, "SP", "-1", "4"},
        {"inactive rule passed over", 2, "GO", "7", "7"},
        {"rule without a status", 2, "TO", "4", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetIcmsRate(db, 3, c.finality, QString::fromLatin1(c.state)), M(c.getRate));
        EXPECT_EQ(QueryIcmsRate(db, 3, c.finality, QString::fromLatin1(c.state)), M(c.queryRate));
    }
    // A rule whose CFOP is gone does not count.
    rule("2", "SP", "PR", "19", 404);
    // CFO_ID 404 has no row in CODEFISCOOPERATION, so the rate of 19 stays out of reach and the
    // answer is the zero of a state without a rule.
    EXPECT_EQ(GetIcmsRate(db, 3, 2, QStringLiteral("PR")), Money());
}

// Only titles 1 and 2 meet every condition; each of the others breaks exactly one, so a condition
// that was lost would raise the count to 3.
TEST_F(Lookups, OverdueTitlesAreOpenUnpaidAndDueBeforeToday)
{
    addCustomer(5, QStringLiteral("CLIENTE A"));
    addCustomer(6, QStringLiteral("CLIENTE B"));
    title(1, 5, "10", -1);
    title(2, 5, "10", -40);
    title(3, 5, "10", 0);              // due today
    title(4, 5, "10", -5, "O", true);  // paid
    title(5, 5, "10", -5, "Z");        // not open
    title(6, 6, "10", -5);             // another customer
    EXPECT_EQ(CountOverdueTitles(db, 5), 2);
    // A customer without titles counts zero.
    EXPECT_EQ(CountOverdueTitles(db, 7), 0);
}

// The first title leaves 100 - 30 + 5 + 2 - 7 = 70 and the late one 100, so 170 is the sum before
// interest. The titles of 500 must stay out, one by its status and the other by its payment date.
TEST_F(Lookups, CustomerBalanceAddsChargesAndLateInterest)
{
    addCustomer(5, QStringLiteral("CLIENTE A"));
    // 100 - 30 paid + 5 fine + 2 surcharge - 7 discount, not yet due; the charges'
    // nulls on the late title count as 0.
    title(1, 5, "100", 10);
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_VALUEDOWNLOADED = 30, ACR_VALUEMULTA = 5, "
                        "ACR_VALUEACRESCIMO = 2, ACR_VALUEDISCOUNT = 7 WHERE ACR_ID = 1"));
    title(2, 5, "100", -3);                // three days late
    title(3, 5, "500", -3, "I");           // cancelled
    title(4, 5, "500", -3, "O", true);     // paid
    EXPECT_EQ(GetCustomerBalance(db, 5), M("170")) << "no RISEDAY row: late titles count their open value";
    // The rate is added only after the first check, since the missing parameter is a case of its
    // own. Interest falls on title 2 alone, because title 1 is not due yet.
    riseDay("2");
    EXPECT_EQ(GetCustomerBalance(db, 5), M("176")) << "2% a day on 100 for 3 days adds 6";
    exec(QStringLiteral("UPDATE SYSTEMPARAMETERS SET SP_VALUE = '0.125' WHERE SP_CODE = 'RISEDAY'"));
    // 0.125% of 100 is 0.125 a day, or 0.375 over three days. Rounding the rate to two decimals
    // would change the total.
    EXPECT_EQ(GetCustomerBalance(db, 5), M("170.375")) << "the rate keeps its three decimals";

    addCustomer(6, QStringLiteral("CLIENTE SEM TITULOS"));
    EXPECT_EQ(GetCustomerBalance(db, 6), Money());
}

// Customer 7 owes 40, yet the answer is the fixed 99999, which shows that the titles do not decide
// it. The reserved customer's name begins with the same words but gets the ordinary sum of its
// titles.
TEST_F(Lookups, CustomerBalanceOfTheFinalConsumerIsFixedButTheReservedCounterCustomerIsSummed)
{
    addCustomer(7, QStringLiteral("CONSUMIDOR FINAL"));
    addCustomer(888888, QStringLiteral("CONSUMIDOR FINAL - ECF"));
    title(1, 7, "40", 5);
    title(2, 888888, "40", 5);
    EXPECT_EQ(GetCustomerBalance(db, 7), Money::fromInt(99999));
    EXPECT_EQ(GetCustomerBalance(db, 888888), M("40"));
}

// The code 123456789012 is stored for product 2 and, with a zero in front, for product 1; product
// 1 must win. The code 023456789012 has no padded form on file, so the search falls back to the
// code as given and finds product 3.
TEST_F(Lookups, ProductByBarcodeTriesTheTwelveDigitCodeWithALeadingZeroFirst)
{
    addProduct(1, QStringLiteral("0123456789012"));
    addProduct(2, QStringLiteral("123456789012"));
    addProduct(3, QStringLiteral("023456789012")); // no 13-digit form stored
    addProduct(4, QStringLiteral("7891234567895"));
    addProduct(5, QStringLiteral("7890000000001"), QString(), QStringLiteral("I"));
    addProduct(6, QStringLiteral("12345678"));
    // Stored with an empty bar code, not null, so an empty code would find this product if it were
    // looked up like any other.
    addProduct(7, QStringLiteral(""));
    const struct {
        const char* name;
        const char* code;
        int product;
    } cases[] = {
        {"twelve digits: padded form wins", "123456789012", 1},
        {"twelve digits: as given when no padded form", "023456789012", 3},
        {"thirteen digits", "7891234567895", 4},
        {"eight digits, not padded", "12345678", 6},
        {"inactive product", "7890000000001", 0},
        {"unknown code", "999", 0},
        {"longer than the column", "78912345678951234567890", 0},
        {"empty code", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetProductByBarcode(db, QString::fromLatin1(c.code)), c.product);
    }
    // Zero also stands for a failed query, so only the empty log shows that the code too long for
    // the column was answered without an error.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

// The three lookups differ at the edges. GetUserIdByLogin accepts blanks around the login, while
// the two that give the type do not. The reserved user 888888 has no id to give but still answers
// type 1. ADMIN comes from the template.
TEST_F(Lookups, UsersByLogin)
{
    auto user = [&](int id, const char* login, const char* status, int type) {
        exec(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) "
                            "VALUES (:ID, :L, :L, :S, :T)"),
             {{"ID", id}, {"L", QString::fromLatin1(login)}, {"S", QString::fromLatin1(status)}, {"T", type}});
    };
    user(2, "MARIA", "A", 2);
    user(3, "JOAO", "I", 1);
    user(888888, "SUPORTE", "A", 1);
    const struct {
        const char* name;
        const char* login;
        int id;   // GetUserIdByLogin
        int type; // VerifyLogon and GetUserTypeByLogin
    } cases[] = {
        {"supervisor", "ADMIN", 1, 1},
        {"clerk", "MARIA", 2, 2},
        {"blanks around the login", "  MARIA ", 2, 0},
        {"inactive user", "JOAO", 0, 0},
        {"reserved user", "SUPORTE", 0, 1},
        {"unknown login", "NINGUEM", 0, 0},
        {"longer than the column", "MARIA DA SILVA SAURO", 0, 0},
    };
    // One `type` serves two functions, so the table also states that VerifyLogon and
    // GetUserTypeByLogin agree on every login listed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString login = QString::fromLatin1(c.login);
        EXPECT_EQ(GetUserIdByLogin(db, login), c.id);
        EXPECT_EQ(VerifyLogon(db, login), c.type);
        EXPECT_EQ(GetUserTypeByLogin(db, login), c.type);
    }
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

// Zero is the neutral value except for QueryIcmsRate, where zero could be a real rate and -1 is
// used. GetIcmsRate is left to the next test because it logs two lines.
TEST_F(Lookups, AFailedQueryGivesTheNeutralValueAndADayLogLine)
{
    // Taken once and captured by reference; the connection belongs to the fixture and outlives the
    // table of calls.
    DbConnection& broken = brokenConnection();
    const struct {
        const char* name;
        // The lookups that return an int are wrapped in Money, so that one table can hold them
        // all.
        std::function<Money()> call;
        Money neutral;
    } cases[] = {
        {"GetProductStock", [&] { return GetProductStock(broken, 1); }, Money()},
        {"LastPriceDriveSale", [&] { return LastPriceDriveSale(broken, 1, 1); }, Money()},
        {"LastPriceOrderSale", [&] { return LastPriceOrderSale(broken, 1, 1); }, Money()},
        {"QueryIcmsRate", [&] { return QueryIcmsRate(broken, 1, 2, "SP"); }, Money::fromInt(-1)},
        {"GetCustomerBalance", [&] { return GetCustomerBalance(broken, 1); }, Money()},
        {"CountOverdueTitles", [&] { return Money::fromInt(CountOverdueTitles(broken, 1)); }, Money()},
        {"GetProductByBarcode", [&] { return Money::fromInt(GetProductByBarcode(broken, "789")); }, Money()},
        {"GetUserIdByLogin", [&] { return Money::fromInt(GetUserIdByLogin(broken, "ADMIN")); }, Money()},
        {"VerifyLogon", [&] { return Money::fromInt(VerifyLogon(broken, "ADMIN")); }, Money()},
        {"GetUserTypeByLogin", [&] { return Money::fromInt(GetUserTypeByLogin(broken, "ADMIN")); }, Money()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows through the whole loop, so the lines already there are counted first and
        // skipped after the call. Exactly one new line must remain, with the failed SELECT.
        const qsizetype before = logLines().size();
        EXPECT_EQ(c.call(), c.neutral);
        const QStringList lines = logLines().mid(before);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro ao executar query SELECT "))) << lines[0].toStdString();
    }
}

// The -1 keeps a failed lookup apart from the 0 of a state without a rule; IcmsRates::rate relies
// on that difference when it decides what to store.
TEST_F(Lookups, AFailedIcmsRateLookupIsMinusOneWithItsOwnLine)
{
    EXPECT_EQ(GetIcmsRate(brokenConnection(), 1, 2, QStringLiteral("SP")), Money::fromInt(-1));
    const QStringList lines = logLines();
    // The inner query logs its failure first and GetIcmsRate adds its own line after it, so the
    // order is part of what is checked.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro ao executar query SELECT FIRST 1 IFG.IFG_ALIQUOTA")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Erro ao validar estado na figura fiscal: ")));
}

} // namespace
