// The order discount synchronisation: the switch, the titles' discounts taken by
// orders without one, the spread of an unexplained order discount over the items,
// and the payment rows rebuilt from what the titles received inside the window.
#include "finance/DiscountSync.h"
#include "finance/tests/FinanceShop.h"

using namespace financetest;

namespace {

// Adds the product rows that the order items refer to, and helpers that write items and payment
// rows with exactly the amounts and dates a test needs. The synchronisation is switched on by each
// test through the UPDATEDISCOUNT parameter, so a test that leaves it out runs with the switch
// off.
class DiscountSync : public FinanceShop
{
protected:
    void SetUp() override
    {
        FinanceShop::SetUp();
        exec("INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')");
        exec("INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)");
        exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')");
        // Product 1 has discount type 'P', so its items hold a percentage; product 2 has 'V', so
        // its items hold an amount. The first arg() call replaces each %1 in the text, which gives
        // the description and the fiscal code the same number as the id.
        for (int id : {1, 2})
            exec(QStringLiteral("INSERT INTO PRODUCT (PRD_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_EMBSALE, "
                                "PRD_STATUS, PRD_TYPEDISCOUNT) VALUES (%1, 1, 1, 'PRODUTO %1', 'P%1', 'UN', 'A', '%2')")
                     .arg(id)
                     .arg(id == 1 ? "P" : "V"));
    }

    // The amounts are texts that go into the SQL unquoted, as numeric literals, so they need a
    // decimal point. What the discount means depends on the product: 5 is 5 % on product 1 and
    // 5.00 on product 2.
    void item(int order, int id, int product, const char* unit, const char* quantity, const char* discount)
    {
        exec(QStringLiteral("INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_VALUEUNIT, IOS_QUANTIDY, IOS_VALUEDISCOUNT) "
                            "VALUES (%1, %2, %3, %4, %5, %6)")
                 .arg(id)
                 .arg(order)
                 .arg(product)
                 .arg(QString::fromLatin1(unit), QString::fromLatin1(quantity), QString::fromLatin1(discount)));
    }

    // The row's age is what matters: SYS_DATE decides whether the rebuild may replace it.
    void payment(int id, int order, const char* value, int daysAgo)
    {
        exec(QStringLiteral("INSERT INTO ORDERSALEXPAYMENT (OSP_ID, ODS_ID, PAY_ID, OSP_VALUEBUY, OSP_STATUS, SYS_DATE) "
                            "VALUES (%1, %2, 1, %3, 'A', :D)")
                 .arg(id)
                 .arg(order)
                 .arg(QString::fromLatin1(value)),
             {{"D", today().addDays(-daysAgo)}});
    }

