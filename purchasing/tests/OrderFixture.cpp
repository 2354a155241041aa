/*
 * Extends the purchase shop with the rows that purchase orders need and drives order entry step by
 * step, as its screens would. SetUp seeds the test's own database copy and then builds the order
 * module with the header and item entries that work on it. A test usually calls newOrder, then
 * addOrderItem for each line, then postOrder, and looks at the results through order, item and
 * price, which read the datasets of that same module. The base fixture's SetUp must run first and
 * its TearDown last, because it owns the database connection used throughout.
 */
#include "purchasing/tests/OrderFixture.h"

namespace purchasetest {

namespace {

// Run from top to bottom after the purchase seed, whose company, cities, groups and figure 1 these
// rows rely on. Figure 6 is inserted before its two rules and before product 8, which refer to it.
// Neighbouring literals join into one statement and a comma ends it, so a comma left out would
// merge two statements into one.
const char* const kOrderSeed[] = {
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERSINTEG, "
    "TPT_GERCONT, TPT_GERBOOKFISC, TPT_TYPEOPERATION, TPT_FIELDPRICE, TPT_OBS, OCC_ID, COP_ID) "
    "VALUES (20, 'PEDIDO DE COMPRA', 'A', 'S', 'S', 'N', 'N', 'N', 3, 0, 'PEDIDO PARA REVENDA', 1, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, "
    "TPT_FIELDPRICE, COP_ID) VALUES (21, 'PEDIDO BONIFICADO', 'A', 'N', 'S', 3, 0, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, "
    "TPT_FIELDPRICE, OCC_ID, COP_ID) VALUES (22, 'PEDIDO A PRECO DE VENDA', 'A', 'S', 'N', 3, 3, 1, 1)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_PERCJROS, PAY_INPUT) "
    "VALUES (4, 'BOLETO 3X COM JUROS', 'A', 3, 30, 10, 'S')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_INPUT) "
    "VALUES (5, 'BOLETO 30 DIAS', 'A', 1, 30, 'S')",
    "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (6, 'BEBIDAS', 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (20, 6, 1, 'SP', 'SP', 1, '15', '00', 18, 'A')",
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (21, 6, 1, 'SP', 'SP', 1, '2', '00', 21.65, 'A')",
    // Figure 1 bought inside Paraná at 12.
    "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, IFG_OPERATION, "
    "IFG_ALIQUOTA, IFG_STATUS) VALUES (22, 1, 1, 'PR', 'PR', 1, '15', '00', 12, 'A')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_NCM, PRD_CODFISCAL, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_TYPEDISCOUNT, PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
    "VALUES (8, 1, 1, 6, 'AGUA MINERAL 500ML', '7891000300107', '22011000', 'W8', 3.50, 'UN', 'F', 'S', 'A', 'NC', 30, 40, 0)",
    "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (22, 22, 'BEBIDAS')",
    "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (19, 19, 'PREPARACOES DE CEREAIS')",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SBG_STATUS, SSP_ID, GRP_ID) VALUES (1, 'DIVERSOS', 'A', 1, 1)",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM) VALUES (1, 'AGUAS', '22011000')",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM) VALUES (2, 'REFRIGERANTES', '22021000')",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM) VALUES (3, 'BISCOITOS', '19053100')",
    // The products and references seeded by hand lie below the counters' first keys.
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRD_ID', 100, 'A')",
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PDS_ID', 100, 'A')",
};

// Code and value pairs, written for both companies. None of the codes occurs in the purchase
// fixture's own list, so these rows add to that list without duplicating it.
const char* const kParameters[][2] = {
    {"SESGRUSUB", "1"}, {"FIGUREFISCAL", "1"}, {"MARKUP", "30"}, {"MARGEM", "40"}, {"PRICEPRODUCTNULL", "1"},
};

} // namespace

