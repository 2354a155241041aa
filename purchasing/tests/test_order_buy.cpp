// The purchase-order data module on a real embedded database: the order tree in one
// apply, the item's calculated totals and margins, the price row an item implies and
// the voiding of a goods-exchange voucher.

#include "purchasing/TDmOrderBuy.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the order data module against a real database that is seeded once and copied for each
// test. A test fills a voucher header and its items, price, trade and stock rows in client
// datasets, then posts the header and applies it, which writes the rows below it too. Opening the
// order again reads back what reached the tables. The header stays in editing while the rows below
// it are added, and only a posted header is applied. In this list a row comes after those it
// refers to, such as cities before the company.
const char* const kSeed[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'CURITIBA', 'PR')",
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (2, 'SAO PAULO', 'SP')",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE, COP_REGFED) "
    "VALUES (1, 'LOJA MODELO LTDA', 'LOJA MODELO', 'A', 1, '11222333000181', 1, 'LR')",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS) VALUES (7, 'DISTRIBUIDORA SP', '99888777000166', 2, 'A')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (999999, 'AJUSTE DE ESTOQUE', 'A', 1, 0)",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA SILVA', 'MARIA', 'A', 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, "
    "TPT_FINALITY, COP_ID) VALUES (6, 'TROCA MERC.', 'A', 'N', 'S', 1, '6', 1)",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'MERCEARIA')",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GRAOS', 1)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_PRICESALE, PRD_TYPEDISCOUNT, "
    "PRD_STATUS, PRD_MRGLUCRO, PRD_MARKUP) VALUES (1, 1, 1, 'ARROZ 5KG', '7891000100103', 15, 'P', 'A', 30, 0)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_PRICESALE, PRD_TYPEDISCOUNT, "
    "PRD_STATUS) VALUES (2, 1, 1, 'FEIJAO 1KG', '7891000200100', 8, 'F', 'A')",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, PDS_STATUS, SUP_ID) VALUES (1, 1, 'REF-77', 'A', 7)",
};

// Builds the seeded database on the first call and returns the same path afterwards, as a static
// is initialised only once. The connection ends with the lambda, before any test copies the file.
const QString& seededTemplate()
{
    static const QString path = [] {
        const QString p = CopyShopDatabase(QStringLiteral("purchasing"));
        DbConnection c(ScratchDbParams(p));
        for (const char* sql : kSeed)
            c.execute(QString::fromUtf8(sql));
        // Removes the parameters the copied database brings along, so that the SHOWREFENCE row
        // inserted next is the only one and starts as 0.
        c.execute(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP"));
        c.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                 "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', 'SHOWREFENCE', '0', 'A', CURRENT_DATE, 'ADM', 1)"));
        return p;
    }();
    return path;
}

// The text must be a valid number, as the parse result is dereferenced without a check.
Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// For fields read through value(), which may hold a Money or another numeric type. A Money is
// returned as it is; other values go through a double and are rounded, so they can be compared
// with exact amounts.
Money money(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    return Money::fromDoubleRounded(v.toDouble());
}