    // Returns the stored number as it is, a percentage or an amount according to the item's
    // product.
    Money itemDiscount(int id)
    {
        return money("SELECT IOS_VALUEDISCOUNT FROM ITEMORDERSALE WHERE IOS_ID = :I", {{"I", id}});
    }
};

TEST_F(DiscountSync, SwitchedOffNothingChanges)
{
    order(10, kCompany, "200.00");
    exec("UPDATE ORDERSALE SET ODS_VALUETOTGERAL = 180, ODS_VALUEDISCOUNT = 20 WHERE ODS_ID = 10");
    // 1 % of 200.00 explains only 2.00 of the order's 20.00, so this item would be due for the
    // spread if the switch were on.
    item(10, 1, 1, "100", "2", "1");
    EXPECT_EQ(SyncDiscountOrderSale(db, kCompany).kind, Outcome::Nothing);
    EXPECT_EQ(itemDiscount(1), Money::fromInt(1));
}

TEST_F(DiscountSync, AnUnexplainedOrderDiscountIsSpreadByEachItemsKind)
{
    parameter("UPDATEDISCOUNT", QStringLiteral("30"));
    order(10, kCompany, "200.00");
    exec("UPDATE ORDERSALE SET ODS_VALUETOTGERAL = 180, ODS_VALUEDISCOUNT = 20 WHERE ODS_ID = 10");
    // The order's discount is 20 of 200, that is 10 %, while its items explain only 5.00. The
    // spread replaces the items' discounts rather than adding to them: item 2 goes from 5 to 10,
    // not to 15.
    item(10, 1, 1, "50", "2", "0");
    item(10, 2, 2, "100", "1", "5");
    // Without an items' total an order has no proportion: it stays as it is.
    order(11, kCompany, "0");
    exec("UPDATE ORDERSALE SET ODS_VALUEDISCOUNT = 20 WHERE ODS_ID = 11");
    item(11, 3, 1, "50", "1", "5");
    // Discounted items that explain the order's discount are left alone.
    order(12, kCompany, "100.00");
    exec("UPDATE ORDERSALE SET ODS_VALUEDISCOUNT = 5 WHERE ODS_ID = 12");
    item(12, 4, 2, "100", "1", "5");
    const OutcomeWith<DiscountSyncReport> r = SyncDiscountOrderSale(db, kCompany);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(r.value.ordersSpread, 1);
    EXPECT_EQ(itemDiscount(1), Money::fromInt(10)) << "10 % on a percentage item";
    EXPECT_EQ(itemDiscount(2), Money::fromInt(10)) << "10 % of 100,00 on a value item";
    EXPECT_EQ(itemDiscount(3), Money::fromInt(5));
    EXPECT_EQ(itemDiscount(4), Money::fromInt(5));
}

TEST_F(DiscountSync, OrdersTakeTheirTitlesDiscountsAndPaymentsAreRebuiltInsideTheWindow)
{
    parameter("UPDATEDISCOUNT", QStringLiteral("30"));
    order(10);
    // With a parameter of 30, a row 60 days old lies outside the window and one 5 days old inside
    // it.
    payment(1, 10, "100.00", 60);  // older than the window: kept
    payment(2, 10, "55.00", 5);    // inside the window: rebuilt
    title({.id = 1, .value = "50.00", .dueInDays = -10, .order = 10, .received = "50.00", .paidDaysAgo = 10});
    // Received in part and without a payment date, yet its 20.00 must still give a payment row.
    title({.id = 2, .value = "50.00", .dueInDays = 20, .order = 10, .instalment = "2", .received = "20.00"});
    // Both titles get a discount of 3, so the order takes 3 + 3 = 6.
    exec("UPDATE ACCOUNTRECEIVABLE SET ACR_SYSDATE = CURRENT_DATE - 10, ACR_VALUEDISCOUNT = 3");
    const OutcomeWith<DiscountSyncReport> r = SyncDiscountOrderSale(db, kCompany);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(money("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = 10"), Money::fromInt(6));
    EXPECT_EQ(count("ORDERSALEXPAYMENT", "OSP_ID = 1"), 1) << "a row the rebuild does not write is kept";
    EXPECT_EQ(count("ORDERSALEXPAYMENT", "OSP_ID = 2"), 0);
    EXPECT_EQ(count("ORDERSALEXPAYMENT", "ODS_ID = 10 AND OSP_VALUEBUY = 50 AND OSP_STATUS = 'A' AND SYS_DATE = CURRENT_DATE - 10"), 1);
    EXPECT_EQ(count("ORDERSALEXPAYMENT", "ODS_ID = 10 AND OSP_VALUEBUY = 20"), 1) << "a partial receipt counts too";
    EXPECT_EQ(r.value.paymentRows, 2);

    // A second run finds the payment rows already as they should be and writes none, so the
    // synchronisation can be repeated without piling up rows.
    const OutcomeWith<DiscountSyncReport> again = SyncDiscountOrderSale(db, kCompany);
    EXPECT_EQ(again.value.paymentRows, 0);
}

TEST_F(DiscountSync, AFailureChangesNothingAndIsLogged)
{
    parameter("UPDATEDISCOUNT", QStringLiteral("30"));
    order(10);
    // Starts the order at a known zero. Its title carries a discount of 3, so a half-finished run
    // would show up as 3 here.
    exec("UPDATE ORDERSALE SET ODS_VALUEDISCOUNT = 0 WHERE ODS_ID = 10");
    title({.id = 1, .value = "50.00", .dueInDays = -10, .order = 10, .received = "50.00", .paidDaysAgo = 10});
    exec("UPDATE ACCOUNTRECEIVABLE SET ACR_SYSDATE = CURRENT_DATE - 10, ACR_VALUEDISCOUNT = 3");
    payment(1, 10, "10.00", 70);
    exec("CREATE EXCEPTION E_TEST_OSP 'recusado pelo teste'");
    // Makes each insert of a payment row fail, which breaks the run in its rebuild step. The
    // order's discount must then be undone as well: both steps stand or fall together.
    exec("CREATE TRIGGER T_TEST_OSP FOR ORDERSALEXPAYMENT BEFORE INSERT AS BEGIN EXCEPTION E_TEST_OSP; END");
    EXPECT_TRUE(SyncDiscountOrderSale(db, kCompany).failed());
    EXPECT_EQ(money("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = 10"), Money());
    EXPECT_TRUE(logged("Erro ao atualizar ORDERSALEXPAYMENT "));
    // A parameter that is not a number is reported on its own name instead of being taken as
    // switched off.
    parameter("UPDATEDISCOUNT", QStringLiteral("trinta"));
    EXPECT_EQ(SyncDiscountOrderSale(db, kCompany).field, "UPDATEDISCOUNT");
}

} // namespace
