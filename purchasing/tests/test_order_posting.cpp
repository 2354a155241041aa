// Purchase orders without their windows, on the seeded shop: the header's lookups,
// what is loaded and edited, the item dialog's rules and the price row it writes,
// the save's checks, totals, payables and stock, saving again, cancelling, and the
// sale price changed from an item.

#include "purchasing/tests/OrderFixture.h"

#include "core/logon/UserRights.h"
#include "platform/testsupport/QtTestPrinters.h"

using namespace purchasetest;

namespace {

// Binds the :ID parameter that most queries of these tests use.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

// Adds to the seeded shop a saved order and a reader of its payables, the starting point for the
// tests on editing and cancelling.
class OrderBuy : public OrderFixture
{
protected:
    // A complete order of two stock items saved, its key returned.
    int savedOrder(int payment = kThreeTimes)
    {
        // 10 x 20 + 4 x 5 = 220, which kThreeTimes splits into 73.33, 73.33 and 73.34. The key is
        // read after the save, because a new order has only a provisional one before it.
        newOrder(kOrderType, kPaulista, payment);
        EXPECT_TRUE(addOrderItem(kRice, "10", "20").ok());
        EXPECT_TRUE(addOrderItem(kBeans, "4", "5").ok());
        const Outcome r = postOrder();
        EXPECT_TRUE(r.ok()) << r.text().toStdString();
        return orderId();
    }
    // Voided rows are left out and the rest come in instalment order, so a test can compare the
    // list with the expected amounts directly.
    QList<Money> payables(int id)
    {
        const DbResult r = db.query(QStringLiteral("SELECT ACP_VALUE FROM ACCOUNTPAYABLE WHERE ODB_ID = :ID "
                                                   "AND ACP_STATUS <> 'I' ORDER BY ACP_NUMBERPARC"),
                                    byId(id));
        QList<Money> out;
        for (int row = 0; row < r.rowCount(); ++row)
            out << money(r.value(row, 0));
        return out;
    }
};

TEST_F(OrderBuy, theHeaderLooksItsCodesUpAndClearsWhatItDoesNotFind)
{
    // Takes the document model away from company 2, which the case "company without one" needs in
    // order to be refused.
    exec(QStringLiteral("UPDATE COMPANY SET TNF_ID = NULL WHERE COP_ID = 2"));
    ASSERT_TRUE(orderEntry->NewOrder().ok());
    // A new order already has its company and that company's state filled in, before any code is
    // entered.
    EXPECT_EQ(order("COP_NAME")->asString(), QStringLiteral("LOJA MATRIZ LTDA"));
    EXPECT_EQ(order("CITUF")->asString(), QStringLiteral("SP"));
    // The cases run on one order, so each lookup has to replace what the one before left. A
    // refused code is expected to show an empty name, not the name found earlier.
    const struct {
        const char* name;
        const char* field;
        int code;
        OrderReference kind;
        const char* refusal; // nullptr: found
        const char* shownField;
        const char* shown;
    } cases[] = {
        {"company with a document model", "COP_ID", kCompany, OrderReference::Company, nullptr, "COP_NAME", "LOJA MATRIZ LTDA"},
        {"company without one", "COP_ID", kBranch, OrderReference::Company, "O campo Empresa é inválido", "COP_NAME", ""},
        {"an invoice's operation type", "TPT_ID", kPurchase, OrderReference::TypeOperation,
         "O campo Tipo de Operação é inválido", "TPT_DESCNF", ""},
        {"an order's operation type", "TPT_ID", kOrderType, OrderReference::TypeOperation, nullptr, "TPT_DESCNF",
         "PEDIDO DE COMPRA"},
        {"supplier", "SUP_ID", kParana, OrderReference::Supplier, nullptr, "UFSUPPLIER", "PR"},
        {"the reserved supplier of vouchers", "SUP_ID", 999999, OrderReference::Supplier, "O campo Fornecedor é inválido",
         "SUP_NAME", ""},
        {"unknown payment", "PAY_ID", 77, OrderReference::Payment, "O campo forma de pagamento é inválido", "PAY_DESCRIPTION",
         ""},
        {"inactive cost centre", "OCC_ID", 2, OrderReference::CostCenter, "O campo Centro de Custo é inválido", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order(c.field)->setAsInteger(c.code);
        // Setting the field only stores the code. The lookup, the shown names and the refusal come
        // from this call.
        const Outcome r = orderEntry->ReferenceEntered(c.kind);
        if (c.refusal) {
            EXPECT_TRUE(r.refused());
            EXPECT_EQ(r.message, QString::fromUtf8(c.refusal));
            // The outcome names the field at fault as well as giving the message.
            EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        } else {
            EXPECT_TRUE(r.ok()) << r.text().toStdString();
        }
        if (c.shownField) {
            EXPECT_EQ(order(c.shownField)->asString().trimmed(), QString::fromUtf8(c.shown));
        }
    }
}

// The payment is entered before the type on purpose, so that its being cleared by the type can be
// seen.
TEST_F(OrderBuy, theOperationTypeBringsItsNoteOnceItsCostCentreAndThePaymentRule)
{
    ASSERT_TRUE(orderEntry->NewOrder().ok());
    order("ODB_OBS")->setAsString(QStringLiteral("ENTREGAR PELA MANHA"));
    order("PAY_ID")->setAsInteger(kThreeTimes);
    ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::Payment).ok());
    order("TPT_ID")->setAsInteger(kOrderType);
    ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::TypeOperation).ok());
    // The second call is deliberate: entering the same type again must not put its note in front
    // of the text once more.
    ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::TypeOperation).ok());
    EXPECT_EQ(order("ODB_OBS")->asString(), QStringLiteral("PEDIDO PARA REVENDA ENTREGAR PELA MANHA")) << "once, and the clerk's stays";
    // The cost centre was not entered by anyone here; it and its description come with the
    // operation type.
    EXPECT_EQ(order("OCC_ID")->asInteger(), kCostCenter);
    EXPECT_EQ(order("OCC_DESCRIPTION")->asString(), QStringLiteral("COMPRAS DE MERCADORIA"));
    EXPECT_TRUE(order("PAY_ID")->isNull()) << "a type with payables has its payment chosen again";

    // One that raises no payables takes the shop's PAYMENT.
    order("TPT_ID")->setAsInteger(kOrderNoFinance);
    // The payment was empty after the first type, so the kCash found now was filled in by this
    // call, with its description.
    ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::TypeOperation).ok());
    EXPECT_EQ(order("PAY_ID")->asInteger(), kCash);
    EXPECT_EQ(order("PAY_DESCRIPTION")->asString(), QStringLiteral("A VISTA"));
}