// Gives each test its own copy of the seeded database and a data module on it, so that what one
// test writes is not seen by the next.
class OrderBuyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString copy = TestEnv::newDatabasePath(QStringLiteral("orderbuy"));
        ASSERT_TRUE(QFile::copy(seededTemplate(), copy));
        // QFile::copy carries the template's permissions over, so the copy is made writable
        // whatever the template was.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        db.open(ScratchDbParams(copy));
        dm = std::make_unique<TDmOrderBuy>(db);
    }
    void TearDown() override
    {
        // The module works on the connection, so it goes first. The members are declared in the
        // same spirit: dm after db, hence destroyed before it.
        dm.reset();
        db.close();
    }

    // These three read or set a field of the current row of the order, item and price datasets, so
    // the cursor must be on the right row first.
    DataField* o(const char* n) { return dm->cdsOrderBuy->FieldByName(QString::fromLatin1(n)); }
    DataField* i(const char* n) { return dm->cdsItemOrderBuy->FieldByName(QString::fromLatin1(n)); }
    DataField* p(const char* n) { return dm->cdsPriceProduct->FieldByName(QString::fromLatin1(n)); }

    // A voucher header as the exchange keys it, with its joined columns.
    void newVoucher(int id)
    {
        // Opened with the key 0, for which the seed has no order, so the append below starts from
        // an empty tree.
        dm->OpenOrder(0, 0);
        dm->cdsOrderBuy->Append();
        o("ODB_ID")->setAsInteger(id);
        o("ODB_NUMBER")->setAsString(QString::number(id));
        o("SUP_ID")->setAsInteger(7);
        // No query has filled the joined columns of a new row, so they are set by hand.
        // FillPriceRow depends on them: SP and PR become the price row's origin and destination
        // states, and LR leads to its incidence.
        o("UFSUPPLIER")->setAsString(QStringLiteral("SP"));
        o("CITUF")->setAsString(QStringLiteral("PR"));
        o("COP_REGFED")->setAsString(QStringLiteral("LR"));
        o("PAY_ID")->setAsInteger(999999);
        o("TPT_ID")->setAsInteger(6);
        o("COP_ID")->setAsInteger(1);
        o("USU_ID")->setAsInteger(1);
        o("ODB_DATE")->setAsDate(QDate::currentDate());
        o("ODB_DATEDELIVERY")->setAsDate(QDate::currentDate());
        o("SYS_DATE")->setAsDate(QDate::currentDate());
        o("ODB_STATUS")->setAsString(QStringLiteral("O"));
        o("ODB_PREPAID")->setAsString(QStringLiteral("N"));
        // A fixed total that is not derived from the items; the header is left in insert state for
        // the test to post.
        o("ODB_VALUETOTGERAL")->setAsMoney(money("30"));
    }
    void addItem(int key, int product, const char* qty, const char* unit)
    {
        dm->cdsItemOrderBuy->Append();
        i("IOB_ID")->setAsInteger(key);
        i("PRD_ID")->setAsInteger(product);
        i("IOB_QUANTIDY")->setAsMoney(money(qty));
        i("IOB_VALUEUNIT")->setAsMoney(money(unit));
        i("IOB_VALUEDISCOUNT")->setAsMoney(Money());
        i("IOB_VALUEOTHERDESP")->setAsMoney(Money());
        i("SYS_DATE")->setAsDate(QDate::currentDate());
        // The calculated total is copied into the stored column before the post, once quantity,
        // unit value, discount and expenses are set: 2 at 7.50 store 15.
        i("IOB_VALUETOT")->setAsMoney(i("VALUETOTITEM")->asMoney());
        dm->cdsItemOrderBuy->Post();
    }

    DbConnection db;
    std::unique_ptr<TDmOrderBuy> dm;
};

// The line is 2 * 10 = 20. Type P takes 5 % off and gives 19, type F takes the amount 5 off the
// whole line, not off each unit, and gives 15, and any other letter ignores the discount. Other
// expenses are added afterwards: 15 + 1.25 = 16.25.
TEST_F(OrderBuyTest, itemTotalsFollowTheDiscountTypeAndShowMarginAndMarkup)
{
    struct Case {
        const char* name;
        const char* type;
        const char* discount;
        const char* otherExpenses;
        const char* total;
    } cases[] = {
        {"percent", "P", "5", "0", "19"},
        {"amount", "F", "5", "0", "15"},
        {"other letter", "X", "5", "0", "20"},
        {"expenses added", "F", "5", "1.25", "16.25"},
    };
    newVoucher(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->cdsItemOrderBuy->Append();
        i("PRD_TYPEDISCOUNT")->setAsString(QString::fromLatin1(c.type));
        i("IOB_QUANTIDY")->setAsMoney(money("2"));
        i("IOB_VALUEUNIT")->setAsMoney(money("10"));
        i("IOB_VALUEDISCOUNT")->setAsMoney(money(c.discount));
        i("IOB_VALUEOTHERDESP")->setAsMoney(money(c.otherExpenses));
        i("PRD_PRICESALE")->setAsMoney(money("15"));
        EXPECT_EQ(i("VALUETOTITEM")->asMoney(), money(c.total));
        // Both compare the sale price of 15 with the unit value of 10: (15 - 10) / 10 is 50 % and
        // 15 / 10 is 1.5. They stay the same in every case, so discount and expenses do not enter
        // into them.
        EXPECT_EQ(i("MARGEM")->asMoney(), money("50"));
        EXPECT_EQ(i("MARKUP")->asMoney(), money("1.5"));
        // The values were read while the row was still being edited; cancelling leaves the voucher
        // empty for the next case.
        dm->cdsItemOrderBuy->Cancel();
    }
}