void OrderFixture::SetUp()
{
    // Opens the copied database that the inserts below write to.
    PurchaseFixture::SetUp();
    for (const char* sql : kOrderSeed)
        exec(QString::fromUtf8(sql));
    for (const auto& p : kParameters)
        for (int company : {kCompany, kBranch})
            exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :CODE, :VALUE, 'A', CURRENT_DATE, 'ADM', :COP)"),
                 {{QStringLiteral("CODE"), QString::fromLatin1(p[0])},
                  {QStringLiteral("VALUE"), QString::fromLatin1(p[1])},
                  {QStringLiteral("COP"), company}});
    // The module comes first, since both entries are built on a reference to it.
    orders = std::make_unique<TDmOrderBuy>(db);
    orderEntry = std::make_unique<OrderBuyEntry>(*orders);
    orderItems = std::make_unique<ItemOrderBuyEntry>(*orders);
}

void OrderFixture::TearDown()
{
    // Taken down in reverse: the entries refer to the module and the module to the connection,
    // which the base TearDown closes at the end.
    orderItems.reset();
    orderEntry.reset();
    orders.reset();
    PurchaseFixture::TearDown();
}

DataField* OrderFixture::order(const char* name) const
{
    return orders->cdsOrderBuy->FieldByName(QString::fromLatin1(name));
}

DataField* OrderFixture::item(const char* name) const
{
    return orders->cdsItemOrderBuy->FieldByName(QString::fromLatin1(name));
}

DataField* OrderFixture::price(const char* name) const
{
    return orders->cdsPriceProduct->FieldByName(QString::fromLatin1(name));
}

// Fills in the header one code at a time, writing the field and then having it checked, as Enter
// does on the screen. A refused code fails the test with the field's name and the message.
void OrderFixture::newOrder(int type, int supplier, int payment)
{
    ASSERT_TRUE(orderEntry->NewOrder().ok());
    // The fatal assertion leaves only this lambda, so after a refused code the remaining ones are
    // still keyed.
    const auto keyed = [this](const char* name, int code, OrderReference kind) {
        order(name)->setAsInteger(code);
        const Outcome r = orderEntry->ReferenceEntered(kind);
        ASSERT_TRUE(r.ok()) << name << ": " << r.text().toStdString();
    };
    keyed("TPT_ID", type, OrderReference::TypeOperation);
    keyed("SUP_ID", supplier, OrderReference::Supplier);
    // The earlier steps may already have set a payment method. It is then kept, and the payment
    // argument has no effect.
    if (order("PAY_ID")->isNull())
        keyed("PAY_ID", payment, OrderReference::Payment);
}

// Adds one line and returns the first outcome that is not ok, so a test can check a refusal as
// well as a success. Amounts are text and go through money().
Outcome OrderFixture::addOrderItem(int product, const char* quantity, const char* unit, const char* discount)
{
    const Outcome started = orderEntry->StartItemInsert();
    if (!started.ok())
        return started;
    item("PRD_ID")->setAsInteger(product);
    const Outcome found = orderItems->ProductEntered();
    // A refused product cancels the started line and reports the dialog as closed without saving,
    // so the order is not left in the middle of an insert.
    if (!found.ok()) {
        orderItems->Cancel();
        orderEntry->ItemDialogClosed(false);
        return found;
    }
    // Set after ProductEntered, so the values typed here replace whatever the product lookup put
    // in these fields.
    item("IOB_QUANTIDY")->setAsMoney(money(quantity));
    item("IOB_VALUEUNIT")->setAsMoney(money(unit));
    item("IOB_VALUEDISCOUNT")->setAsMoney(money(discount));
    const Outcome posted = orderItems->PostItem();
    if (!posted.ok())
        orderItems->Cancel();
    // Reached whether the line was saved or not; the flag tells the order entry which of the two
    // happened.
    orderEntry->ItemDialogClosed(posted.ok());
    return posted;
}

// Each call uses a new posting object. It is built on the order entry, not directly on the module.
Outcome OrderFixture::postOrder()
{
    OrderBuyPosting posting(*orderEntry);
    return posting.Post();
}

int OrderFixture::orderId() const
{
    return orders->cdsOrderBuy->FieldByName(QStringLiteral("ODB_ID"))->asInteger();
}

} // namespace purchasetest