TEST_F(OrderBuy, anEmptyFirstDueDateIsProposedByThePaymentMethod)
{
    // Only the method in three instalments takes these 28 days; kThirtyDays keeps its own 30, and
    // the other two fall due on the same day.
    setParameter(QStringLiteral("FIRSTPAY"), QStringLiteral("28"));
    orders->OpenOrder(0, 0);
    // The proposal is compared with the server's date, so a test machine with another date does
    // not upset it.
    const QDate today = orders->ServerDate();
    const struct {
        int payment;
        int days;
    } cases[] = {{kNoInstalment, 0}, {kThirtyDays, 30}, {kThreeTimes, 28}, {kCash, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payment);
        // A fresh order for each case, since a date is proposed only while the field is empty; the
        // date of the case before would otherwise stay.
        ASSERT_TRUE(orderEntry->NewOrder().ok());
        order("PAY_ID")->setAsInteger(c.payment);
        ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::Payment).ok());
        EXPECT_EQ(order("ODB_ONEVENCTO")->asDate(), today.addDays(c.days));
        orderEntry->CancelEdit();
    }
}

TEST_F(OrderBuy, onlyOpenPurchaseOrdersAreLoadedAndEdited)
{
    // The order is saved, then loaded by its key as text, the form in which Load takes it.
    const int id = savedOrder();
    orderEntry->CancelEdit();
    EXPECT_TRUE(orderEntry->Load(QString::number(id)).ok());
    EXPECT_TRUE(orderEntry->StartEdit().ok());
    orderEntry->CancelEdit();

    exec(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'P' WHERE ODB_ID = :ID"), byId(id));
    // Status P does not hinder loading: a settled order can be looked at, and only StartEdit
    // refuses it.
    ASSERT_TRUE(orderEntry->Load(QString::number(id)).ok());
    const Outcome settled = orderEntry->StartEdit();
    EXPECT_EQ(settled.message, QStringLiteral("Pedido já baixado no Financeiro!"));
    EXPECT_FALSE(orders->Editing());

    // A voucher of the exchange or a stock count is the reserved supplier's.
    exec(QStringLiteral("UPDATE OR INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS) VALUES "
                        "(999999, 'AJUSTE DE ESTOQUE', 1, 'A') MATCHING (SUP_ID)"));
    // The status goes back to O so that the reserved supplier is the only reason left for not
    // finding the order.
    exec(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'O', SUP_ID = 999999 WHERE ODB_ID = :ID"), byId(id));
    // A failed load also lets go of the order loaded before, so nothing stale can be edited.
    // StartEdit without an order answers with the same message as for a settled one.
    EXPECT_EQ(orderEntry->Load(QString::number(id)).kind, Outcome::NotFound);
    EXPECT_FALSE(orders->HasOrder());
    EXPECT_EQ(orderEntry->StartEdit().message, QStringLiteral("Pedido já baixado no Financeiro!"));
}

TEST_F(OrderBuy, theOrdersDiscountSumsTheItemsDiscountsAsValues)
{
    newOrder();
    // The fourth argument is read by the product's discount type: 5 % of 2 x 10 is 1.
    ASSERT_TRUE(addOrderItem(kRice, "2", "10", "5").ok()) << "'P': 5 % of 20";
    ASSERT_TRUE(addOrderItem(kBeans, "3", "4", "1.5").ok()) << "'F': the amount";
    // 1 + 1.5 = 2.5. Adding the figures as typed would give 6.5.
    EXPECT_EQ(orderEntry->SumItemDiscounts(), money("2.5"));
    EXPECT_EQ(order("ODB_VALUEDISCOUNT")->asMoney(), money("2.5"));
    // Back to the rice, the first item: 20 less its discount of 1 is 19.
    orders->cdsItemOrderBuy->First();
    EXPECT_EQ(item("VALUETOTITEM")->asMoney(), money("19"));
    EXPECT_EQ(item("IOB_VALUETOT")->asMoney(), money("19"));
}

TEST_F(OrderBuy, theItemDialogFindsTheProductByCodeOrBarcode)
{
    ASSERT_TRUE(orderEntry->NewOrder().ok());
    order("SUP_ID")->setAsInteger(kPaulista);
    order("PAY_ID")->setAsInteger(kCash);
    // An item cannot be started before the type is chosen, because the type takes part in finding
    // and pricing the product.
    ASSERT_FALSE(orderEntry->StartItemInsert().ok()) << "no operation type yet";
    order("TPT_ID")->setAsInteger(kOrderSalePrice);
    ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::TypeOperation).ok());
    // Entering the type can clear or replace the payment, so it is set again after that call.
    order("PAY_ID")->setAsInteger(kCash);
    ASSERT_TRUE(orderEntry->StartItemInsert().ok());

    // An empty message means that the product was found.
    EXPECT_EQ(orderItems->BarcodeEntered(QStringLiteral("7891000100103")).message, QString());
    EXPECT_EQ(item("PRD_ID")->asInteger(), kRice);
    EXPECT_EQ(item("PRD_DESCRIPTION")->asString(), QStringLiteral("ARROZ TIPO 1 5KG"));
    EXPECT_EQ(item("IOB_EMBSALE")->asString(), QStringLiteral("UN"));
    EXPECT_EQ(item("PRD_CODFISCAL")->asString(), QStringLiteral("A1"));
    // The quantity starts at 1.
    EXPECT_EQ(item("IOB_QUANTIDY")->asMoney(), money("1"));
    EXPECT_EQ(item("IOB_VALUEUNIT")->asMoney(), money("25.90")) << "the type prices items at the sale price";
    // The lookup also fills the price row that goes with the item: the fiscal figure, the markup
    // and the margin that the later price calculation uses.
    EXPECT_EQ(price("FGA_ID")->asInteger(), 1);
    EXPECT_EQ(money(price("PRP_PERCMARKUP")->value()), money("30"));
    EXPECT_EQ(money(price("PRD_MRGLUCRO")->value()), money("40"));

    // Entering the code fills in the bar code and the description, but the unit value stays the
    // 25.90 of the rice looked up before.
    item("PRD_ID")->setAsInteger(kBeans);
    EXPECT_TRUE(orderItems->ProductEntered().ok());
    EXPECT_EQ(item("PRD_BARCODE")->asString(), QStringLiteral("7891000200209"));
    EXPECT_EQ(item("IOB_VALUEUNIT")->asMoney(), money("25.90")) << "only the bar code takes the price";
    item("PRD_ID")->setAsInteger(77);
    EXPECT_EQ(orderItems->ProductEntered().message, QStringLiteral("Produto não configurado para essa Figura Fiscal"));
    EXPECT_EQ(orderItems->BarcodeEntered(QStringLiteral("7890000000000")).message,
              QStringLiteral("Produto não configurado para essa Figura Fiscal"));
    // The same unknown bar code is refused when entered and passed over when the field is merely
    // left, so a clerk can leave the field without a message.
    EXPECT_TRUE(orderItems->BarcodeLeft(QStringLiteral("7890000000000")).kind == Outcome::Nothing) << "leaving: no product, nothing";
    // Without a type even a lookup by code is refused, so clearing it in the middle of an item is
    // noticed.
    order("TPT_ID")->clear();
    EXPECT_EQ(orderItems->ProductEntered().message, QStringLiteral("O Tipo da Operação deve ser informado!"));
}

