// Entering, saving, editing and cancelling orders on a real embedded database:
// what the save writes, what it refuses, and the faults it must not repeat.

#include "sales/tests/SalesFixture.h"

#include "core/base/testsupport/AnsweredRun.h"
#include "core/lookups/ReadShapes.h"
#include "core/sql/Sequences.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "sales/OrderCommands.h"
#include "sales/OrderKeyFields.h"

using namespace salestest;

namespace {

// Enters orders through the fixture the way the form does, saves them, then reads the tables back
// with SQL to see what was stored. The usual path is newOrder, addItem and post; a saved order is
// reopened with reload before it is edited, deleted or sent again. The helpers answer with
// outcomes, so the tests tell a refusal, a question and a database failure apart and check the
// text and field of each. Tests that loop over cases either rebuild the fixture or undo their
// changes, because the database, the data module and the form state are shared within a test.
QVariantMap byOrder(int id)
{
    return {{QStringLiteral("ID"), id}};
}

class OrderPostingTest : public SalesFixture {};

TEST_F(OrderPostingTest, savesTheWholeTree)
{
    // This operation type moves both finance and stock, so a single save has to write the header,
    // the items, the receivables and the stock movements.
    newOrder(kOrderType, kAna, kBillet2);
    ASSERT_TRUE(done(addItem(kRice, "2")));
    ASSERT_TRUE(done(addItem(kBeans, "3", "1.50")));
    ASSERT_TRUE(done(post()));
    const int id = orderId();
    ASSERT_NE(id, 99999);
    ASSERT_GT(id, 0);

    // 2 x 25.90 + (3 x 8.50 - 1.50) = 51.80 + 24.00
    const DbResult o = db.query(QStringLiteral("SELECT ODS_NUMBER, ODS_EXPORTED, ODS_QUANTIDY, ODS_VALUETOTUNIT, "
                                               "ODS_VALUEDISCOUNT, ODS_VALUETOTGERAL, ODS_STATUS FROM ORDERSALE WHERE ODS_ID = :ID"),
                                byOrder(id));
    ASSERT_EQ(o.rowCount(), 1);
    EXPECT_EQ(o.value(0, 0).toInt(), id);
    EXPECT_EQ(o.value(0, 1).toString(), QStringLiteral("N"));
    EXPECT_EQ(money(o.value(0, 2)), money("5"));
    // ODS_VALUETOTUNIT holds the gross, 51.80 + 25.50 = 77.30; the item discount of 1.50 is kept
    // apart and brings the total to 75.80.
    EXPECT_EQ(money(o.value(0, 3)), money("77.30"));
    EXPECT_EQ(money(o.value(0, 4)), money("1.50"));
    EXPECT_EQ(money(o.value(0, 5)), money("75.80"));
    EXPECT_EQ(o.value(0, 6).toString(), QStringLiteral("O"));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMORDERSALE WHERE ODS_ID = :ID"), byOrder(id)), 2);
    const DbResult acr = db.query(QStringLiteral("SELECT ACR_VALUE, ACR_NUMBERPARC, ACR_DATEVENCTO, ACR_STATUS, ACR_GROUPED, "
                                                 "ACR_ID, ACR_DATEPAYMENT FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID ORDER BY ACR_ID"),
                                  byOrder(id));
    ASSERT_EQ(acr.rowCount(), 2);
    // The sum is checked rather than the two values, since what matters here is that the
    // instalments add up to the order total.
    EXPECT_EQ(money(acr.value(0, 0)) + money(acr.value(1, 0)), money("75.80"));
    EXPECT_EQ(acr.value(1, 1).toString(), QStringLiteral("2/2"));
    // With this payment the first instalment is not due on the day of sale: the two fall 30 and 60
    // days later.
    EXPECT_EQ(acr.value(0, 2).toDate(), QDate::currentDate().addDays(30));
    EXPECT_EQ(acr.value(1, 2).toDate(), QDate::currentDate().addDays(60));
    EXPECT_EQ(acr.value(0, 3).toString(), QStringLiteral("O"));
    // The first receivable is its own group: ACR_GROUPED repeats its ACR_ID.
    EXPECT_EQ(acr.value(0, 4), acr.value(0, 5));
    EXPECT_TRUE(acr.value(0, 6).isNull());

    const DbResult stock = db.query(QStringLiteral("SELECT PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID FROM PRODUCTXSTOCK "
                                                   "WHERE ODS_ID = :ID ORDER BY PRD_ID"),
                                    byOrder(id));
    ASSERT_EQ(stock.rowCount(), 2);
    // A sale is stored as negative quantities, so summing PRS_QTDE gives the stock left. Ordering
    // by product puts rice in row 0 and beans in row 1.
    EXPECT_EQ(money(stock.value(0, 1)), money("-2"));
    EXPECT_EQ(money(stock.value(1, 1)), money("-3"));
    EXPECT_EQ(stock.value(0, 2).toString(), QStringLiteral("D"));
    EXPECT_EQ(stock.value(0, 3).toString(), QStringLiteral("A"));
}

// The expected values and fees run in parallel, an entry per instalment; the size of values is
// also the expected number of rows.
struct PaymentCase {
    const char* name;
    int payment;
    std::vector<const char*> values;
    std::vector<const char*> fees;
    bool paidAtOnce;
};

// SalesFixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReceivablesTest : public SalesFixture, public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(ReceivablesTest, followThePayment)
{
    const PaymentCase& c = GetParam();
    // The service type writes finance but no stock, and a single service costs 100.00, which keeps
    // the expected figures round.
    newOrder(kServiceType, kAna, c.payment);
    ASSERT_TRUE(done(addItem(kService, "1")));
    ASSERT_TRUE(done(post()));
    const DbResult acr = db.query(QStringLiteral("SELECT ACR_VALUE, ACR_VALUEDISCOUNT, ACR_DATEPAYMENT, ACR_VALUEDOWNLOADED, "
                                                 "ACR_DATEREDUCTION, ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID ORDER BY ACR_ID"),
                                  byOrder(orderId()));
    ASSERT_EQ(acr.rowCount(), int(c.values.size()));
    for (int i = 0; i < acr.rowCount(); ++i) {
        EXPECT_EQ(money(acr.value(i, 0)), money(c.values[size_t(i)])) << i;
        // The card fee is stored as the receivable's discount: 3 % of 100.00 gives 3.00, while
        // ACR_VALUE stays at the full amount.
        EXPECT_EQ(money(acr.value(i, 1)), money(c.fees[size_t(i)])) << i;
        EXPECT_EQ(acr.value(i, 5).toString(), QStringLiteral("O"));
    }
    if (c.paidAtOnce) {
        // A receivable paid at once carries today's date as both payment and reduction date, and
        // what was received is the value less its fee. Its status still reads 'O', as checked in
        // the loop above.
        EXPECT_EQ(acr.value(0, 2).toDate(), QDate::currentDate());
        EXPECT_EQ(money(acr.value(0, 3)), money(c.values[0]) - money(c.fees[0]));
        EXPECT_EQ(acr.value(0, 4), acr.value(0, 2));
    } else {
        EXPECT_TRUE(acr.value(0, 2).isNull());
    }
}

// The three-instalment row adds 2 % interest to 100.00 before splitting: 102.00 / 3 = 34.00.
INSTANTIATE_TEST_SUITE_P(Payments, ReceivablesTest,
    ::testing::Values(
        PaymentCase{"cashDueTodayIsPaidAtOnce", kCash, {"100"}, {"0"}, true},
        PaymentCase{"cardFeeOnTheInstalment", kCard, {"100"}, {"3"}, false},
        PaymentCase{"threeInstalmentsWithInterestAddUp", kCredit3, {"34", "34", "34"}, {"0", "0", "0"}, false},
        PaymentCase{"twoInstalments", kBillet2, {"50", "50"}, {"0", "0"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrderPostingTest, resavingRebuildsReceivablesAndStock)
{
    newOrder(kOrderType, kAna, kBillet2);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    ASSERT_TRUE(done(addItem(kBeans, "2")));
    ASSERT_TRUE(done(post()));
    const int id = orderId();
    reload(id);
    // beginEdit takes the stored total of the order into the form state, so it runs after the
    // reload and before the header goes into edit.
    form.beginEdit(*dm);
    dm->cdsOrderSale->Edit();
    // Delete removes the row under the cursor, so the beans line has to be located first.
    dm->cdsItemOrderSale->Locate(QStringLiteral("PRD_ID"), kBeans);
    dm->cdsItemOrderSale->Delete();
    ASSERT_TRUE(done(post()));

    // Rows of the first save must be replaced, not added to. Left in place they would show here as
    // a beans movement for a line that is gone, or as four receivables instead of two.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODS_ID = :ID"), byOrder(id)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODS_ID = :ID AND PRD_ID = 2"), byOrder(id)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID"), byOrder(id)), 2);
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID"), byOrder(id))),
              money("25.90"));
}

// A rounded percentage rarely gives back the exact fixed amount, so the difference has to be put
// on an item.
TEST_F(OrderPostingTest, fixedDiscountAddsUpExactly)
{
    // 1.00 over three items of 25.90 is 1.29 % each: 0.33 three times, so the last
    // item takes the missing centavo.
    newOrder(kOrderType, kAna, kCash);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(done(addItem(kRice, "1")));
    ASSERT_TRUE(done(post("1", true)));
    const int id = orderId();
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))), money("1"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("76.70"));
    // The items must sum to the header total, 77.70 - 1.00 = 76.70. Without the correction they
    // would sum to 76.71, as 3 x 0.33 takes off just 0.99.
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(IOS_VALUETOT) FROM ITEMORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("76.70"));
}