TEST_F(OrderBuyTest, theWholeTreeIsWrittenByOneApplyAndAVoidedOrderIsNotLoaded)
{
    newVoucher(50);
    addItem(501, 1, "2", "7.50");
    addItem(502, 2, "1", "15");
    dm->cdsPriceProduct->Append();
    p("FGA_ID")->setAsInteger(1);
    // addItem left the cursor on item 502, so it goes back to item 501 for the price row to take
    // product 1 and its cost.
    dm->cdsItemOrderBuy->First();
    ASSERT_TRUE(dm->FillPriceRow(901));
    dm->cdsTradeSale->Append();
    // The order's id is not set on this row; the check further down that it is 50 shows that the
    // link is filled in from the header.
    dm->cdsTradeSale->FieldByName(QStringLiteral("TSL_ID"))->setAsInteger(801);
    dm->cdsTradeSale->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(1);
    dm->cdsTradeSale->Post();
    dm->cdsProductxStock->Append();
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"PRS_ID", 701}, {"PRD_ID", 1}, {"PRS_QTDE", 2}, {"PRS_STATUS", "A"}, {"PRS_DC", "C"},
             {"SYS_DATE", QDate::currentDate()}, {"COP_ID", 1}})
        dm->cdsProductxStock->FieldByName(QString::fromLatin1(name))->setValue(value);
    dm->cdsProductxStock->Post();
    dm->cdsOrderBuy->Post();
    // The only apply in the test: items, price, trade and stock rows have no call of their own.
    ASSERT_EQ(dm->cdsOrderBuy->ApplyUpdates(0), 0);

    dm->OpenOrder(50, 1);
    ASSERT_TRUE(dm->HasOrder());
    EXPECT_EQ(o("SUP_NAME")->asString(), QStringLiteral("DISTRIBUIDORA SP"));
    EXPECT_EQ(dm->cdsItemOrderBuy->RecordCount(), 2);
    // The aggregates run over both items: 2 * 7.50 + 1 * 15 = 30 in value and 2 + 1 = 3 in
    // quantity.
    EXPECT_EQ(dm->cdsItemOrderBuy->FieldByName(QStringLiteral("TOTITEMVALUE"))->asMoney(), money("30"));
    EXPECT_EQ(dm->cdsItemOrderBuy->FieldByName(QStringLiteral("TOTITEMQTDE"))->asMoney(), money("3"));
    EXPECT_EQ(dm->cdsPriceProduct->RecordCount(), 1);
    EXPECT_EQ(dm->cdsTradeSale->RecordCount(), 1);
    EXPECT_EQ(dm->cdsTradeSale->FieldByName(QStringLiteral("ODB_ID"))->asInteger(), 50);
    EXPECT_EQ(dm->cdsProductxStock->RecordCount(), 1);

    // The status is changed behind the module's back, so it is OpenOrder that must leave out an
    // order with status I.
    db.execute(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'I' WHERE ODB_ID = 50"));
    dm->OpenOrder(50, 1);
    EXPECT_FALSE(dm->HasOrder());
}

// Only the fiscal figure and the margin are set by the test; the keys, states, incidence, cost and
// prices must come from FillPriceRow, which takes them from the header and the current item.
TEST_F(OrderBuyTest, thePriceRowTakesTheCostTheRegimesIncidenceAndTheComputedPrices)
{
    newVoucher(51);
    addItem(511, 1, "2", "10");
    dm->cdsPriceProduct->Append();
    p("FGA_ID")->setAsInteger(1);
    p("PRD_MRGLUCRO")->setAsMoney(money("30"));
    ASSERT_TRUE(dm->FillPriceRow(911));
    EXPECT_EQ(p("PRP_ID")->asInteger(), 911);
    EXPECT_EQ(p("PRD_ID")->asInteger(), 1);
    EXPECT_EQ(p("ODB_ID")->asInteger(), 51);
    EXPECT_EQ(p("COP_ID")->asInteger(), 1);
    EXPECT_EQ(p("SUP_ID")->asInteger(), 7);
    EXPECT_EQ(p("PRP_UFORIGEM")->asString(), QStringLiteral("SP"));
    EXPECT_EQ(p("PRP_UFDESTINO")->asString(), QStringLiteral("PR"));
    EXPECT_EQ(p("PRP_STATUS")->asString(), QStringLiteral("A"));
    EXPECT_EQ(p("PRP_INCIDE")->asString(), QStringLiteral("A"));
    EXPECT_EQ(money(p("PRP_PRICECUST")->value()), money("10"));
    EXPECT_GT(money(p("PRP_PRICEREP")->value()), Money());
    EXPECT_EQ(p("PRP_PRICESALE")->asMoney(), p("PRP_PRICEEND")->asMoney());
    // The markup price is PRP_MARKUP and the replacement cost with the product's
    // margin (30 %) PRP_MARGIN, as the product registration keeps them.
    EXPECT_EQ(p("PRP_MARKUP")->asMoney(), p("PRP_PRICESALE")->asMoney());
    // The expected value is built from the row's own replacement cost times 1.3, rounded to two
    // decimals, so the test does not depend on how that cost was reached.
    EXPECT_EQ(p("PRP_MARGIN")->asMoney(),
              money(p("PRP_PRICEREP")->value()).mul(money("1.3"), Rounding::HalfEven).rounded(2));

    // No cost, no price: the row stays open for the caller to report.
    addItem(512, 2, "1", "0");
    dm->cdsPriceProduct->Append();
    p("FGA_ID")->setAsInteger(1);
    EXPECT_FALSE(dm->FillPriceRow(912));
    EXPECT_EQ(dm->cdsPriceProduct->State(), DataSetState::Insert);
}