TEST_F(OrderBuy, gravarOfAnItemChecksItsFieldsInOrder)
{
    newOrder();
    // Each case has the earlier fields right and one later field wrong, which fixes the order of
    // the checks as well as their messages. Product 0 stands for leaving the field unset.
    const struct {
        const char* name;
        int product;
        const char* quantity;
        const char* unit;
        const char* message;
        const char* field;
    } cases[] = {
        {"no product", 0, "1", "1", "O campo produto deve ser preenchido!", "PRD_ID"},
        {"unknown product", 77, "1", "1", "O campo produto é inválido", "PRD_ID"},
        {"no quantity", kRice, "0", "1", "O campo quantidade deve ser preenchido!", "IOB_QUANTIDY"},
        {"negative quantity", kRice, "-2", "1", "A quantidade não pode ser negativa!", "IOB_QUANTIDY"},
        {"no unit value", kRice, "2", "0", "O campo valor unitário deve ser preenchido!", "IOB_VALUEUNIT"},
        {"negative unit value", kRice, "2", "-1", "O valor unitário não pode ser negativo!", "IOB_VALUEUNIT"},
        {"a markup that leaves no price", kNoRule, "2", "3", "Erro ao gerar Preço de Venda, Preço não calculado!", ""},
    };
    // Without fiscal rules both rates are 0: a markup of 100 divides by nothing.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_MARKUP = 100 WHERE PRD_ID = :ID"), byId(kNoRule));
    // The fixture's order stays open through all cases; only the item is started and dropped each
    // time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(orderEntry->StartItemInsert().ok());
        if (c.product)
            item("PRD_ID")->setAsInteger(c.product);
        item("IOB_QUANTIDY")->setAsMoney(money(c.quantity));
        item("IOB_VALUEUNIT")->setAsMoney(money(c.unit));
        // ProductEntered was not called, so PostItem has to look the product up and refuse an
        // unknown one by itself.
        const Outcome r = orderItems->PostItem();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // The price error belongs to no single field, so its field name is empty.
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(orders->cdsItemOrderBuy->State(), DataSetState::Insert) << "the item stays open";
        // The refused item is still in insert state and has to be cancelled before the next one
        // can be started.
        orderItems->Cancel();
        orderEntry->ItemDialogClosed(false);
    }
    // Cancelling takes the item's price row with it, so neither data set is left with a row that
    // has no partner.
    EXPECT_TRUE(orders->cdsItemOrderBuy->IsEmpty());
    EXPECT_TRUE(orders->cdsPriceProduct->IsEmpty());
}