TEST_F(OrderPostingTest, fixedDiscountGivesEveryItemItsPercent)
{
    newOrder(kOrderType, kAna, kCash);
    ASSERT_TRUE(done(addItem(kService, "2")));
    // 10.00 on 2 x 100.00 is 5 %, which turns the line into 190.00.
    ASSERT_TRUE(done(post("10", true)));
    ClientDataSet* items = dm->cdsItemOrderSale;
    items->First();
    // Read from the dataset still open after the save, not from the database: the item carries the
    // percentage and its kind 'P', not the amount that was typed.
    EXPECT_EQ(FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUEDISCOUNT"))), money("5"));
    EXPECT_EQ(FieldText(items->FieldByName(QStringLiteral("PRD_TYPEDISCOUNT"))), QStringLiteral("P"));
    EXPECT_EQ(FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUETOT"))), money("190"));
}

// Regression: a spread gave every item a percentage, but saving the item again took
// its product's kind back, so a product discounted by amount ('F') was charged the
// percentage as reais (beans then rice, "Percentual" 3: 3.00 off instead of 1.03); and
// an order read back and edited changed its totals the same way. Each item keeps the
// kind its discount was given in.
TEST_F(OrderPostingTest, aSpreadDiscountKeepsItsKindWithTheItemsThroughReloadsAndEdits)
{
    newOrder(kOrderType, kAna, kCash);
    ASSERT_TRUE(done(addItem(kBeans, "1")));
    ASSERT_TRUE(done(addItem(kRice, "1")));
    ASSERT_TRUE(done(post("3", false)));
    const int id = orderId();
    // Renders the stored lines as text, one string per item sorted by product, so that the state
    // after editing can be compared with the first save in one step. The kind is trimmed because a
    // fixed-width column may come back padded.
    const auto stored = [this, id] {
        QStringList rows;
        const DbResult r = db.query(QStringLiteral("SELECT PRD_ID, IOS_TYPEDISCOUNT, IOS_VALUEDISCOUNT, IOS_VALUETOT "
                                                   "FROM ITEMORDERSALE WHERE ODS_ID = :ID ORDER BY PRD_ID"),
                                    byOrder(id));
        for (int row = 0; row < r.rowCount(); ++row)
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(r.value(row, 0).toInt())
                        .arg(r.value(row, 1).toString().trimmed(), money(r.value(row, 2)).toPlain(2),
                             money(r.value(row, 3)).toPlain(2));
        return rows;
    };
    // 3 % of 34.40 is 1.03: 0.26 off the beans, 0.78 off the rice less the centavo
    // the rounding gave too much.
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("1.03"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("33.37"));
    const QStringList saved = stored();
    // Both kinds differ from the products' own. Beans keep 'P' with 3 %: 8.50 - 0.26 = 8.24. Rice,
    // entered last, absorbs the rounding and is stored as an 'F' amount: 25.90 - 0.77 = 25.13,
    // which 3 % could not express, as it gives 25.12. Together they make 33.37.
    EXPECT_EQ(saved, (QStringList{"1 F 0.77 25.13", "2 P 3.00 8.24"}));

    // Read back, each item shows what it was saved with; saving an item and the order
    // again changes nothing.
    reload(id);
    form.beginEdit(*dm);
    dm->cdsOrderSale->Edit();
    ClientDataSet* items = dm->cdsItemOrderSale;
    // VALUETOTITEM is worked out from the discount and its kind, IOS_VALUETOT is what was stored.
    // They agree only if the kind came back with the item: 3 read as an amount would make the
    // beans 5.50 instead of 8.24.
    for (items->First(); !items->Eof(); items->Next())
        EXPECT_EQ(FieldMoney(items->FieldByName(QStringLiteral("VALUETOTITEM"))),
                  FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUETOT"))))
            << items->FieldByName(QStringLiteral("PRD_ID"))->asInteger();
    for (items->First(); !items->Eof(); items->Next()) {
        items->Edit();
        // A new entry is built for each row and told the quantity on show before saving, the way a
        // reopened item dialog would start.
        OrderItemEntry entry(*dm);
        entry.SetShownQuantity(FieldMoney(items->FieldByName(QStringLiteral("IOS_QUANTIDY"))));
        ASSERT_TRUE(done(entry.SaveItem()));
    }
    ASSERT_TRUE(done(post()));
    // The spread must not run a second time over items that already carry it, so lines and total
    // have to match the first save exactly.
    EXPECT_EQ(stored(), saved);
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("33.37"));
}

// Regression: a fixed discount with other expenses spread a smaller percentage over
// the items and put all the rest on the last one, far beyond what its product allows.
TEST_F(OrderPostingTest, aFixedDiscountIsSpreadWithinEachProductsLimitOrRefused)
{
    // Keys an order of 100.00 of service and 25.90 of rice with 100.00 of other expenses. The
    // expenses belong to the order total but not to the base of the discount.
    const auto keyed = [this] {
        newOrder(kOrderType, kAna, kCash);
        dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUEDESP"))->setAsMoney(money("100"));
        EXPECT_TRUE(done(addItem(kService, "1")));
        EXPECT_TRUE(done(addItem(kRice, "1")));
    };
    keyed();
    // 12.00 on the products' 125.90 is about 9.53 %, below the 10 % both allow. Measured against
    // 225.90 with the expenses it would be about 5.31 %, leaving a large rest for the last item.
    ASSERT_TRUE(done(post("12", true)));
    const int id = orderId();
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("12"));
    // 125.90 of products + 100.00 of expenses - 12.00 = 213.90.
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("213.90"));
    // The first column is the discount a line really got, its gross less its stored total; the
    // second is the most its product's percentage allows. Comparing amounts catches a rest that
    // was put on one line without showing in its percentage.
    const DbResult r = db.query(QStringLiteral("SELECT IOS.IOS_QUANTIDY * IOS.IOS_VALUEUNIT - IOS.IOS_VALUETOT, "
                                               "IOS.IOS_QUANTIDY * IOS.IOS_VALUEUNIT * PRD.PRD_VALUEDISCOUNT / 100 "
                                               "FROM ITEMORDERSALE IOS JOIN PRODUCT PRD ON PRD.PRD_ID = IOS.PRD_ID "
                                               "WHERE IOS.ODS_ID = :ID"),
                                byOrder(id));
    ASSERT_EQ(r.rowCount(), 2);
    for (int row = 0; row < r.rowCount(); ++row)
        EXPECT_LE(money(r.value(row, 0)), money(r.value(row, 1))) << "item " << row << " beyond its limit";

    // Starts again from a fresh database and data module, so the count at the end sees just the
    // refused order. Dataset pointers taken before this point would be stale.
    TearDown();
    SetUp();
    keyed();
    const Outcome refused = post("15", true);
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.field, kDiscountField);
    // 15.00 on 125.90 is 11.91 %, above the limit of both products. The message names the service,
    // which was entered first.
    EXPECT_EQ(refused.message, QStringLiteral("[ Desconto maior que o permitido: 10,00 - Descto Praticado: 11,91 ]\n"
                                              "[ Codigo: 3 - EAN: - INSTALACAO ]"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
}

TEST_F(OrderPostingTest, spreadAboveAProductsLimitStopsAtIt)
{
    newOrder(kOrderType, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    ASSERT_TRUE(done(addItem(kBeans, "1")));
    // 8 % is within the rice's 10 but above the beans' 5. The beans' own kind is 'F', yet a spread
    // is given in percent, so their limit is compared as a percentage here. One product over its
    // limit refuses the whole order.
    const Outcome r = post("8", false);
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.field, kDiscountField);
    EXPECT_EQ(r.message, QStringLiteral("[ Desconto maior que o permitido: 5,00 - Descto Praticado: 8,00 ]\n"
                                        "[ Codigo: 2 - EAN: - FEIJAO CARIOCA 1KG ]"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
}

TEST_F(OrderPostingTest, surchargeIsNotCompoundedBySaves)
{
    // Regression: every save of the item or of the order added the surcharge again.
    newOrder(kOrderType, kAna, kCash);
    // The surcharge goes into the unit price itself, 100.00 + 10 % = 110.00, so a later save has
    // to take it off before adding it again.
    ASSERT_TRUE(done(addItem(kService, "1", "0", "10")));
    ClientDataSet* items = dm->cdsItemOrderSale;
    EXPECT_EQ(FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUEUNIT"))), money("110"));
    // Saves the same item a second time without changing it; adding the surcharge to the stored
    // price would give 121.00.
    items->Edit();
    OrderItemEntry entry(*dm);
    entry.SetShownQuantity(money("1"));
    ASSERT_TRUE(done(entry.SaveItem()));
    EXPECT_EQ(FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUEUNIT"))), money("110"));
    // The 1 % discount makes the order's save work through the items as well, and the unit price
    // must come out of that unchanged.
    ASSERT_TRUE(done(post("1", false)));
    const int id = orderId();
    EXPECT_EQ(money(value(QStringLiteral("SELECT IOS_VALUEUNIT FROM ITEMORDERSALE WHERE ODS_ID = :ID"), byOrder(id))),
              money("110"));

    // Reopened from the database, the stored price still knows its base.
    reload(id);
    dm->cdsOrderSale->Edit();
    items->First();
    items->Edit();
    OrderItemEntry again(*dm);
    again.SetShownQuantity(money("1"));
    ASSERT_TRUE(done(again.SaveItem()));
    EXPECT_EQ(FieldMoney(items->FieldByName(QStringLiteral("IOS_VALUEUNIT"))), money("110"));
}

class RefusalTest : public SalesFixture {};

TEST_F(RefusalTest, badInputIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        // Holds a step rather than a result, because each case has to run after the fixture has
        // been rebuilt inside the loop.
        std::function<Outcome()> run; // the step that must refuse
        const char* message;
        const char* field;
    };
    const auto itemRefused = [this](int product, const char* qty, const char* discount) {
        newOrder(kOrderType);
        return addItem(product, qty, discount);
    };
    // post answers with an OutcomeWith carrying the posted order; turning it into a plain Outcome
    // lets item and order refusals share a table.
    const auto postRefused = [this] { return Outcome(post()); };
    // A null message marks the case whose text contains today's date; the loop builds that one.
    // The field tells the form where to put the focus and is empty when no single field is to
    // blame.
    const Case cases[] = {
        {"zeroQuantity", [&] { return itemRefused(kRice, "0", "0"); }, "O campo quantidade deve ser preenchido!", "IOS_QUANTIDY"},
        {"negativeQuantity", [&] { return itemRefused(kRice, "-1", "0"); }, "O campo quantidade deve ser preenchido!",
         "IOS_QUANTIDY"},
        {"productWithoutFiscalFigure", [&] { return itemRefused(kNoFigure, "1", "0"); },
         "Produto não configurado para essa Figura Fiscal", "PRD_ID"},
        {"unknownProduct", [&] { return itemRefused(999, "1", "0"); }, "Produto não configurado para essa Figura Fiscal", "PRD_ID"},
        {"discountAboveTheLimit", [&] { return itemRefused(kRice, "1", "11"); }, "Desconto maior que o desconto permitido!",
         "IOS_VALUEDISCOUNT"},
        {"moreThanTheStock", [&] { return itemRefused(kRice, "11", "0"); },
         "Quantidade do Produto maior que o existente no Estoque !", "IOS_QUANTIDY"},
        {"priceBeyondTheColumn",
         [&] {
             // Does by hand what addItem does, because the price has to be changed between looking
             // up the product and saving the item.
             newOrder(kQuoteType);
             dm->cdsItemOrderSale->Append();
             dm->cdsItemOrderSale->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(kService);
             OrderItemEntry entry(*dm);
             // If the product itself is refused, that outcome is returned, and the message check
             // in the loop shows that the case failed too early.
             if (const Outcome entered = entry.ProductEntered(); !entered.ok())
                 return entered;
             dm->SetItemPrice(money("99999999999"), false);
             return entry.SaveItem();
         },
         "O campo valor unitário deve ser preenchido!", "IOS_VALUEUNIT"},
        {"dueDateInAClosedCashDay",
         [&] {
             // Closes today's cash. The cash payment below falls due today, so its due date lands
             // in the closed day.
             exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, CLC_TYPE) VALUES (1, :D, 10, 'F')"),
                  {{QStringLiteral("D"), QDate::currentDate()}});
             newOrder(kOrderType, kAna, kCash);
             // The result of addItem is ignored here and in the cases below: had the item been
             // refused, post would answer that the order has no items and the message would not
             // match.
             addItem(kRice, "1");
             return postRefused();
         },
         nullptr, "ODS_ONEVENCTO"},
        {"finalConsumerOnCredit",
         [&] {
             // The final consumer is a placeholder customer, so instalments cannot be charged to
             // it; with this payment the sale is on credit.
             newOrder(kOrderType, kFinalConsumer, kBillet2);
             addItem(kRice, "1");
             return postRefused();
         },
         "Venda a prazo, informe um cliente válido!", "PEO_ID"},
        {"noItems",
         [&] {
             newOrder(kOrderType);
             return postRefused();
         },
         "Pedido sem Items de Venda!", ""},
        {"pointOfSaleOrderWithoutEcfPayment",
         [&] {
             // This order type goes through the point of sale, and the payment chosen has no code
             // there.
             newOrder(kEcfType, kAna, kNoEcfCode);
             addItem(kRice, "1");
             return postRefused();
         },
         "Forma de Pagamento inexistente no Emissor Fiscal!", "PAY_ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own database. Otherwise the closed cash day of one case would also
        // affect the orders that follow it.
        TearDown();
        SetUp();
        const Outcome r = c.run();
        EXPECT_TRUE(r.refused()) << r.text().toStdString();
        const QString expected = c.message ? QString::fromUtf8(c.message)
                                           : QStringLiteral("Caixa do dia [ ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) +
                                                 QStringLiteral(" ] já fechado!");
        EXPECT_EQ(r.message, expected);
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE")), 0);
        // Opening stock sits in the same table without an order id, so just the rows tied to an
        // order are counted.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODS_ID IS NOT NULL")), 0);
    }
}

// A company that exists but has no document model is refused naming what to fill
// in; one that does not exist is refused as before.
TEST_F(RefusalTest, aCompanyWithoutDocumentModelIsRefusedNamingTheSetting)
{
    struct Case {
        const char* name;
        int company;
        const char* reason;
    } cases[] = {
        {"company without a document model", kCompany, "A empresa 1 não tem modelo de documento fiscal: informe o "
                                                       "\"Modelo Docto Fiscal\" nos Parâmetros do cadastro da empresa."},
        {"unknown company", 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newOrder(kOrderType);
        addItem(kRice, "1");
        // The model is removed after the order is opened and the item entered, so it is the save
        // that meets the incomplete company. In the second case the key is then changed to a
        // company that does not exist.
        exec(QStringLiteral("UPDATE COMPANY SET TNF_ID = NULL WHERE COP_ID = 1"));
        dm->cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->setAsInteger(c.company);
        const Outcome r = post();
        EXPECT_TRUE(r.refused()) << r.text().toStdString();
        EXPECT_EQ(r.message, QStringLiteral("O campo Empresa é inválido!"));
        // The general message is the same in both cases; the reason tells them apart. It names the
        // setting for company 1 and stays empty for the unknown company 9.
        EXPECT_EQ(r.reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(r.field, QStringLiteral("COP_ID"));
        // This loop does not rebuild the fixture, so the refused order is dropped and the document
        // model put back before the next case.
        dm->cdsOrderSale->Cancel();
        exec(QStringLiteral("UPDATE COMPANY SET TNF_ID = 1 WHERE COP_ID = 1"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
}

// Regression: each line was held against the whole stock, so a product on several
// lines sold more than there was; the lines of a product are held together, and what
// the order already took counts as its own when it is saved again.
TEST_F(OrderPostingTest, theLinesOfOneProductAreHeldTogetherAgainstItsStock)
{
    newOrder(kOrderType, kAna, kCash);
    // The limit is inclusive over the lines together: 6 + 5 = 11 is refused by the dialog, 6 + 4 =
    // 10 is accepted. The refused line leaves nothing behind that counts against the next one.
    ASSERT_TRUE(done(addItem(kRice, "6")));
    const Outcome dialog = addItem(kRice, "5"); // the stock holds 10
    EXPECT_TRUE(dialog.refused());
    EXPECT_EQ(dialog.message, QStringLiteral("Quantidade do Produto maior que o existente no Estoque !"));
    ASSERT_TRUE(done(addItem(kRice, "4")));

    // A line changed past the dialog is met by the save.
    ClientDataSet* items = dm->cdsItemOrderSale;
    // Changing the dataset directly goes round OrderItemEntry and its stock check. The lines then
    // hold 6 + 5 = 11, and the order's save has to find it by itself.
    items->Last();
    items->Edit();
    items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("5"));
    items->Post();
    const Outcome refused = post();
    EXPECT_TRUE(refused.refused());
    // The fault lies in the lines as a whole, so the outcome points to the item list, and the
    // message names the product instead.
    EXPECT_EQ(refused.field, kItemsField);
    EXPECT_EQ(refused.message, QStringLiteral("Quantidade do Produto [ ARROZ TIPO 1 5KG ] é maior que o existente no Estoque !"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
    items->Last();
    items->Edit();
    items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("4"));
    items->Post();
    ASSERT_TRUE(done(post()));
    const int id = orderId();

    // Saved again with all ten: its own debits are its to keep; an eleventh is not.
    reload(id);
    form.beginEdit(*dm);
    dm->cdsOrderSale->Edit();
    items->First();
    items->Edit();
    OrderItemEntry again(*dm);
    again.SetShownQuantity(money("6"));
    items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("6"));
    ASSERT_TRUE(done(again.SaveItem()));
    ASSERT_TRUE(done(post()));
    reload(id);
    dm->cdsOrderSale->Edit();
    items->First();
    items->Edit();
    OrderItemEntry more(*dm);
    more.SetShownQuantity(money("6"));
    // The first line goes from 6 to 7 while the other stays at 4: 11 against the 10 that are there
    // once the order's own debits are counted back.
    items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("7"));
    const Outcome eleventh = more.SaveItem();
    EXPECT_TRUE(eleventh.refused());
    EXPECT_EQ(eleventh.message, QStringLiteral("Quantidade do Produto maior que o existente no Estoque !"));
    items->Cancel();
    // Ten came in and ten went out, so the active movements sum to zero. Debits doubled by the
    // second save would leave -10.
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = 1 AND PRS_STATUS = 'A'"))),
              Money());
}

TEST_F(OrderPostingTest, failedKeyDrawAbortsTheSave)
{
    // Regression: a draw that failed stored the order under key 0.
    ASSERT_GT(NextSequence(db, QStringLiteral("ODS_ID")), 0);
    ASSERT_GT(NextSequence(db, QStringLiteral("IOS_ID")), 0);
    DbConnection other(ScratchDbParams(path));
    DbTransaction holder = other.begin();
    // Setting the value to itself changes nothing but holds the row's lock until the transaction
    // ends, so the save cannot draw an order key.
    holder.execute(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = SEQ_VALUE WHERE SEQ_NAME = 'ODS_ID'"));
    // Keeps the save from waiting for the lock, which this same thread releases only after post
    // has returned.
    db.setLockTimeout(1);
    newOrder(kOrderType, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    const Outcome r = post();
    // Releases the lock before the checks, so that nothing after this point can wait for it.
    holder.rollback();
    // A database fault is a failure, not a refusal: the user did nothing wrong. The message names
    // the sequence that could not be drawn.
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.message.contains(QStringLiteral("ODS_ID"))) << r.text().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMORDERSALE")), 0);
}

// Regression: a failure before the write (the discount spread, the header or stock
// checks) reached the day log only, and the window went on as if nothing happened.
TEST_F(OrderPostingTest, aFailureBeforeTheWriteIsReportedAndLogged)
{
    newOrder(kOrderType, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    // The connection is closed once the order has been entered, so that the fault arises in the
    // save. The 1 % discount gives the steps before the write something to do.
    db.close(); // the header's lookups fail from here on
    const Outcome r = post("1", false);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Erro ao executar a operação: "))) << r.text().toStdString();
    const QStringList logged = dayLog.lines().filter(QStringLiteral("Erro ao Executar btnPostClick: "));
    // The same failure must reach the caller and the day log, and the log exactly once.
    ASSERT_EQ(logged.size(), 1) << dayLog.lines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Erro ao Executar btnPostClick: ")));
}

TEST_F(OrderPostingTest, creditRowIsWrittenInTheOrdersTransaction)
{
    // A credit row the database refuses takes the whole order with it.
    setParameter(QStringLiteral("PRESALE"), QStringLiteral("1"));
    // 100.00 of credit covers the rice at 25.90, so the order passes the credit check and gets as
    // far as the write.
    exec(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (101, 1, 'A', 100)"));
    exec(QStringLiteral("CREATE EXCEPTION E_NO_CREDIT 'sem credito'"));
    // The trigger comes after the seeded credit row, which it would otherwise reject too. From
    // here on an insert into ORDEREXTRACT raises the exception, and that includes the row with
    // which the order uses up credit.
    exec(QStringLiteral("CREATE TRIGGER T_NO_CREDIT FOR ORDEREXTRACT BEFORE INSERT AS BEGIN EXCEPTION E_NO_CREDIT; END"));
    newOrder(kCreditType, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    const Outcome r = post();
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.message, QStringLiteral("Erro ao grava registro"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODS_ID IS NOT NULL")), 0);
    // The data module stays in edit with the order as it was entered, so the user can try again
    // without keying it a second time.
    EXPECT_TRUE(dm->Editing());
}

TEST_F(OrderPostingTest, merchandiseCreditLeavesCancelledCounterSalesOut)
{
    setParameter(QStringLiteral("PRESALE"), QStringLiteral("1"));
    // Counter sale 1 is cancelled and sale 2 is live; the credit rows below refer to them through
    // POS_ID.
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, UPS_ID, PEO_ID, POS_STATUS, POS_CANCEL, COP_ID) VALUES (1, 1, 1, 1, 'I', 'S', 1)"));
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, UPS_ID, PEO_ID, POS_STATUS, POS_CANCEL, COP_ID) VALUES (2, 1, 1, 1, 'A', 'N', 1)"));
    // 20.00 belongs to no counter sale and 10.00 to the live one, which makes the 30.00. The
    // 500.00 of the cancelled sale must not count, or the first attempt below would pass.
    exec(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (101, 1, 'A', 20)"));
    exec(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, POS_ID, PST_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (102, 1, 1, 1, 'A', 500)"));
    exec(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, POS_ID, PST_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (103, 1, 2, 1, 'A', 10)"));
    // 30.00 of credit: 25.90 fits, 51.80 does not.
    newOrder(kCreditType, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "2")));
    const Outcome refused = post();
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.message, QStringLiteral("Crédito do cliente menor que o valor da venda em andamento!\n"
                                              " Valor Crédito [ R$30,00 ]"));
    // The refusal leaves the order open, so the same order is corrected to one rice, 25.90, and
    // saved again.
    dm->cdsItemOrderSale->First();
    dm->cdsItemOrderSale->Edit();
    dm->cdsItemOrderSale->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("1"));
    dm->cdsItemOrderSale->Post();
    ASSERT_TRUE(done(post()));
    const DbResult use = db.query(QStringLiteral("SELECT ODX_VALUETOTGERAL, ODX_STATUS FROM ORDEREXTRACT WHERE ODS_ID = :ID"),
                                  byOrder(orderId()));
    ASSERT_EQ(use.rowCount(), 1);
    // Using credit adds a negative row and leaves the original ones untouched: 30.00 - 25.90
    // leaves 4.10.
    EXPECT_EQ(money(use.value(0, 0)), money("-25.90"));
    EXPECT_EQ(use.value(0, 1).toString(), QStringLiteral("A"));
}

TEST_F(OrderPostingTest, creditLimitIsNotWidenedByAnEarlierEdit)
{
    // Regression: "Novo" kept the total of the order edited before, which widened
    // the limit of the next one.
    newOrder(kServiceType, kAna, kCredit3);
    ASSERT_TRUE(done(addItem(kService, "4")));
    ASSERT_TRUE(done(post()));
    const int first = orderId();
    reload(first);
    form.beginEdit(*dm);
    // While an order is edited, its former total is kept so that it does not count against itself.
    EXPECT_EQ(form.previousTotal, money("400"));

    // A new order has no former total. The 300.00 asked for, on top of the first order's open
    // instalments, goes beyond 500.00; with 400.00 still remembered it would have passed.
    newOrder(kServiceType, kAna, kCredit3); // "Novo"
    form.beginNew();
    ASSERT_TRUE(done(addItem(kService, "3")));
    const Outcome r = post();
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.message, QStringLiteral("Valor de venda acima do limite disponivel para o cliente!"));
    // The one row is the first order; the refused one was not stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 1);
}

// Regression: the credit limit was checked after the order's keys were drawn, so a
// refusal cost the shop an order number; the instalments of a tiny total are refused
// there too, before a key is drawn.
TEST_F(OrderPostingTest, refusalsOfTheFinanceCostNoOrderNumber)
{
    // A product at 0.02 makes a total too small for three instalments: even with 2 % interest,
    // 0.0204 rounds to 0.02, one centavo short. It has no stock control, so the stock cannot be
    // what refuses it.
    exec(QStringLiteral("INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_PRICESALE, "
                        "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_SERVICE) "
                        "VALUES (20, 1, 1, 1, 'BALA', '20', 0.02, 'UN', 'P', 0, 'N', 'A', 'S')"));
    struct Case {
        const char* name;
        int product;
        const char* quantity;
        const char* message;
        const char* field;
    };
    const Case cases[] = {
        {"aboveTheCreditLimit", kService, "6", "Valor de venda acima do limite disponivel para o cliente!", ""},
        {"aCentavoShortOfThreeInstalments", 20, "1",
         "O valor R$0,02 não pode ser dividido em 3 parcelas: cada parcela deve ser de no mínimo R$0,01!", "PAY_ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Draws both sequences so that they have a value to compare before the snapshot is taken.
        ASSERT_GT(NextSequence(db, QStringLiteral("ODS_ID")), 0);
        ASSERT_GT(NextSequence(db, QStringLiteral("ACR_ID")), 0);
        // Puts both counters into one text, so a single comparison shows whether the refused save
        // drew an order key or a receivable key.
        const auto keys = [this] {
            return value(QStringLiteral("SELECT LIST(SEQ_NAME || '=' || SEQ_VALUE) FROM SEQUENCES "
                                        "WHERE SEQ_NAME IN ('ODS_ID', 'ACR_ID')"))
                .toString();
        };
        const QString before = keys();
        newOrder(kServiceType, kAna, kCredit3);
        // Six services make 600.00, above the limit of 500.00.
        ASSERT_TRUE(done(addItem(c.product, c.quantity)));
        const Outcome r = post();
        EXPECT_TRUE(r.refused()) << r.text().toStdString();
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(keys(), before);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
        // The refused order stays open for correction; it is cancelled here so that the next case
        // can start a new one.
        EXPECT_TRUE(dm->Editing());
        dm->cdsOrderSale->Cancel();
    }
}

TEST_F(OrderPostingTest, exchangeVoucherAboveTheProducts)
{
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, ODB_STATUS, ODB_NUMBER, "
                        "COP_ID, TPT_ID, ODB_VALUETOTGERAL) VALUES (7, 999999, 1, 1, CURRENT_DATE, CURRENT_DATE, 'O', '7', 1, 6, 150)"));
    newOrder(kQuoteType, kAna, kCash);
    // Sets the exchange key and runs its lookup, as leaving the field in the form would. The
    // exchange purchase is worth 150.00, the service entered below 100.00, so the order is worth
    // less than the voucher.
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(7);
    ASSERT_TRUE(done(LoadOrderKeyField(*dm, OrderKey::Exchange)));
    ASSERT_TRUE(done(addItem(kService, "1")));
    // The question comes before any key is drawn: a no costs the order no number.
    const QVariant nextKey = value(QStringLiteral("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'ODS_ID'"));
    const Outcome asked = post();
    ASSERT_TRUE(asked.asks());
    EXPECT_EQ(asked.message, QStringLiteral("O Valor da Venda é menor que o valor da troca, deseja continuar ?"));
    EXPECT_EQ(asked.field, QStringLiteral("ODB_ID"));
    EXPECT_EQ(value(QStringLiteral("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'ODS_ID'")), nextKey);
    // The yes is given by repeating the call with the question's own text. A different question
    // would not be covered by it.
    ASSERT_TRUE(done(post("0", false, QString(), YesTo({asked.message}))));
    // After the yes the order is stored at the voucher's 150.00, not at the 100.00 of its
    // products.
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(orderId()))),
              money("150"));
    // A quote saved without observations gets its validity.
    EXPECT_EQ(QString::fromUtf8(value(QStringLiteral("SELECT ODS_OBS FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(orderId())).toByteArray()),
              QStringLiteral(" ORÇAMENTO VÁLIDO POR 15 DIAS "));
}

// The company and customer keyed into a new order fill the same header columns that
// reopening the saved order reads: a key never leaves a column of the one it
// replaced behind (the complement and the birth date once did).
TEST_F(OrderPostingTest, keyedCompanyAndCustomerFillTheHeaderAReopenedOrderReads)
{
    // Gives the complement and the birth date values before the order is opened; if they were
    // empty, a lookup that skipped them would go unnoticed.
    exec(QStringLiteral("UPDATE COMPANY SET COP_COMPLETION = 'SALA 2' WHERE COP_ID = 1"));
    exec(QStringLiteral("UPDATE PEOPLE SET PEO_DATENASC = '1980-03-15' WHERE PEO_ID = 1"));
    newOrder(kOrderType, kAna, kCash);
    const QStringList fields = CompanyForDocumentFields() + CustomerForDocumentFields();
    // Lists the header columns as name=value, so a mismatch shows which column differs. Values are
    // trimmed because padding may vary between a keyed and a stored header.
    const auto header = [this, &fields] {
        QStringList values;
        for (const QString& f : fields)
            values << f + QLatin1Char('=') + dm->cdsOrderSale->FieldByName(f)->asString().trimmed();
        return values;
    };
    // Taken before the save, while the values still come from the key lookups and not from the
    // stored order.
    const QStringList keyed = header();
    ASSERT_TRUE(done(addItem(kService, "1")));
    ASSERT_TRUE(done(post()));
    reload(orderId());
    EXPECT_EQ(keyed, header());
    // Equal headers could both lack the value, so one known column is checked for its content.
    EXPECT_TRUE(keyed.contains(QStringLiteral("COP_COMPLETION=SALA 2")));
}

// The questions of the item and of the order come back as outcomes; a yes, given by
// calling again, goes on where the question stopped, a no leaves everything as it was.
TEST_F(OrderPostingTest, questionsAreAnsweredByCallingAgain)
{
    // With this parameter at 1, a quantity above the stock brings up a question; the tests above
    // that leave it alone get a refusal.
    setParameter(QStringLiteral("NOTCHECKSTOCK"), QStringLiteral("1"));
    setParameter(QStringLiteral("WARNTITLEPAY"), QStringLiteral("1"));
    newOrder(kOrderType, kAna, kCash);
    // An open receivable of the same customer that fell due ten days ago; it is what makes the
    // save of the order ask its question.
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, PEO_ID, COP_ID, ACR_VALUE, ACR_STATUS, ACR_DATEVENCTO, "
                        "ACR_SYSDATE, ACR_NUMBERPARC) VALUES (900, 1, 1, 50, 'O', DATEADD(-10 DAY TO CURRENT_DATE), "
                        "DATEADD(-40 DAY TO CURRENT_DATE), '1/1')"));
    ClientDataSet* items = dm->cdsItemOrderSale;
    items->Append();
    // The row is appended by hand and not through addItem, because the test needs to keep the
    // entry and call it twice. The amounts are set to zero first so that none of them is null.
    for (const char* n : {"IOS_QUANTIDY", "IOS_VALUEUNIT", "IOS_VALUEDISCOUNT", "IOS_VALUETOT", "IOS_VALUEACRESCIMO"})
        items->FieldByName(QString::fromLatin1(n))->setAsMoney(Money());
    items->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(kRice);
    OrderItemEntry entry(*dm);
    ASSERT_TRUE(done(entry.ProductEntered()));
    items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("11")); // the stock holds 10
    const Outcome negative = entry.SaveItem();
    ASSERT_TRUE(negative.asks());
    EXPECT_EQ(negative.message, QStringLiteral("Estoque negativo deseja continuar ? "));
    EXPECT_EQ(negative.field, QStringLiteral("IOS_QUANTIDY"));
    EXPECT_EQ(items->State(), DataSetState::Insert) << "nothing saved before the answer";
    // The same entry is called again with the yes, and the row that was still being inserted is
    // posted.
    ASSERT_TRUE(done(entry.SaveItem(true, YesTo({negative.message}))));
    EXPECT_EQ(items->State(), DataSetState::Browse);

    // The listed question is answered with no. The outcome is then Nothing, neither a refusal nor
    // a failure, but it still points to the customer field.
    const AnsweredRun declined = RunAnswering([this](const Confirmations& a) { return Outcome(post("0", false, QString(), a)); },
                                              {QStringLiteral("Cliente com Duplicata(s) atrasada(s) no Financeiro, Deseja continuar ?")});
    EXPECT_EQ(declined.outcome.kind, Outcome::Nothing);
    EXPECT_EQ(declined.outcome.field, QStringLiteral("PEO_ID"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
    // Without a list the questions are answered with yes. Just one is asked: the negative stock
    // was accepted with the item and is not brought up again by the save.
    const AnsweredRun saved = RunAnswering([this](const Confirmations& a) { return Outcome(post("0", false, QString(), a)); });
    EXPECT_EQ(saved.asked, QStringList{QStringLiteral("Cliente com Duplicata(s) atrasada(s) no Financeiro, Deseja continuar ?")});
    ASSERT_TRUE(done(saved.outcome));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 1);
}

// Deleting, editing and sending again work on a stored order, so savedOrder enters and saves one,
// then reopens it by its key. It uses EXPECT because the ASSERT macros cannot be used in a
// function that returns a value.
class OrderCommandsTest : public SalesFixture
{
protected:
    int savedOrder(int type, int payment)
    {
        newOrder(type, kAna, payment);
        EXPECT_TRUE(done(addItem(kRice, "1")));
        EXPECT_TRUE(done(post()));
        const int id = orderId();
        reload(id);
        return id;
    }
    // Stands for a supervisor who agrees, for tests that are about something else.
    SupervisorCheck granted = [] { return true; };
};

TEST_F(OrderCommandsTest, deleteCancelsTheOrderAndItsRows)
{
    const int id = savedOrder(kOrderType, kBillet2);
    const AnsweredRun run = RunAnswering([this](const Confirmations& a) { return DeleteOrder(*dm, granted, a); });
    EXPECT_EQ(run.asked, QStringList{QStringLiteral("Deseja Excluir este Pedido ?")});
    ASSERT_TRUE(done(run.outcome));
    EXPECT_EQ(run.outcome.message, QStringLiteral("Pedido de venda cancelado com sucesso!!"));
    EXPECT_TRUE(run.outcome.warns);
    // Deleting keeps the order and marks it 'I'. Its receivables and stock movements must follow,
    // or a cancelled sale would still be owed and still hold stock.
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id)).toString(), QStringLiteral("I"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID AND ACR_STATUS <> 'I'"), byOrder(id)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODS_ID = :ID AND PRS_STATUS <> 'I'"), byOrder(id)), 0);
    // A cancelled order is never loaded again.
    reload(id);
    EXPECT_FALSE(dm->HasOrder());
}

