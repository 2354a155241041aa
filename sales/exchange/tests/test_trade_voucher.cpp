// The goods-exchange voucher on a real embedded database: the returned products
// listed, the voucher recorded through the purchase-order module with its links,
// price rows and stock credits, and the open vouchers found and printed.

#include "sales/presale/tests/PreSaleFixture.h"

#include "core/base/Config.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "sales/exchange/TradeVoucher.h"

using namespace presaletest;

namespace {

// Gives the queries below their :ID parameter, so one map serves each count and select of a
// voucher's rows.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

// Runs a TradeVoucher for user 2 over the two data modules the base fixture holds. Open is called
// in SetUp, so each test starts with the company already looked up.
class TradeVoucherTest : public PreSaleFixture
{
protected:
    void SetUp() override
    {
        PreSaleFixture::SetUp();
        trade = std::make_unique<TradeVoucher>(*dm, *buy, 2);
        trade->Open();
    }
    void TearDown() override
    {
        // The voucher borrows both modules by reference, so it goes before the base fixture is
        // torn down.
        trade.reset();
        PreSaleFixture::TearDown();
    }
    // Reads a field of the list's current line, so the answer depends on which product was added
    // or changed last.
    DataField* line(const char* n) { return trade->ProductList()->FieldByName(QString::fromLatin1(n)); }
    std::unique_ptr<TradeVoucher> trade;
};

TEST_F(TradeVoucherTest, returnedProductsAreListedOnceAndValuedAtTheirPromotionPrice)
{
    EXPECT_EQ(trade->CompanyName(), QStringLiteral("LOJA MODELO LTDA"));
    // The same bar code three times: each search answers 1, although only the first brings in a
    // line and the other two raise its quantity.
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(trade->SearchProducts(QStringLiteral("7891000100103"), QString()), 1);
    ASSERT_EQ(trade->ProductList()->RecordCount(), 1);
    EXPECT_EQ(line("IOS_QUANTIDY")->asString(), QStringLiteral("3,00"));
    // Three at 25,90 make 77,70, so the total follows the quantity as it is counted up.
    EXPECT_EQ(line("IOS_VALUETOT")->asMoney(), money("77.70"));
    // A promotion counts even when it is over: the customer paid that price.
    ASSERT_EQ(trade->SearchProducts(QString(), QString::number(kOldPromotion)), 1);
    EXPECT_EQ(line("IOS_VALUEUNIT")->asString(), QStringLiteral("10,00"));
    // Quotes and operators typed into either box stay part of the searched value, so no product
    // matches and nothing is added.
    EXPECT_EQ(trade->SearchProducts(QStringLiteral("1' OR '1'='1"), QString()), 0);
    EXPECT_EQ(trade->SearchProducts(QString(), QStringLiteral("1 OR 1=1")), 0);

    // The new quantity and unit value replace the old ones and the total is worked out again: 2 x
    // 9,50 = 19,00.
    trade->ChangeCurrentLine(money("2"), money("9.50"));
    EXPECT_EQ(line("IOS_VALUETOT")->asMoney(), money("19"));
    // The removal takes its answers as an argument, so the helper can supply the confirmation and
    // keep the question that was asked. The other product stays listed.
    const AnsweredRun removed = RunAnswering([this](const Confirmations& a) { return trade->RemoveCurrentLine(a); });
    EXPECT_TRUE(done(removed.outcome));
    EXPECT_EQ(removed.asked, QStringList{"Deseja apagar o produto [CAFE 500G]"});
    EXPECT_EQ(trade->ProductList()->RecordCount(), 1);
}

TEST_F(TradeVoucherTest, aVoucherIsAPurchaseOrderOfTheShopWithItsLinksPricesAndStockCredits)
{
    // An empty list is worth zero, which refuses the voucher.
    const Outcome empty = trade->Generate();
    EXPECT_TRUE(empty.refused());
    EXPECT_EQ(empty.message, QStringLiteral("Valor de trca deve ser maior que zero!"));

    // Two at 25,90 and one at 6,50 make 58,30: three units on two lines, the figures the checks
    // below rely on.
    trade->SearchProducts(QStringLiteral("7891000100103"), QString());
    trade->SearchProducts(QStringLiteral("7891000100103"), QString());
    trade->SearchProducts(QStringLiteral("7894900011517"), QString());
    const Outcome made = trade->Generate();
    ASSERT_TRUE(done(made));
    EXPECT_FALSE(trade->MadeForPreSale());
    // A voucher made alone is searched as soon as it is recorded, so the print dataset already
    // stands on it and gives its number.
    const int id = dm->cdsPrintTrade->FieldByName(QStringLiteral("ODB_ID"))->asInteger();
    EXPECT_EQ(trade->ExchangeId(), id);
    EXPECT_EQ(made.message, QStringLiteral("Troca / Vale Presente Nro [%1] gerado com sucesso!").arg(id));
    EXPECT_TRUE(trade->ProductList()->IsEmpty()) << "the goods cannot go on a second voucher";
    EXPECT_EQ(dm->cdsPrintTrade->RecordCount(), 1);
    EXPECT_EQ(dm->cdsPrintTrade->FieldByName(QStringLiteral("VALOR"))->asMoney(), money("58.30"));

    const DbResult head = db.query(QStringLiteral("SELECT SUP_ID, PAY_ID, TPT_ID, ODB_STATUS, ODB_QUANTIDY, ODB_VALUETOTGERAL, "
                                                  "ODB_NUMBER FROM ORDERBUY WHERE ODB_ID = :ID"),
                                   byId(id));
    ASSERT_EQ(head.rowCount(), 1);
    EXPECT_EQ(head.value(0, 0).toInt(), 999999);
    EXPECT_EQ(head.value(0, 1).toInt(), 999999);
    // Operation 6 is the row this test changes further down, first to stop the stock moves and
    // then to leave no exchange operation at all.
    EXPECT_EQ(head.value(0, 2).toInt(), 6);
    EXPECT_EQ(head.value(0, 3).toString(), QStringLiteral("O"));
    EXPECT_EQ(money(head.value(0, 4)), money("3"));
    EXPECT_EQ(money(head.value(0, 5)), money("58.30"));
    EXPECT_EQ(head.value(0, 6).toString(), QString::number(id));
    // Items, links and prices have one row for each listed product, not for each unit: two rows
    // here, while the order's quantity is 3.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMORDERBUY WHERE ODB_ID = :ID"), byId(id)), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TRADESALE WHERE ODB_ID = :ID"), byId(id)), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEPRODUCT WHERE ODB_ID = :ID AND PRP_STATUS = 'A'"), byId(id)), 2);
    // Ordered by product so that row 0 is a known one: the product scanned twice, credited with 2
    // in a single row.
    const DbResult stock = db.query(QStringLiteral("SELECT PRD_ID, PRS_QTDE, PRS_DC FROM PRODUCTXSTOCK WHERE ODB_ID = :ID "
                                                   "ORDER BY PRD_ID"),
                                    byId(id));
    ASSERT_EQ(stock.rowCount(), 2);
    EXPECT_EQ(money(stock.value(0, 1)), money("2")) << "the returned goods come back into stock";
    EXPECT_EQ(stock.value(0, 2).toString(), QStringLiteral("C"));

    // Without stock moves the voucher writes no stock row.
    exec(QStringLiteral("UPDATE TYPEOPERATION SET TPT_GERESTOCK = 'N' WHERE TPT_ID = 6"));
    // The list was emptied by the first voucher, so the product has to be added again before a
    // second one can be made.
    trade->SearchProducts(QStringLiteral("7891000100103"), QString());
    ASSERT_TRUE(done(trade->Generate()));
    const int second = dm->cdsPrintTrade->FieldByName(QStringLiteral("ODB_ID"))->asInteger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODB_ID = :ID"), byId(second)), 0);

    // With another finality, operation 6 no longer counts as the exchange operation, and Generate
    // refuses without falling back on a different one.
    exec(QStringLiteral("UPDATE TYPEOPERATION SET TPT_FINALITY = '1' WHERE TPT_ID = 6"));
    trade->SearchProducts(QStringLiteral("7891000100103"), QString());
    const Outcome noType = trade->Generate();
    EXPECT_TRUE(noType.refused());
    EXPECT_EQ(noType.message, QStringLiteral("Tipo de Operação não configurado para Troca de Mercadoria!"));
    EXPECT_EQ(trade->ProductList()->RecordCount(), 1) << "the list stays on screen";
}

TEST_F(TradeVoucherTest, aVoucherMadeWhileKeyingGoesToThePreSaleAndAUsedOneIsNeitherListedNorAccepted)
{
    // A pre-sale is opened and ForPreSale called before Generate, since that mark decides whether
    // the voucher goes to the sale or is announced alone.
    start();
    trade->ForPreSale();
    trade->SearchProducts(QStringLiteral("7894900011517"), QString());
    const Outcome made = trade->Generate();
    ASSERT_TRUE(done(made));
    ASSERT_TRUE(trade->MadeForPreSale());
    EXPECT_GT(trade->ExchangeId(), 0);
    EXPECT_EQ(trade->ExchangeValue(), money("6.50")) << "its promotion price";
    EXPECT_TRUE(made.message.isEmpty()) << "no announcement: the pre-sale takes it";
    const int voucher = trade->ExchangeId();
    ClientDataSet* order = dm->cdsOrderSale;
    // The pre-sale takes the voucher's number and value as a credit. The 25,90 product less 6,50
    // leaves the 19,40 paid in cash.
    counter->VoucherMade(voucher, trade->ExchangeValue());
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    ASSERT_TRUE(done(checkout({{kCash, "19.40"}})));

    // Searched by its own number, the voucher could only be left out because the closed sale has
    // used it.
    trade->SearchVouchers(QString::number(voucher));
    EXPECT_TRUE(dm->cdsPrintTrade->IsEmpty()) << "a used voucher is not offered for printing";
    // On a second pre-sale the number is put in the field first and the key's step run after it,
    // the order in which a clerk would do it.
    start();
    order->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(voucher);
    const Outcome used = counter->KeyEntered(PreSaleKey::Voucher);
    EXPECT_TRUE(used.refused());
    EXPECT_EQ(used.message, QStringLiteral("O campo compra é inválido"));
    EXPECT_EQ(used.field, QStringLiteral("ODB_ID"));
    // The refused voucher brings no credit into the new sale.
    EXPECT_EQ(order->FieldByName(QStringLiteral("ODB_VALUETOTGERAL"))->asMoney(), Money());
}

TEST_F(TradeVoucherTest, eachMarkedVoucherPrintsAReceiptOfItsOwn)
{
    // Generate empties the list each time, so this makes two vouchers of one product each, worth
    // 25,90 and 6,50.
    for (const char* code : {"7891000100103", "7894900011517"}) {
        trade->SearchProducts(QString::fromLatin1(code), QString());
        ASSERT_TRUE(done(trade->Generate()));
    }
    // Without a number the search lists both open vouchers, where the last Generate had left only
    // its own.
    trade->SearchVouchers(QString());
    ASSERT_EQ(dm->cdsPrintTrade->RecordCount(), 2);
    // ToggleMark works on the current row, so the loop moves the cursor to mark them one by one.
    for (dm->cdsPrintTrade->First(); !dm->cdsPrintTrade->Eof(); dm->cdsPrintTrade->Next())
        trade->ToggleMark();
    // Cleared first, so that the counts below cover this printing alone.
    PrinterCapture::clear();
    EXPECT_EQ(trade->PrintMarked().value, 2);
    EXPECT_EQ(PrinterCapture::writeCount(QStringLiteral("presale")) > 0, true);
    const DecodedPrint p = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("presale")), 1);
    // The title and the validity line appear once on each receipt, hence 2, while each amount
    // belongs to one voucher and is found once.
    EXPECT_EQ(p.lines.filter(QStringLiteral("TROCA DE MERCADORIA")).size(), 2);
    EXPECT_EQ(p.lines.filter(QStringLiteral("CREDITO EM MERCADORIA:  25,90")).size(), 1);
    EXPECT_EQ(p.lines.filter(QStringLiteral("CREDITO EM MERCADORIA:  6,50")).size(), 1);
    EXPECT_EQ(p.lines.filter(QStringLiteral("PRAZO DE VALIDADE [ 07 ] DIAS")).size(), 2);
    // One cut for each voucher shows two separate receipts, not one long strip.
    EXPECT_EQ(p.commandsNamed(QStringLiteral("cut")).size(), 2);

    // Unmarked, nothing prints.
    trade->ToggleMark();
    // The toggle above took the mark off the row the cursor stood on; moving to the first row
    // takes it off the other.
    dm->cdsPrintTrade->First();
    trade->ToggleMark();
    EXPECT_EQ(trade->PrintMarked().value, 0);

    // A printer that cannot be reached prints nothing and says why, once.
    trade->ToggleMark();
    // One voucher is marked again and the port points to a device that does not exist, so the
    // receipt fails when the printer is opened.
    Config().PRINTPORT = QStringLiteral("/dev/tivra-no-such-port");
    const OutcomeWith<int> unprinted = trade->PrintMarked();
    EXPECT_EQ(unprinted.value, 0);
    EXPECT_TRUE(unprinted.refused());
    // The printer's own reason comes first and the general line last; the text between them is
    // left open.
    EXPECT_TRUE(unprinted.message.startsWith(QStringLiteral("Erro ao Ativar POS, Verifique a Impressora Não Fiscal!")));
    EXPECT_TRUE(unprinted.message.endsWith(QStringLiteral("\nImpressora não configurada!"))) << unprinted.message.toStdString();
}

} // namespace