// The price row through the pricing routine, rounded once as the purchase item
// editor rounds it: the markup price is PRP_MARKUP, the replacement cost with the
// product's margin PRP_MARGIN, the columns keep their own decimals.
TEST_F(OrderBuy, thePriceRowOfAnItemTable)
{
    // First case: 100 less 12 % is 88, 88 / (1 - 0.18 - 0.30) = 169.2308 and 88 / (1 - 0.18) =
    // 107.3171. Second: the cost is 10 + 1 = 11, and the 18 % is taken on the 10 only, so 11 - 1.8
    // = 9.2. The margin column is the replacement cost plus 40 %: 140 and 15.4.
    const struct {
        const char* name;
        int supplier;
        int product;
        const char* unit;
        const char* freight;
        const char* replacement;
        const char* netCost;
        const char* markupPrice;
        const char* zeroMargin;
        const char* margin;
        const char* incidence;
    } cases[] = {
        // Bought in PR at 12 and sold in SP at 18, markup 30: 88 / 0.52 and 88 / 0.82.
        {"interstate purchase", kParana, kRice, "100", "0", "100", "88", "169.2308", "107.3171", "140", "S"},
        // Bought in SP at 18 with freight 1, sold at 21.65, markup 30: 9.2 / 0.4835 and 9.2 / 0.7835.
        {"freight and a sale rate of 21.65", kPaulista, kWater, "10", "1", "11", "9.2", "19.0279", "11.7422", "15.4", "S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newOrder(kOrderType, c.supplier);
        ASSERT_TRUE(orderEntry->StartItemInsert().ok());
        item("PRD_ID")->setAsInteger(c.product);
        // The lookup prepares the price row, so it has to come before the freight is written
        // there; unit value and freight are in place when PostItem calculates.
        ASSERT_TRUE(orderItems->ProductEntered().ok());
        item("IOB_QUANTIDY")->setAsMoney(money("1"));
        item("IOB_VALUEUNIT")->setAsMoney(money(c.unit));
        price("PRP_FRETE")->setAsMoney(money(c.freight));
        const Outcome r = orderItems->PostItem();
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        // LastSalePrice keeps four decimals, while the price columns have two: 169.2308 here is
        // 169.23 in the row. Comparing both shows that rounding happens once, at the end.
        const SalePriceOutput& exact = orders->LastSalePrice();
        EXPECT_EQ(exact.replacementCost, money(c.replacement));
        EXPECT_EQ(exact.netCost, money(c.netCost));
        EXPECT_EQ(exact.markupPrice, money(c.markupPrice));
        EXPECT_EQ(exact.zeroMarginPrice, money(c.zeroMargin));
        EXPECT_EQ(money(price("PRP_PRICECUST")->value()), money(c.unit));
        EXPECT_EQ(money(price("PRP_PRICEREP")->value()), money(c.replacement));
        EXPECT_EQ(money(price("PRP_CUSTMER")->value()), money(c.netCost));
        // The markup price is also the sale price and the final price of the row, so three columns
        // hold the same rounded figure.
        EXPECT_EQ(price("PRP_MARKUP")->asMoney(), money(c.markupPrice).rounded(2));
        EXPECT_EQ(price("PRP_PRICESALE")->asMoney(), money(c.markupPrice).rounded(2));
        EXPECT_EQ(price("PRP_PRICEEND")->asMoney(), money(c.markupPrice).rounded(2));
        EXPECT_EQ(price("PRP_PRICEMARGZERO")->asMoney(), money(c.zeroMargin).rounded(2));
        EXPECT_EQ(price("PRP_MARGIN")->asMoney(), money(c.margin));
        EXPECT_EQ(price("PRP_INCIDE")->asString(), QString::fromLatin1(c.incidence)) << "Lucro Presumido";
        // The state of origin is the supplier's: PR for kParana, SP for kPaulista.
        EXPECT_EQ(price("PRP_UFORIGEM")->asString(), c.supplier == kParana ? QStringLiteral("PR") : QStringLiteral("SP"));
        EXPECT_EQ(price("PRD_ID")->asInteger(), c.product);
        ASSERT_TRUE(postOrder().ok());
        // Read back from the table, so the save is shown to write the rounded price unchanged.
        EXPECT_EQ(money(value(QStringLiteral("SELECT PRP_MARKUP FROM PRICEPRODUCT WHERE ODB_ID = :ID"), byId(orderId()))),
                  money(c.markupPrice).rounded(2));
        orderEntry->CancelEdit();
    }
}

TEST_F(OrderBuy, theSaveChecksTheHeaderInOrder)
{
    // Each entry spoils one thing in an order that would otherwise be saved. The lambdas run after
    // the order and its item are in place and reach the fixture through this.
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* message;
        const char* field;
    } cases[] = {
        {"no items", [] {}, "Pedido sem Items de Compra!", "ITEMS"},
        {"no company", [this] { order("COP_ID")->clear(); }, "O Campo Empresa deve ser preenchido!", "COP_ID"},
        {"unknown company", [this] { order("COP_ID")->setAsInteger(9); }, "O campo Empresa é inválido!", "COP_ID"},
        {"no operation type", [this] { order("TPT_ID")->clear(); }, "O Campo Tipo de Operação deve ser preenchido!",
         "TPT_ID"},
        {"an invoice's operation type", [this] { order("TPT_ID")->setAsInteger(kPurchase); },
         "O Campo Tipo de Operação é invalido!", "TPT_ID"},
        {"no cost centre, and none of the operation type",
         [this] {
             // The type is changed as well because kOrderNoFinance has no cost centre of its own;
             // with the usual type an empty field could be filled from it.
             order("TPT_ID")->setAsInteger(kOrderNoFinance);
             order("OCC_ID")->clear();
         },
         "O Campo Centro de Custo deve ser preenchido!", "OCC_ID"},
        {"inactive cost centre", [this] { order("OCC_ID")->setAsInteger(2); }, "O campo Centro de Custo é inválido",
         "OCC_ID"},
        {"no supplier", [this] { order("SUP_ID")->clear(); }, "O Campo Fornecedor deve ser preenchido!", "SUP_ID"},
        {"unknown supplier", [this] { order("SUP_ID")->setAsInteger(404); }, "O campo Fornecedor é inválido",
         "SUP_ID"},
        {"no delivery date", [this] { order("ODB_DATEDELIVERY")->clear(); },
         "O Campo Data da Saída deve ser preenchida!", "ODB_DATEDELIVERY"},
        {"no payment", [this] { order("PAY_ID")->clear(); }, "O Campo Forma de Pagto deve ser preenchida!", "PAY_ID"},
        {"unknown payment", [this] { order("PAY_ID")->setAsInteger(404); }, "O Campo Forma de Pagto é invalido!",
         "PAY_ID"},
        {"a total too small for its instalments",
         [this] {
             // The total is written straight into the item, around PostItem and its calculation.
             // Two cents cannot give three instalments of at least one cent each.
             orders->cdsItemOrderBuy->Edit();
             item("IOB_VALUETOT")->setAsMoney(money("0.02"));
             orders->cdsItemOrderBuy->Post();
         },
         "O valor total do pedido não comporta as 3 parcela(s) da forma de pagamento!", "PAY_ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newOrder();
        // Compared as std::string, since == on two const char* would compare addresses. Its own
        // spoil does nothing: the missing item is the fault.
        if (std::string(c.name) != "no items") {
            ASSERT_TRUE(addOrderItem(kRice, "1", "10").ok());
        }
        c.spoil();
        const Outcome r = postOrder();
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        // A refused save keeps the order open with what was typed, so the clerk can put it right;
        // the test has to cancel it before the next case.
        EXPECT_TRUE(orders->Editing());
        orderEntry->CancelEdit();
    }
    // Checked once at the end for all cases: no refused save left an order in the table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERBUY")), 0);
}

TEST_F(OrderBuy, theInstalmentsAddUpToTheTotalToTheCent)
{
    // The last instalment takes the rounding difference, up or down. 100 / 3 gives 33.33 twice and
    // 33.34; with interest 110 / 3 is 36.67 twice, which leaves 36.66.
    const struct {
        const char* name;
        int payment;
        const char* unit;
        QList<const char*> values;
        int daysBetween;
    } cases[] = {
        {"three of 100", kThreeTimes, "100", {"33.33", "33.33", "33.34"}, 30},
        {"three of 100 with 10 % interest", kInterest, "100", {"36.67", "36.67", "36.66"}, 30},
        {"a method without instalments", kNoInstalment, "100", {"100"}, 0},
        {"three of 0.10", kThreeTimes, "0.10", {"0.03", "0.03", "0.04"}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newOrder(kOrderType, kPaulista, c.payment);
        // The first due date is taken before the save, as proposed by the payment method, and the
        // stored dates are counted from it.
        const QDate first = order("ODB_ONEVENCTO")->asDate();
        ASSERT_TRUE(addOrderItem(kRice, "1", c.unit).ok());
        ASSERT_TRUE(postOrder().ok());
        QList<Money> expected;
        for (const char* v : c.values)
            expected << money(v);
        EXPECT_EQ(payables(orderId()), expected);
        // The checks below go by column position and by row, so both the SELECT list and the order
        // by instalment number matter.
        const DbResult rows = db.query(QStringLiteral("SELECT ACP_DATEVENCTO, ACP_NUMBERTIT, ACP_ID, ACP_STATUS, USU_ID, "
                                                      "ACP_DATEEMITION, SUP_ID, PAY_ID, ACP_VALUEJURO FROM ACCOUNTPAYABLE "
                                                      "WHERE ODB_ID = :ID ORDER BY ACP_NUMBERPARC"),
                                       byId(orderId()));
        for (int row = 0; row < rows.rowCount(); ++row) {
            // Row 0 falls due on the first date itself, the next ones 30 days apart, for example
            // after 30 and 60 days.
            EXPECT_EQ(rows.value(row, 0).toDate(), first.addDays(row * c.daysBetween));
            // The title number of an instalment is its own key.
            EXPECT_EQ(rows.value(row, 1).toString(), rows.value(row, 2).toString());
            EXPECT_EQ(rows.value(row, 3).toString(), QStringLiteral("O"));
            EXPECT_EQ(rows.value(row, 4).toInt(), 1);
            EXPECT_EQ(rows.value(row, 6).toInt(), kPaulista);
            EXPECT_EQ(rows.value(row, 7).toInt(), c.payment);
            // The 10 % of kInterest is already inside the instalment values; the separate interest
            // column stays 0.
            EXPECT_EQ(money(rows.value(row, 8)), Money());
        }
        orderEntry->CancelEdit();
    }
}

TEST_F(OrderBuy, theSaveNumbersTheOrderAndWritesItsTotalsStockAndABornPaidInstalment)
{
    // A method without instalments is due at once, which leads to the payable that is paid on
    // creation at the end of this test.
    newOrder(kOrderType, kPaulista, kNoInstalment);
    order("ODB_VALUEDESP")->setAsMoney(money("7.5"));
    // The rice is 10 x 20 = 200 less 10 %, so 20 of discount and 180 net.
    ASSERT_TRUE(addOrderItem(kRice, "10", "20", "10").ok());
    ASSERT_TRUE(addOrderItem(kService, "2", "3").ok());
    ASSERT_TRUE(postOrder().ok());
    const int id = orderId();
    // The provisional key of a new order has been replaced by a real one, so the key may only be
    // read after the save.
    EXPECT_NE(id, TDmOrderBuy::kNewKey);
    EXPECT_FALSE(orders->Editing()) << "loaded again";
    EXPECT_EQ(order("ODB_NUMBER")->asString(), QString::number(id)) << "no number typed: the key";
    // The quantity adds up both items, 10 + 2, the service included.
    EXPECT_EQ(order("ODB_QUANTIDY")->asMoney(), money("12"));
    EXPECT_EQ(order("ODB_VALUEDISCOUNT")->asMoney(), money("20"));
    // 180 for the rice and 2 x 3 = 6 for the service. The general total adds the 7.5 of expenses:
    // 193.5.
    EXPECT_EQ(order("ODB_VALUETOTUNIT")->asMoney(), money("186"));
    EXPECT_EQ(order("ODB_VALUETOTGERAL")->asMoney(), money("193.5"));
    EXPECT_EQ(directStock(kRice), money("10"));
    EXPECT_EQ(directStock(kService), Money()) << "no stock control";
    // One credit row for two items, because the service is not stocked. Both items still have a
    // price row, as the next count shows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODB_ID = :ID AND PRS_DC = 'C' AND COP_ID = 1"),
                    byId(id)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEPRODUCT WHERE ODB_ID = :ID AND PRP_STATUS = 'A'"), byId(id)), 2);
    // Due on the day it is written: paid on creation.
    const DbResult paid = db.query(QStringLiteral("SELECT ACP_DATEPAYMENT, ACP_VALUEDOWNLOADED, ACP_STATUS FROM ACCOUNTPAYABLE "
                                                  "WHERE ODB_ID = :ID"),
                                   byId(id));
    // The payment date and the amount paid mark the instalment as paid; its status stays O, so the
    // status alone does not tell.
    ASSERT_EQ(paid.rowCount(), 1);
    EXPECT_EQ(paid.value(0, 0).toDate(), orders->ServerDate());
    EXPECT_EQ(money(paid.value(0, 1)), money("193.5"));
    EXPECT_EQ(paid.value(0, 2).toString(), QStringLiteral("O"));
}

TEST_F(OrderBuy, savingAgainRebuildsTheStockFromTheItemsAndKeepsThePaidInstalments)
{
    const int id = savedOrder();
    EXPECT_EQ(directStock(kRice), money("10"));
    EXPECT_EQ(directStock(kBeans), money("4"));
    const QList<Money> before = payables(id);
    // The starting split of 220, which the later figures are measured against.
    ASSERT_EQ(before, (QList<Money>{money("73.33"), money("73.33"), money("73.34")}));
    // The finance settles the first instalment.
    exec(QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_DATEPAYMENT = CURRENT_DATE, ACP_VALUEDOWNLOADED = ACP_VALUE "
                        "WHERE ODB_ID = :ID AND ACP_NUMBERPARC = 1"),
         byId(id));
    // The key is kept to show later that the paid instalment is the same row and was not deleted
    // and written again with an equal amount.
    const int paidKey = value(QStringLiteral("SELECT ACP_ID FROM ACCOUNTPAYABLE WHERE ODB_ID = :ID AND ACP_NUMBERPARC = 1"),
                              byId(id))
                            .toInt();

    // The payment was written by SQL behind the data sets, so the order is loaded again to bring
    // it in before editing.
    ASSERT_TRUE(orderEntry->Load(QString::number(id)).ok());
    ASSERT_TRUE(orderEntry->StartEdit().ok());
    // DeleteItem removes the current item, so the cursor has to be on the beans first.
    ASSERT_TRUE(orders->cdsItemOrderBuy->Locate(QStringLiteral("PRD_ID"), kBeans));
    orderEntry->DeleteItem();
    ASSERT_TRUE(orders->cdsItemOrderBuy->Locate(QStringLiteral("PRD_ID"), kRice));
    ASSERT_TRUE(orderEntry->StartItemEdit().ok());
    item("IOB_QUANTIDY")->setAsMoney(money("12"));
    ASSERT_TRUE(orderItems->PostItem().ok());
    // Told that the item was accepted; the tests of refused items pass false instead.
    orderEntry->ItemDialogClosed(true);
    // 12 x 20 = 240, less the paid 73.33, leaves 166.67. Half of that is rounded to 83.34 and the
    // last instalment takes the remaining 83.33.
    const Outcome r = postOrder();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();

    // The old credit of 10 is replaced. Adding the new one to it would give 22.
    EXPECT_EQ(directStock(kRice), money("12"));
    EXPECT_EQ(directStock(kBeans), Money()) << "a removed item leaves no credit";
    // A single row for the order: the old rows are gone from the table and not merely marked.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODB_ID = :ID"), byId(id)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEPRODUCT WHERE ODB_ID = :ID AND PRP_STATUS = 'A' AND PRD_ID = 2"),
                    byId(id)),
              0)
        << "the removed item's price row went with it";
    // 240 in all: the paid 73.33 stays, the rest is split over the two still open.
    EXPECT_EQ(payables(id), (QList<Money>{money("73.33"), money("83.34"), money("83.33")}));
    EXPECT_EQ(value(QStringLiteral("SELECT ACP_ID FROM ACCOUNTPAYABLE WHERE ODB_ID = :ID AND ACP_NUMBERPARC = 1"), byId(id)).toInt(),
              paidKey);

    // A type without payables keeps the payables of the earlier save.
    ASSERT_TRUE(orderEntry->StartEdit().ok());
    order("TPT_ID")->setAsInteger(kOrderNoFinance);
    // This type raises no payables, but it must not be taken as an order to void the three that
    // exist, one of them paid.
    ASSERT_TRUE(orderEntry->ReferenceEntered(OrderReference::TypeOperation).ok());
    ASSERT_TRUE(postOrder().ok());
    EXPECT_EQ(payables(id).size(), 3);
    EXPECT_EQ(order("ODB_OBS")->asString(), QStringLiteral("PEDIDO PARA REVENDA")) << "not one blank more per save";
}