TEST_F(OrderCommandsTest, everyReceivableIsChecked)
{
    // Regression: only the receivable under the cursor was looked at.
    const int id = savedOrder(kOrderType, kBillet2);
    // The highest key is the second of the two instalments, so a check that looks at just the
    // first would miss the payment. The reload afterwards brings it into the data module.
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_DATEPAYMENT = CURRENT_DATE WHERE ACR_ID = "
                        "(SELECT MAX(ACR_ID) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID)"),
         byOrder(id));
    reload(id);
    const Outcome edit = CanEditOrder(*dm, granted);
    EXPECT_TRUE(edit.refused());
    EXPECT_EQ(edit.message, QStringLiteral("Pedido já baixado no financeiro!"));
    // The question is answered in advance, so the refusal comes from the payment and not from a
    // missing yes.
    const Outcome deleted = DeleteOrder(*dm, granted, YesTo({DeleteOrderQuestion()}));
    EXPECT_TRUE(deleted.refused());
    EXPECT_EQ(deleted.message, QStringLiteral("Pedido já baixado no financeiro!"));
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id)).toString(), QStringLiteral("O"));
}

TEST_F(OrderCommandsTest, supervisorIsAskedUnlessNothingMoves)
{
    int asked = 0;
    // Counts the calls and says no, which shows both whether the supervisor was asked and what a
    // no leads to.
    const SupervisorCheck refuse = [&asked] {
        ++asked;
        return false;
    };
    savedOrder(kOrderType, kCard);
    // A supervisor's no gives Nothing, the same outcome as a declined question, not a refusal with
    // a message.
    EXPECT_EQ(CanEditOrder(*dm, refuse).kind, Outcome::Nothing);
    EXPECT_EQ(asked, 1);
    savedOrder(kQuoteType, kCash);
    // A quote moves neither finance nor stock, so it may be edited without asking and the counter
    // stays at 1.
    EXPECT_TRUE(done(CanEditOrder(*dm, refuse)));
    EXPECT_EQ(asked, 1);
}