TEST_F(OrderBuyTest, voidingAVoucherVoidsItsStockCreditsInTheCallersTransaction)
{
    newVoucher(52);
    addItem(521, 1, "1", "30");
    dm->cdsProductxStock->Append();
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"PRS_ID", 721}, {"PRD_ID", 1}, {"PRS_QTDE", 1}, {"PRS_STATUS", "A"}, {"PRS_DC", "C"},
             {"SYS_DATE", QDate::currentDate()}, {"COP_ID", 1}})
        dm->cdsProductxStock->FieldByName(QString::fromLatin1(name))->setValue(value);
    dm->cdsProductxStock->Post();
    dm->cdsOrderBuy->Post();
    ASSERT_EQ(dm->cdsOrderBuy->ApplyUpdates(0), 0);

    {
        // The inner block ends the transaction without a commit, which rolls it back. The status
        // is queried only after that, to show that VoidExchangeVoucher does not commit by itself.
        DbTransaction tx = db.begin();
        EXPECT_TRUE(dm->VoidExchangeVoucher(tx, 52, 1));
        // Rolled back: nothing changes.
    }
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 52")).toString(),
              QStringLiteral("O"));
    {
        DbTransaction tx = db.begin();
        // The voucher must match in both id and company. The two misses return false and leave the
        // transaction usable for the valid call after them.
        EXPECT_FALSE(dm->VoidExchangeVoucher(tx, 52, 2)) << "another company's key";
        EXPECT_FALSE(dm->VoidExchangeVoucher(tx, 53, 1)) << "no such voucher";
        EXPECT_TRUE(dm->VoidExchangeVoucher(tx, 52, 1));
        tx.commit();
    }
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 52")).toString(),
              QStringLiteral("I"));
    // The stock credit is voided along with its voucher: both end up with status I.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT PRS_STATUS FROM PRODUCTXSTOCK WHERE ODB_ID = 52")).toString(),
              QStringLiteral("I"));
    DbTransaction again = db.begin();
    EXPECT_FALSE(dm->VoidExchangeVoucher(again, 52, 1)) << "already void";
}

// The same order is read twice, with the SHOWREFENCE parameter at 0 and then at 1. Only the
// displayed text changes: product 1 has the reference REF-77 from the voucher's supplier, and
// product 2 has none, so its description stays without a suffix.
TEST_F(OrderBuyTest, theItemDescriptionCarriesTheSupplierReferenceWhenAsked)
{
    newVoucher(53);
    addItem(531, 1, "1", "10");
    addItem(532, 2, "1", "10");
    dm->cdsOrderBuy->Post();
    ASSERT_EQ(dm->cdsOrderBuy->ApplyUpdates(0), 0);
    dm->OpenOrder(53, 1);
    dm->cdsItemOrderBuy->First();
    EXPECT_EQ(i("PRD_DESCRIPTION")->displayText(), QStringLiteral("ARROZ 5KG"));
    db.execute(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = '1' WHERE SP_CODE = 'SHOWREFENCE'"));
    // The order is opened again after the parameter has changed, so that the second reading is
    // made under the new value.
    dm->OpenOrder(53, 1);
    dm->cdsItemOrderBuy->First();
    EXPECT_EQ(i("PRD_DESCRIPTION")->displayText(), QStringLiteral("ARROZ 5KG - REF-77"));
    dm->cdsItemOrderBuy->Next();
    EXPECT_EQ(i("PRD_DESCRIPTION")->displayText(), QStringLiteral("FEIJAO 1KG")) << "no reference";
}

} // namespace