TEST_F(OrderBuy, cancellingVoidsTheOrderUnlessAnyPayableIsSettled)
{
    const int id = savedOrder();
    // Only the last of the three instalments is closed.
    exec(QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_STATUS = 'Z' WHERE ODB_ID = :ID AND ACP_NUMBERPARC = 3"), byId(id));
    ASSERT_TRUE(orderEntry->Load(QString::number(id)).ok());
    // The cursor is put on the first, still open instalment, so a check of the current row alone
    // would let the cancellation through.
    orders->cdsAccountPayable->First();
    OrderBuyPosting posting(*orderEntry);
    EXPECT_EQ(posting.Cancel(true).message, QStringLiteral("Pedido já baixado no Financeiro!")) << "the last one is closed";
    // The table is put back by SQL, and the load that follows is needed for the data sets to see
    // it.
    exec(QStringLiteral("UPDATE ACCOUNTPAYABLE SET ACP_STATUS = 'O' WHERE ODB_ID = :ID"), byId(id));

    ASSERT_TRUE(orderEntry->Load(QString::number(id)).ok());
    // With false the call only asks: it returns Confirm and the question, and the caller calls
    // again with true after a yes.
    const Outcome asked = posting.Cancel(false);
    EXPECT_EQ(asked.kind, Outcome::Confirm);
    EXPECT_EQ(asked.message, QStringLiteral("Deseja Excluir este Pedido ?"));
    const Outcome done = posting.Cancel(true);
    EXPECT_EQ(done.message, QStringLiteral("Pedido de compra cancelada com sucesso!!"));
    // After the cancellation the order is closed in memory too.
    EXPECT_FALSE(orders->cdsOrderBuy->Active());
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = :ID"), byId(id)).toString(), QStringLiteral("I"));
    // The rows are kept and marked I, not deleted, so each count looks for rows with another
    // status.
    for (const char* sql : {"SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODB_ID = :ID AND PRS_STATUS <> 'I'",
                            "SELECT COUNT(*) FROM PRICEPRODUCT WHERE ODB_ID = :ID AND PRP_STATUS <> 'I'",
                            "SELECT COUNT(*) FROM ACCOUNTPAYABLE WHERE ODB_ID = :ID AND ACP_STATUS <> 'I'"})
        EXPECT_EQ(count(QString::fromLatin1(sql), byId(id)), 0) << sql;
    // Voided stock rows no longer count, so the 10 credited by the save are gone.
    EXPECT_EQ(directStock(kRice), Money());
    EXPECT_EQ(orderEntry->Load(QString::number(id)).kind, Outcome::NotFound) << "a cancelled order is not loaded";
}

TEST_F(OrderBuy, aCancellationTheDatabaseRefusesLeavesTheOrderAsItWas)
{
    const int id = savedOrder();
    ASSERT_TRUE(orderEntry->Load(QString::number(id)).ok());
    // Someone else's change makes the payables' rows refuse theirs.
    exec(QStringLiteral("CREATE EXCEPTION E_NO_VOID 'parcela travada'"));
    // The trigger refuses only the change to status I, so the save and other updates of payables
    // still work. The exception has to exist before the trigger can name it.
    exec(QStringLiteral("CREATE TRIGGER T_NO_VOID FOR ACCOUNTPAYABLE BEFORE UPDATE AS BEGIN "
                        "IF (NEW.ACP_STATUS = 'I') THEN EXCEPTION E_NO_VOID; END"));
    OrderBuyPosting posting(*orderEntry);
    const Outcome r = posting.Cancel(true);
    // A database error is a failure, not a refusal: message holds the text for the clerk and
    // reason the database's own words.
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.message, QStringLiteral("Erro ao cancelar o Pedido de Compra: o pedido continua como estava."));
    EXPECT_TRUE(r.reason.contains(QStringLiteral("parcela travada"))) << r.reason.toStdString();
    EXPECT_TRUE(orders->HasOrder());
    // The order in memory must be put back as well as the table, otherwise the window would show a
    // void order.
    EXPECT_EQ(order("ODB_STATUS")->asString(), QStringLiteral("O"));
    // No change is left pending, so a later save cannot send the abandoned status to the database.
    EXPECT_EQ(orders->cdsOrderBuy->ChangeCount(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = :ID"), byId(id)).toString(), QStringLiteral("O"));
    // The stock credit is untouched although another table's row caused the error: the
    // cancellation takes effect as a whole or not at all.
    EXPECT_EQ(directStock(kRice), money("10"));
    // The error is also written to the day log.
    EXPECT_TRUE(dayLog.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Erro ao cancelar Pedido de Compra")));
}

TEST_F(OrderBuy, aSalePriceChangedFromAnItemIsAskedWrittenAndLogged)
{
    newOrder();
    ASSERT_TRUE(addOrderItem(kRice, "1", "10").ok());
    // The first call only asks and names both prices; the table is read next to show that 25.90 is
    // still there.
    const Outcome asked = orderEntry->ChangeSalePrice(money("27.5"), false);
    EXPECT_EQ(asked.kind, Outcome::Confirm);
    EXPECT_EQ(asked.message,
              QStringLiteral("Confirma a alteração do Preço de Venda do produto [ 1 - ARROZ TIPO 1 5KG ] de R$25,90 para R$27,50 ?"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT PRD_PRICESALE FROM PRODUCT WHERE PRD_ID = 1"))), money("25.90"));
    // A negative price is refused even with the confirmation given, so the flag does not skip the
    // check.
    EXPECT_TRUE(orderEntry->ChangeSalePrice(money("-1"), true).refused());
    ASSERT_TRUE(orderEntry->ChangeSalePrice(money("27.5"), true).ok());
    EXPECT_EQ(money(value(QStringLiteral("SELECT PRD_PRICESALE FROM PRODUCT WHERE PRD_ID = 1"))), money("27.5"));
    // The open item shows the new price at once, without loading the order again.
    EXPECT_EQ(item("PRD_PRICESALE")->asMoney(), money("27.5"));
    // contains compares a whole log line, so the blank at the end is part of the expected text.
    EXPECT_TRUE(dayLog.lines().contains(
        QStringLiteral("Preço de Venda do produto 1 alterado de R$25,90 para R$27,50 por MARIA no Pedido de Compra ")));
}

TEST_F(OrderBuy, thePriceChangeRightIsASupervisorsWithTheProductItem)
{
    // User 2 is an ordinary clerk by type and gets the same option row as the supervisor, so only
    // the user type separates the first and the last case.
    exec(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) "
                        "VALUES (2, 'JOSE CAIXA', 'JOSE', 'A', 0)"));
    const struct {
        const char* name;
        int user;
        const char* item;
        const char* status;
        bool may;
    } cases[] = {
        {"supervisor with the item", 1, "frmProduct", nullptr, true},
        {"supervisor with the item retired", 1, "frmProduct", "I", false},
        {"supervisor with another item", 1, "frmCity", nullptr, false},
        {"clerk with the item", 2, "frmProduct", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that one option row decides the result and its fixed key 1 can
        // be used again.
        exec(QStringLiteral("DELETE FROM USERSXOPTIONS"));
        exec(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC, USO_STATUS) VALUES (1, :U, :ITEM, :S)"),
             {{QStringLiteral("U"), c.user},
              {QStringLiteral("ITEM"), QString::fromLatin1(c.item)},
              {QStringLiteral("S"), c.status ? QVariant(QString::fromLatin1(c.status)) : QVariant()}});
        // The right is read from the database for the given user, so the change of rows between
        // cases takes effect without a new logon.
        EXPECT_EQ(MayChangeProductPrices(db, c.user), c.may);
    }
}

} // namespace