TEST_F(OrderCommandsTest, resendRefusesAnOrderALiveCounterSaleCarries)
{
    const int id = savedOrder(kEcfType, kCard);
    // Marks the order as sent and ties a live counter sale to it, the state in which sending it
    // again could sell it twice.
    exec(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'S' WHERE ODS_ID = :ID"), byOrder(id));
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, UPS_ID, PEO_ID, POS_STATUS, POS_CANCEL, COP_ID, ODS_ID) VALUES (5, 1, 1, 1, 'A', 'N', 1, :ID)"),
         byOrder(id));
    reload(id);
    EXPECT_EQ(CanEditOrder(*dm, granted).message, QStringLiteral("Venda já enviada para o PAF-ECF"));
    const auto resend = [this](const Confirmations& a) { return ResendOrder(*dm, a); };
    const AnsweredRun refused = RunAnswering(resend);
    // The question comes first; even after a yes the live counter sale stops the resend, and the
    // order stays marked 'S'.
    EXPECT_EQ(refused.asked, QStringList{QStringLiteral("Deseja Reenviar a Pré-Venda para o ECF ?")});
    EXPECT_TRUE(refused.outcome.refused());
    EXPECT_EQ(refused.outcome.message, QStringLiteral("Venda já enviada para o PAF-ECF"));
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id)).toString(), QStringLiteral("S"));

    // Cancelled at the counter: the order goes back and can be edited again.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'I', POS_CANCEL = 'S' WHERE POS_ID = 5"));
    // The order itself also records the cancellation at the counter, which is why the edit is now
    // refused with a different message.
    exec(QStringLiteral("UPDATE ORDERSALE SET ODS_CANCEL = 'S', ODS_DATEHRCANCEL = '01/01/2024 10:00' WHERE ODS_ID = :ID"), byOrder(id));
    reload(id);
    EXPECT_EQ(CanEditOrder(*dm, granted).message, QStringLiteral("Venda cancelada no PAF-ECF"));
    EXPECT_TRUE(done(RunAnswering(resend).outcome));
    // Back to 'N', the value a newly saved order has, and after a reload editing is allowed again.
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :ID"), byOrder(id)).toString(), QStringLiteral("N"));
    reload(id);
    EXPECT_TRUE(done(CanEditOrder(*dm, granted)));
}

} // namespace
