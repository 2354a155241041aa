// The item editor's rules on a seeded shop: the rule of the product's figure that
// prices each customer and operation, the table and last price, the taxes stored on
// the item, the post's checks in their order, a service's companion row and the
// import mode.

#include "invoicing/ItemDriveSaleEntry.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "sales/TDmOrderSale.h"

using namespace invoicetest;

namespace {

// The helpers work on the current item row of dm, so what they read depends on the last row
// appended, posted or moved to. A test starts a row with enter and then ends it with PostItem or
// Cancel.
class ItemEntryTest : public InvoiceFixture
{
protected:
    // The item row of `product` entered as Enter in the product field does it.
    Outcome enter(ItemDriveSaleEntry& entry, int product)
    {
        // The row must exist before the product is set, as item() addresses the current row. The
        // row is left unposted, so quantity and price can still be typed.
        dm->AppendItemRow();
        item("PRD_ID")->setAsInteger(product);
        return entry.ProductEntered();
    }
    // Trimmed so that padding blanks in a stored code do not matter to the comparison.
    QString text(const char* name) const { return item(name)->asString().trimmed(); }
    Money amount(const char* name) const { return FieldMoney(item(name)); }
};

// Each case opens an invoice for its customer and operation, enters one product and compares the
// rule chosen with the ICMS that results from it. Rice appears with several customers, so a
// different rule there comes from the customer or the operation.
TEST_F(ItemEntryTest, TheRuleOfTheFigureFollowsCustomerProductAndOperation)
{
    struct Case {
        const char* name;
        int customer;
        int product;
        int operation;
        int rule;          // 0: refused
        const char* cfop;
        const char* cst;
        const char* icmsBase; // for one unit at the table price
        const char* icms;
    };
    // The ICMS figures are rounded to cents: 18 % of 25.90 is 4.662, stored as 4.66; 12 % of it is
    // 3.108, stored as 3.11; 18 % of 666.70 is 120.006, stored as 120.01. The return starts from
    // 24.50, the final price of rice's newest price row, and not from its sale price.
    const Case cases[] = {
        {"oldest usable rule of a contributor", kAna, kRice, kSale, 2, "5102", "000", "25.90", "4.66"},
        {"a Simples customer", kBruno, kRice, kSale, 3, "5102", "000", "25.90", "3.11"},
        {"a final consumer of another state", kCarla, kRice, kSale, 4, "6108", "000", "25.90", "3.11"},
        {"a service", kAna, kService, kSale, 5, "5933", "040", "0", "0"},
        {"substitution", kAna, kSoda, kSale, 20, "5102", "010", "10", "1.80"},
        {"imported goods with a reduced base", kAna, kTv, kSale, 30, "5102", "120", "666.70", "120.01"},
        {"the CFOP the operation allows", kAna, kRice, kReturn, 6, "5202", "000", "24.50", "4.41"},
        {"a contributor of another state has no rule", kEduardo, kRice, kSale, 0, "", "", "", ""},
        {"a figure without rules", kAna, kNoRule, kSale, 0, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Customer and operation belong to the invoice, so each case needs a new one, and a new
        // editor to go with it.
        newInvoice(c.operation, c.customer, kCash);
        ItemDriveSaleEntry entry(*dm);
        const Outcome r = enter(entry, c.product);
        // A missing rule is already refused when the product is entered. The outcome names the
        // product field, and there are no taxes to compare.
        if (c.rule == 0) {
            EXPECT_TRUE(r.refused());
            EXPECT_EQ(r.message, QStringLiteral("Produto não configurado para essa Figura Fiscal"));
            EXPECT_EQ(r.field, QStringLiteral("PRD_ID"));
            continue;
        }
        ASSERT_TRUE(done(r));
        // The quantity has to be there before the taxes are loaded, since the base is worked out
        // from it. With one unit of rice the base equals the unit price.
        item("IDS_QUANTIDY")->setAsMoney(money("1"));
        ASSERT_TRUE(done(entry.LoadItemFiscalData()));
        EXPECT_EQ(item("IFG_ID")->asInteger(), c.rule);
        EXPECT_EQ(text("CFO_CODE"), QString::fromLatin1(c.cfop));
        EXPECT_EQ(text("IDS_CST"), QString::fromLatin1(c.cst));
        EXPECT_EQ(amount("IDS_BCICMS"), money(c.icmsBase));
        EXPECT_EQ(amount("IDS_VALUEICMS"), money(c.icms));
        // Drops the unposted row so that the next case does not start with it pending.
        entry.Cancel();
    }
}

// One customer and one invoice serve both entries, so the product alone makes the difference: rice
// takes the consumer's rule, while the service keeps rule 5, the one it has for Ana as a
// contributor in the table above.
TEST_F(ItemEntryTest, AServiceIsPricedByItsRuleForAFinalConsumerToo)
{
    // Ana becomes a final consumer before the invoice is opened for her.
    exec(QStringLiteral("UPDATE PEOPLE SET PEO_CONSCONT = 'S' WHERE PEO_ID = 1"));
    newInvoice(kSale, kAna, kCash);
    ItemDriveSaleEntry entry(*dm);
    ASSERT_TRUE(done(enter(entry, kRice)));
    EXPECT_EQ(item("IFG_ID")->asInteger(), 8); // the consumer's rule for goods
    entry.Cancel();
    ASSERT_TRUE(done(enter(entry, kService)));
    EXPECT_EQ(item("IFG_ID")->asInteger(), 5);
    entry.Cancel();
}

// Carla is a final consumer of another state, so her item also carries the amounts due to the
// state of destination. Everything is read after PostItem, without a separate call to load the
// taxes.
TEST_F(ItemEntryTest, TheItemStoresItsTaxesTotalsAndSituations)
{
    newInvoice(kSale, kCarla, kCash);
    ItemDriveSaleEntry entry(*dm);
    ASSERT_TRUE(done(enter(entry, kRice)));
    item("IDS_QUANTIDY")->setAsMoney(money("2"));
    ASSERT_TRUE(done(entry.PostItem()));
    // Two units at 25.90. The percentages below are taken from this total and rounded to cents:
    // 1.65 % is 0.8547, stored as 0.85, and 7.6 % is 3.9368, stored as 3.94.
    EXPECT_EQ(amount("IDS_VALUETOT"), money("51.80"));
    EXPECT_EQ(amount("IDS_VALUEPIS"), money("0.85"));    // 51.80 x 1.65 %
    EXPECT_EQ(amount("IDS_VALUECOFINS"), money("3.94")); // 51.80 x 7.6 %
    EXPECT_EQ(item("IDS_CSTPISSAIDA")->asInteger(), 1);
    EXPECT_EQ(amount("IDS_VALTRI"), money("5.18"));      // the NCM's 10 %
    EXPECT_EQ(amount("IDS_PSOLIQUIDO"), money("10"));    // 5 kg each
    EXPECT_EQ(amount("IDS_PSOBRUTO"), money("10.40"));
    EXPECT_EQ(amount("IDS_BCUFDEST"), money("51.80"));
    // 2 % of 51.80 is 1.036, stored as 1.04.
    EXPECT_EQ(amount("IDS_FCPUFDEST"), money("1.04"));
    EXPECT_EQ(amount("IDS_ICMSUFDEST"), money("3.11"));  // (18 - 12) % all to the destination
    EXPECT_EQ(amount("IDS_ICMSUFREMET"), money("0"));
    // Posting the item does not number it yet: the row still carries the key reserved for new
    // items.
    EXPECT_EQ(item("IDS_ID")->asInteger(), TDmDriveSale::kNewItemKey);

    // Beans: no tax row of the company, so PIS and COFINS are not due.
    ASSERT_TRUE(done(enter(entry, kBeans)));
    item("IDS_QUANTIDY")->setAsMoney(money("1"));
    ASSERT_TRUE(done(entry.PostItem()));
    EXPECT_EQ(item("IDS_CSTPISSAIDA")->asInteger(), 49);
    EXPECT_EQ(item("IDS_CSTCOFINSSAIDA")->asInteger(), 49);
    EXPECT_TRUE(amount("IDS_VALUEPIS").isZero());
    // The same figure as the PIS of the rice above, but by another route: one unit at 8.50 and the
    // IPI rate.
    EXPECT_EQ(amount("IDS_VALUEIPI"), money("0.85")); // 10 % of 8.50
}

// First the operation's TPT_FIELDPRICE chooses which figure of the product becomes the table
// price; then the customer's last price takes its place, and finally a typed price takes the place
// of both.
TEST_F(ItemEntryTest, TheTableAndTheLastPrice)
{
    struct Case {
        const char* name;
        int fieldPrice;
        int product;
        // Kept as text because VALUETABLE is compared with its two decimals, while the unit price
        // is compared as money.
        const char* table;
    } cases[] = {
        {"the product's sale price", 3, kRice, "25.90"},
        {"the newest price row's final price", 2, kRice, "24.50"},
        {"its merchandise cost", 1, kRice, "16.00"},
        {"a product without price rows", 1, kBeans, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed before the invoice is opened, so that the new invoice works with the choice
        // under test.
        exec(QStringLiteral("UPDATE TYPEOPERATION SET TPT_FIELDPRICE = :F WHERE TPT_ID = 1"), {{QStringLiteral("F"), c.fieldPrice}});
        newInvoice(kSale, kAna, kCash);
        ItemDriveSaleEntry entry(*dm);
        ASSERT_TRUE(done(enter(entry, c.product)));
        EXPECT_EQ(text("VALUETABLE"), QString::fromLatin1(c.table));
        // A product without price rows is still accepted at entry, with a price of zero. It is the
        // post that refuses a missing unit value.
        EXPECT_EQ(amount("IDS_VALUEUNIT"), money(c.table));
        entry.Cancel();
    }

    // Ana bought rice for 24.00 before: with "Prática último preço" that is the price.
    exec(QStringLiteral("UPDATE TYPEOPERATION SET TPT_FIELDPRICE = 3 WHERE TPT_ID = 1"));
    // 24 differs from each of the table prices above, so the source of the price cannot be
    // mistaken.
    exec(QStringLiteral("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, IDS_QUANTIDY, IDS_VALUEUNIT) VALUES (50, 1, 1, 1, 24)"));
    newInvoice(kSale, kAna, kCash);
    ItemDriveSaleEntry entry(*dm);
    // Set before the product is entered, because the unit price is filled in at that moment.
    entry.SetPracticeLastPrice(true);
    ASSERT_TRUE(done(enter(entry, kRice)));
    EXPECT_EQ(amount("IDS_VALUEUNIT"), money("24"));
    // A typed price survives the post's reload.
    item("IDS_VALUEUNIT")->setAsMoney(money("23.50"));
    item("IDS_QUANTIDY")->setAsMoney(money("1"));
    ASSERT_TRUE(done(entry.PostItem()));
    EXPECT_EQ(amount("IDS_VALUEUNIT"), money("23.50"));
    // The mark for the last price stays S although the price was typed over afterwards.
    EXPECT_EQ(text("IDS_REPLASTPRICE"), QStringLiteral("S"));
}

// Each case adds one item that breaks a rule and expects the refusal to name the field and give
// the message. Where two rules are broken at once, the message shows which is checked first.
TEST_F(ItemEntryTest, ThePostRefusesInItsOrder)
{
    struct Case {
        const char* name;
        int product;
        const char* quantity;
        const char* unit;     // empty: the table price
        const char* discount;
        // Empty where the case runs with the shop's own settings.
        const char* parameter; // a system parameter set to "1" first
        const char* field;
        const char* message;
    };
    // The second case breaks two rules, a 15 % discount and 11 units against a smaller stock, and
    // must report the discount. Zero and negative quantities share one message.
    const Case cases[] = {
        {"a discount above what the product allows", kRice, "1", "", "15", "", "IDS_VALUEDISCOUNT",
         "Desconto maior que o desconto permitido!"},
        {"the discount is checked before the stock", kRice, "11", "", "15", "", "IDS_VALUEDISCOUNT",
         "Desconto maior que o desconto permitido!"},
        {"the gross profit the shop asks for", kRice, "1", "", "0", "PISCOFINSLUCROBRUTO", "IDS_VALUELUCRO",
         "O Campo Lucro Bruto deve ser preenchido!"},
        {"more than the stock holds", kRice, "11", "", "0", "", "IDS_QUANTIDY",
         "Quantidade do Produto maior que o existente no Estoque !"},
        {"goods without NCM", kNoNcm, "1", "", "0", "", "PRD_ID", "O NCM do produto não pode ser vazio!"},
        {"no quantity", kRice, "0", "", "0", "", "IDS_QUANTIDY", "O campo quantidade deve ser preenchido!"},
        {"a quantity below nothing", kBeans, "-2", "", "0", "", "IDS_QUANTIDY", "O campo quantidade deve ser preenchido!"},
        {"no unit value", kRice, "1", "0", "0", "", "IDS_VALUEUNIT", "O campo valor unitário deve ser preenchido!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest prepares the fixture once for the whole test, so each case rebuilds the shop
        // itself. Otherwise a parameter set for one case, such as the gross profit one, would
        // still apply to those after it. The calls stay paired: the framework's SetUp is closed
        // here, and its TearDown closes the last one.
        TearDown();
        SetUp();
        if (*c.parameter)
            setParameter(QString::fromLatin1(c.parameter), QStringLiteral("1"));
        newInvoice(kSale, kAna, kCash);
        const Outcome r = addItem(c.product, c.quantity, c.unit, c.discount);
        EXPECT_TRUE(r.refused()) << r.text().toStdString();
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        // The messages contain accented letters and are read as UTF-8; the field names are plain
        // ASCII.
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // A refused item must leave no row behind in the invoice.
        EXPECT_TRUE(dm->cdsItemDriveSale->IsEmpty());
    }
}

// Two ways past a refusal of the test above: a shop parameter turns short stock into a question,
// and import mode lets a discount over the limit through.
TEST_F(ItemEntryTest, ShortStockAsksWhenTheShopAllowsItAndImportsAcceptTheirDiscounts)
{
    setParameter(QStringLiteral("NOTCHECKSTOCK"), QStringLiteral("1"));
    newInvoice(kSale, kAna, kCash);
    ItemDriveSaleEntry entry(*dm);
    ASSERT_TRUE(done(enter(entry, kRice)));
    item("IDS_QUANTIDY")->setAsMoney(money("11"));
    // Without confirmations the post stops at the question and the item stays in the row as
    // entered, so the same row can be posted again below.
    const Outcome asked = entry.PostItem();
    ASSERT_TRUE(asked.asks());
    EXPECT_EQ(asked.message, ItemDriveSaleEntry::NegativeStockQuestion());
    EXPECT_EQ(asked.field, QStringLiteral("IDS_QUANTIDY"));
    Confirmations yes;
    // A confirmation is matched by the text of its question, so both sides take it from the same
    // function.
    yes.add(ItemDriveSaleEntry::NegativeStockQuestion());
    ASSERT_TRUE(done(entry.PostItem(yes)));

    ASSERT_TRUE(done(enter(entry, kRice)));
    item("IDS_QUANTIDY")->setAsMoney(money("1"));
    item("IDS_VALUEDISCOUNT")->setAsMoney(money("15"));
    // Switched on after the product was entered and just before the post, which is where the
    // discount limit is checked.
    entry.SetImportMode(true);
    ASSERT_TRUE(done(entry.PostItem()));
    // 25.90 x 0.85 is 22.015: the total keeps its third decimal and is not rounded to cents.
    EXPECT_EQ(amount("IDS_VALUETOT"), money("22.015")); // 25.90 less 15 %
}

// A service brings a second row of the same product with zero values. The item is first entered as
// goods and then changed, to show that the goods' taxes are cleared.
TEST_F(ItemEntryTest, AServiceGoesWithOneZeroValuedCompanionAndNoGoodsTaxes)
{
    newInvoice(kSale, kAna, kCash);
    ItemDriveSaleEntry entry(*dm);
    // The row had goods first: nothing of their taxes stays on the service.
    ASSERT_TRUE(done(enter(entry, kRice)));
    item("IDS_QUANTIDY")->setAsMoney(money("2"));
    ASSERT_TRUE(done(entry.LoadItemFiscalData()));
    // Makes sure there is an ICMS value to clear; without it the zero checks further down would
    // prove nothing.
    ASSERT_FALSE(amount("IDS_VALUEICMS").isZero());
    // Called on the same row before its product is replaced, with no new row appended in between.
    entry.ProductFieldEntered();
    item("PRD_ID")->setAsInteger(kService);
    ASSERT_TRUE(done(entry.ProductEntered()));
    item("IDS_QUANTIDY")->setAsMoney(money("2"));
    item("IDS_VALUEDISCOUNT")->setAsMoney(money("5"));
    ASSERT_TRUE(done(entry.PostItem()));
    EXPECT_EQ(text("IDS_SERVICE"), QStringLiteral("S"));
    EXPECT_EQ(amount("IDS_BCISS"), money("190"));   // 200.00 less 5 %
    // 5 % of the base of 190, which is already reduced by the discount.
    EXPECT_EQ(amount("IDS_VALUEISS"), money("9.50"));
    for (const char* tax : {"IDS_BCICMS", "IDS_VALUEICMS", "IDS_VALUEIPI", "IDS_VALUEPIS", "IDS_VALUECOFINS", "IDS_ICMSST"})
        EXPECT_TRUE(amount(tax).isZero()) << tax;

    ClientDataSet* items = dm->cdsItemDriveSale;
    // One post has produced two rows: the service and its companion.
    ASSERT_EQ(items->RecordCount(), 2);
    // The companion comes after the service, and item() reads the current row, so the move has to
    // come before the checks.
    items->Last();
    EXPECT_EQ(item("PRD_ID")->asInteger(), kService);
    EXPECT_EQ(text("IDS_SERVICE"), QStringLiteral("N"));
    for (const char* zero : {"IDS_QUANTIDY", "IDS_VALUEUNIT", "IDS_VALUETOT", "IDS_VALUEISS", "IDS_PSOLIQUIDO"})
        EXPECT_TRUE(amount(zero).isZero()) << zero;

    // A second item of the same service adds no second companion.
    ASSERT_TRUE(done(addItem(kService, "1")));
    // The two rows from before plus the new item: the companion already there serves both.
    EXPECT_EQ(items->RecordCount(), 3);
}

// A bar code fills in the product of the current row; a text that matches no product is refused,
// whatever characters it contains.
TEST_F(ItemEntryTest, ABarCodeFindsItsProductAndATypedTextIsOnlyAValue)
{
    newInvoice(kSale, kAna, kCash);
    ItemDriveSaleEntry entry(*dm);
    // Only one row is appended, so the second code is entered over the product found by the first.
    dm->AppendItemRow();
    ASSERT_TRUE(done(entry.BarcodeEntered(QStringLiteral("7891000200209"))));
    EXPECT_EQ(item("PRD_ID")->asInteger(), kBeans);
    const Outcome unknown = entry.BarcodeEntered(QStringLiteral("1' OR '1'='1"));
    EXPECT_TRUE(unknown.refused());
    // The beans found before must not stay in the row after a code that finds nothing, or the
    // wrong product could be posted.
    EXPECT_EQ(item("PRD_ID")->asInteger(), 0);
}

} // namespace
