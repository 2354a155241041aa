// What is done with a saved pre-sale on a real embedded database: its receipt on
// the capture printer and its A4 print set, the deletion with its checks and the
// voucher voided in the same transaction, dropping a pre-sale being keyed, the
// promotion coupons, closing a command order and the export file.

#include "sales/presale/tests/PreSaleFixture.h"

#include "core/base/Config.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "sales/ReceiptPrinting.h"
#include "sales/exchange/TradeVoucher.h"
#include "sales/presale/PreSaleCommands.h"
#include "sales/presale/PreSaleCoupons.h"
#include "sales/presale/PreSaleExport.h"
#include "sales/presale/PreSalePrinting.h"

#include <QDir>
#include <QFile>

using namespace presaletest;

namespace {

QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

DecodedPrint printed()
{
    return DecodePrinterOutput(PrinterCapture::take(QStringLiteral("presale")), 1);
}

class PreSaleCommandsTest : public PreSaleFixture
{
protected:
    void chooseCustomer(int customer)
    {
        ClientDataSet* order = dm->cdsOrderSale;
        order->FieldByName(QStringLiteral("PEO_ID"))->setAsInteger(customer);
        ASSERT_TRUE(counter->KeyEntered(PreSaleKey::Customer).ok);
        order->FieldByName(QStringLiteral("SLM_ID"))->setAsInteger(kSalesman);
        ASSERT_TRUE(counter->KeyEntered(PreSaleKey::Salesman).ok);
    }
    // A saved pre-sale of rice and beans.
    int saved(int payment = kCash, const char* amount = "34.40", int customer = kFinalConsumer)
    {
        counter->NewPreSale();
        if (customer != kFinalConsumer)
            chooseCustomer(customer);
        EXPECT_TRUE(scan(QStringLiteral("7891000100103")).posted);
        counter->CodeByEan = false;
        EXPECT_TRUE(scan(QStringLiteral("2")).posted);
        const PreSalePosting::Result r = checkout({{payment, amount}});
        EXPECT_TRUE(r.saved) << boxes->texts().join(QLatin1Char('|')).toStdString();
        PrinterCapture::clear();
        boxes->clear();
        return r.orderId;
    }
    QString status(const char* table, const char* column, int id)
    {
        return value(QStringLiteral("SELECT MIN(%1) || MAX(%1) FROM %2 WHERE ODS_ID = :ID")
                         .arg(QString::fromLatin1(column), QString::fromLatin1(table)),
                     byId(id))
            .toString();
    }
};

TEST_F(PreSaleCommandsTest, theReceiptAfterTheSaveOpensTheDrawerAndAReprintDoesNot)
{
    const int id = saved();
    PrintAfterPosting(*counter, {});
    ASSERT_EQ(boxes->texts(), QStringList{"Deseja imrimir a Pré Venda ?"});
    DecodedPrint first = printed();
    EXPECT_EQ(first.lines.filter(QStringLiteral("** NAO TEM VALOR FISCAL **")).size(), 1)
        << first.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(first.lines.filter(QStringLiteral("ARROZ TI")).size() == 1);
    EXPECT_EQ(first.lines.filter(QStringLiteral("- Nro: %1 ").arg(id)).size(), 1) << first.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first.commandsNamed(QStringLiteral("cut")), QStringList{"cut(partial)"});
    EXPECT_EQ(first.commandsNamed(QStringLiteral("drawer")), QStringList{"drawer(1)"});
    EXPECT_EQ(counter->IsReprint, QStringLiteral("S"));

    ReprintPreSale(*counter, id, {});
    const DecodedPrint again = printed();
    EXPECT_EQ(again.lines, first.lines);
    EXPECT_TRUE(again.commandsNamed(QStringLiteral("drawer")).isEmpty()) << "a reprint keeps the drawer shut";

    // PRINTPRESALE "1": neither question nor receipt.
    setParameter(QStringLiteral("PRINTPRESALE"), QStringLiteral("1"));
    PreSaleCounter quiet(*dm, *buy, {2, QStringLiteral("JOSE")});
    boxes->clear();
    PrintAfterPosting(quiet, {});
    EXPECT_TRUE(boxes->isEmpty());
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty());
}

TEST_F(PreSaleCommandsTest, thePaperIsCutByTheMakersBytesAndNothingGoesToAPrinterThatIsNotActive)
{
    struct Case {
        const char* maker;
        bool tanca;
        QByteArray bytes;
    } cases[] = {
        {"EPSON", false, QByteArray("\x1D\x56\x01", 3)}, {" bematech ", false, QByteArray("\x1B\x6D", 2)},
        {"TANCA", true, QByteArray("\x1B\x6D", 2)},      {"TANCA", false, QByteArray()},
        {"DIEBOLD", false, QByteArray("\x0A\x11", 2)},   {"ZEBRA", true, QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaperCutBytes(QString::fromLatin1(c.maker), c.tanca), c.bytes) << c.maker;

    Config().PRINTPORT = QStringLiteral("/dev/tivra-no-such-port");
    EXPECT_FALSE(PrintReceiptLines({QStringLiteral("linha")}));
    ASSERT_EQ(boxes->count(), 1);
    EXPECT_TRUE(boxes->last().text.startsWith(QStringLiteral("Erro ao Ativar POS, Verifique a Impressora Não Fiscal!")));
}

TEST_F(PreSaleCommandsTest, theA4PrintSetFillsAPageAndCarriesTheObservation)
{
    setParameter(QStringLiteral("TYPEOPERATION"), QString::number(kPlainType));
    PreSaleCounter plain(*dm, *buy, {2, QStringLiteral("JOSE")});
    ASSERT_TRUE(plain.NewPreSale().ok);
    ASSERT_TRUE(plain.EnterCode(QStringLiteral("7891000100103")).posted);
    ASSERT_TRUE(plain.EnterCode(QStringLiteral("7894900011517")).posted);
    PreSalePosting posting(plain);
    ASSERT_TRUE(posting.Prepare().needsPayment);
    PreSalePayment dialog(*dm);
    dialog.SaleTotal = money("33.90");
    dialog.Show();
    dialog.PaymentCode = QString::number(kCash);
    ASSERT_TRUE(dialog.Post().close);
    const PreSalePosting::Result r = posting.Complete(&dialog);
    ASSERT_TRUE(r.saved) << boxes->texts().join(QLatin1Char('|')).toStdString();

    int reports = 0;
    ReprintPreSale(plain, r.orderId, [&reports](TDmOrderSale&) { ++reports; });
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty()) << "A4, not the receipt";
    ClientDataSet* print = dm->cdsPrint;
    ASSERT_EQ(print->RecordCount(), 16) << "two items, thirteen blank rows, the observation";
    print->First();
    EXPECT_EQ(print->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->asString(), QStringLiteral("ARROZ TIPO 1 5KG"));
    EXPECT_EQ(print->FieldByName(QStringLiteral("IOS_VALUETOT"))->asMoney(), money("25.90"));
    print->Last();
    EXPECT_EQ(print->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->asString(), QStringLiteral("RETIRAR NO BALCAO"));
    EXPECT_EQ(print->FieldByName(QStringLiteral("TOTALGERAL"))->asMoney(), money("33.90"));
    EXPECT_EQ(print->FieldByName(QStringLiteral("TOTALQTDE"))->asMoney(), money("2"));
}

TEST_F(PreSaleCommandsTest, aReprintWithoutTheCompanyBlockStoresNothingOfIt)
{
    const int id = saved();
    setParameter(QStringLiteral("COMPANYORDERSALE"), QStringLiteral("1"));
    PreSaleCounter hiding(*dm, *buy, {2, QStringLiteral("JOSE")});
    ReprintPreSale(hiding, id, {});
    const DecodedPrint p = printed();
    EXPECT_FALSE(p.lines.join(QLatin1Char('\n')).contains(QStringLiteral("RUA XV DE NOVEMBRO")));
    EXPECT_FALSE(p.lines.isEmpty());
    EXPECT_EQ(dm->cdsOrderSale->FieldByName(QStringLiteral("COP_ADDRESS"))->asString(), QStringLiteral("RUA XV DE NOVEMBRO"));
    EXPECT_EQ(dm->cdsOrderSale->ChangeCount(), 0);
}

TEST_F(PreSaleCommandsTest, aPreSaleIsNotDeletedOnceSettledOrTakenByThePointOfSale)
{
    const int cash = saved();
    ASSERT_TRUE(counter->LoadPreSale(cash));
    EXPECT_FALSE(DeletePreSale(*counter, {}).ok);
    EXPECT_EQ(boxes->texts(), QStringList{"Pré Venda já baixado no financeiro!"});

    boxes->clear();
    const int term = saved(kBillet2, "34.40", kAna);
    exec(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'S' WHERE ODS_ID = :ID"), byId(term));
    ASSERT_TRUE(counter->LoadPreSale(term));
    EXPECT_FALSE(DeletePreSale(*counter, {}).ok);
    EXPECT_EQ(boxes->texts(), QStringList{"Venda já enviada para o PAF-ECF"});
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", term), QStringLiteral("OO"));
}

TEST_F(PreSaleCommandsTest, deletingAsksASupervisorAndInactivatesEverythingWithTheVoucherInOneTransaction)
{
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, ODB_NUMBER, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, "
                        "ODB_STATUS, COP_ID, TPT_ID, ODB_VALUETOTGERAL, SYS_DATE) VALUES (401, '401', 999999, 1, 1, "
                        "CURRENT_DATE, CURRENT_DATE, 'O', 1, 6, 5, CURRENT_DATE)"));
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID, ODB_ID, SYS_DATE) "
                        "VALUES (4001, 1, 1, 'A', 'C', 1, 401, CURRENT_DATE)"));
    counter->NewPreSale();
    chooseCustomer(kAna);
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(401);
    ASSERT_TRUE(counter->KeyEntered(PreSaleKey::Voucher).ok);
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).posted);
    const PreSalePosting::Result r = checkout({{kBillet2, "20.90"}});
    ASSERT_TRUE(r.saved) << boxes->texts().join(QLatin1Char('|')).toStdString();
    const int id = r.orderId;
    boxes->clear();
    PrinterCapture::clear();

    // A refused supervisor check changes nothing.
    ASSERT_TRUE(counter->LoadPreSale(id));
    int asked = 0;
    EXPECT_FALSE(DeletePreSale(*counter, [&asked] { ++asked; return false; }).ok);
    EXPECT_EQ(asked, 1) << "the clerk is no supervisor";

    // A deletion that fails leaves the voucher as it was: both go in one transaction.
    // Another user removes the pre-sale's stock row meanwhile, so its update fails.
    ASSERT_TRUE(counter->LoadPreSale(id));
    DbConnection meddler(ScratchDbParams(path));
    meddler.execute(QStringLiteral("DELETE FROM PRODUCTXSTOCK WHERE ODS_ID = :ID"), byId(id));
    boxes->clear();
    EXPECT_FALSE(DeletePreSale(*counter, [] { return true; }).ok);
    EXPECT_TRUE(boxes->texts().contains(QStringLiteral("Erro ao grava registro"))) << boxes->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", id), QStringLiteral("OO"));
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 401")).toString(), QStringLiteral("O"));

    meddler.execute(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID, ODS_ID, "
                                   "SYS_DATE) VALUES (4003, 1, -1, 'A', 'D', 1, :ID, CURRENT_DATE)"),
                    byId(id));
    ASSERT_TRUE(counter->LoadPreSale(id));
    boxes->clear();
    ASSERT_TRUE(DeletePreSale(*counter, [] { return true; }).ok) << boxes->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes->texts(), (QStringList{"Deseja Excluir esta Pré Venda ?", "Pré venda cancelada com sucesso!!"}));
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", id), QStringLiteral("II"));
    EXPECT_EQ(status("PRODUCTXSTOCK", "PRS_STATUS", id), QStringLiteral("II"));
    EXPECT_EQ(status("ACCOUNTRECEIVABLE", "ACR_STATUS", id), QStringLiteral("II"));
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 401")).toString(), QStringLiteral("I"));
    EXPECT_EQ(value(QStringLiteral("SELECT PRS_STATUS FROM PRODUCTXSTOCK WHERE ODB_ID = 401")).toString(), QStringLiteral("I"));
    const DecodedPrint p = printed();
    EXPECT_EQ(p.lines.filter(QStringLiteral("** VENDA CANCELADA **")).size(), 1);
    EXPECT_EQ(p.commandsNamed(QStringLiteral("drawer")), QStringList{"drawer(1)"});
    EXPECT_FALSE(counter->PrintVisible);
}

TEST_F(PreSaleCommandsTest, aSupervisorDeletesWithoutBeingAskedAndAMissingVoucherDoesNotStopIt)
{
    PreSaleCounter supervisor(*dm, *buy, {1, QStringLiteral("MARIA")});
    counter.reset();
    ASSERT_TRUE(supervisor.NewPreSale().ok);
    ClientDataSet* order = dm->cdsOrderSale;
    order->FieldByName(QStringLiteral("PEO_ID"))->setAsInteger(kAna);
    ASSERT_TRUE(supervisor.KeyEntered(PreSaleKey::Customer).ok);
    order->FieldByName(QStringLiteral("SLM_ID"))->setAsInteger(kSalesman);
    ASSERT_TRUE(supervisor.KeyEntered(PreSaleKey::Salesman).ok);
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, ODB_NUMBER, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, "
                        "ODB_STATUS, COP_ID, TPT_ID, ODB_VALUETOTGERAL, SYS_DATE) VALUES (402, '402', 999999, 1, 1, "
                        "CURRENT_DATE, CURRENT_DATE, 'O', 1, 6, 5, CURRENT_DATE)"));
    order->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(402);
    ASSERT_TRUE(supervisor.KeyEntered(PreSaleKey::Voucher).ok);
    ASSERT_TRUE(supervisor.EnterCode(QStringLiteral("7891000100103")).posted);
    PreSalePosting posting(supervisor);
    ASSERT_TRUE(posting.Prepare().needsPayment);
    PreSalePayment dialog(*dm);
    dialog.SaleTotal = money("20.90");
    dialog.Show();
    dialog.PaymentCode = QString::number(kBillet2);
    ASSERT_TRUE(dialog.Post().close);
    const PreSalePosting::Result r = posting.Complete(&dialog);
    ASSERT_TRUE(r.saved) << boxes->texts().join(QLatin1Char('|')).toStdString();

    exec(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'I' WHERE ODB_ID = 402"));
    setParameter(QStringLiteral("PRINTPRESALE"), QStringLiteral("1"));
    PreSaleCounter quiet(*dm, *buy, {1, QStringLiteral("MARIA")});
    ASSERT_TRUE(quiet.LoadPreSale(r.orderId));
    PrinterCapture::clear();
    boxes->clear();
    int asked = 0;
    EXPECT_TRUE(DeletePreSale(quiet, [&asked] { ++asked; return false; }).ok);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(boxes->texts(), (QStringList{"Deseja Excluir esta Pré Venda ?",
                                           "Vale troca Nro [ 402 ] não encontrado; a pré venda é cancelada sem ele.",
                                           "Pré venda cancelada com sucesso!!"}));
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", r.orderId), QStringLiteral("II"));
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty()) << "PRINTPRESALE 1 prints no receipt";
}

TEST_F(PreSaleCommandsTest, abandoningAPreSaleVoidsOnlyAVoucherMadeWhileKeyingIt)
{
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, ODB_NUMBER, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, "
                        "ODB_STATUS, COP_ID, TPT_ID, ODB_VALUETOTGERAL, SYS_DATE) VALUES (403, '403', 999999, 1, 1, "
                        "CURRENT_DATE, CURRENT_DATE, 'O', 1, 6, 5, CURRENT_DATE)"));
    start();
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(403);
    ASSERT_TRUE(counter->KeyEntered(PreSaleKey::Voucher).ok);
    ASSERT_TRUE(counter->CancelPreSale().ok);
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 403")).toString(), QStringLiteral("O"))
        << "the customer's voucher stays his";

    start();
    TradeVoucher trade(*dm, *buy, 2);
    trade.Open();
    trade.ExchangeId = 99999;
    ASSERT_EQ(trade.SearchProducts(QStringLiteral("7891000100103"), QString()), 1);
    ASSERT_EQ(trade.Generate(), TradeVoucher::Outcome::ForPreSale) << boxes->texts().join(QLatin1Char('|')).toStdString();
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(trade.ExchangeId);
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_VALUETOTGERAL"))->setAsMoney(trade.ExchangeValue);
    counter->VoucherMadeHere = trade.ExchangeId;
    ASSERT_TRUE(counter->CancelPreSale().ok);
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = :ID"), byId(trade.ExchangeId)).toString(),
              QStringLiteral("I"));
    EXPECT_EQ(value(QStringLiteral("SELECT PRS_STATUS FROM PRODUCTXSTOCK WHERE ODB_ID = :ID"), byId(trade.ExchangeId)).toString(),
              QStringLiteral("I"));

    // A voucher that went meanwhile is reported; the pre-sale is dropped all the same.
    start();
    TradeVoucher another(*dm, *buy, 2);
    another.Open();
    another.ExchangeId = 99999;
    another.SearchProducts(QStringLiteral("7894900011517"), QString());
    ASSERT_EQ(another.Generate(), TradeVoucher::Outcome::ForPreSale);
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(another.ExchangeId);
    counter->VoucherMadeHere = another.ExchangeId;
    exec(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'I' WHERE ODB_ID = :ID"), byId(another.ExchangeId));
    boxes->clear();
    EXPECT_TRUE(counter->CancelPreSale().ok);
    EXPECT_EQ(boxes->count(), 2);
    EXPECT_TRUE(boxes->last().text.startsWith(QStringLiteral("Vale troca Nro [ ")));
    EXPECT_FALSE(counter->Keying());
}

TEST_F(PreSaleCommandsTest, promotionCouponsPrintOncePerFullAmountAndABadDivisorTurnsThemOff)
{
    counter->NewPreSale();
    counter->EnableQuantity();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).found);
    dm->cdsItemOrderSale->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("9"));
    ASSERT_TRUE(counter->PostItem().ok);
    const PreSalePosting::Result r = checkout({{kCash, "233.10"}});
    ASSERT_TRUE(r.saved) << boxes->texts().join(QLatin1Char('|')).toStdString();
    PrinterCapture::clear();
    boxes->clear();

    ASSERT_TRUE(CanPrintPromotionCoupons(*counter));
    EXPECT_EQ(PrintPromotionCoupons(*counter, QStringLiteral("MARIA DAS GRACAS"), QStringLiteral("(11)98765-4321")), 2);
    const DecodedPrint p = printed();
    EXPECT_EQ(p.lines.filter(QStringLiteral("Participante: MARIA DAS GRACAS")).size(), 2);
    EXPECT_EQ(p.lines.filter(QStringLiteral("Telefone: (11)98765-4321")).size(), 2) << "all nine digits";
    EXPECT_EQ(p.commandsNamed(QStringLiteral("cut")).size(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_PROMOTION FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.orderId)).toString(),
              QStringLiteral("S"));
    EXPECT_FALSE(CanPrintPromotionCoupons(*counter));
    EXPECT_EQ(boxes->texts(), QStringList{"Cupom promocional já impresso!"});

    for (const char* divisor : {"0", "CEM"}) {
        SCOPED_TRACE(divisor);
        exec(QStringLiteral("UPDATE ORDERSALE SET ODS_PROMOTION = 'N' WHERE ODS_ID = :ID"), byId(r.orderId));
        setParameter(QStringLiteral("PROMOTION"), QString::fromLatin1(divisor));
        PreSaleCounter off(*dm, *buy, {2, QStringLiteral("JOSE")});
        ASSERT_TRUE(off.LoadPreSale(r.orderId));
        boxes->clear();
        EXPECT_FALSE(CanPrintPromotionCoupons(off));
        ASSERT_EQ(boxes->count(), 1);
        EXPECT_TRUE(boxes->last().text.startsWith(QStringLiteral("Cupom promocional desligado")));
        EXPECT_EQ(PrintPromotionCoupons(off, QStringLiteral("X"), QString()), 0);
        EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty());
        EXPECT_EQ(value(QStringLiteral("SELECT ODS_PROMOTION FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.orderId)).toString(),
                  QStringLiteral("N"));
    }

    // A total below the amount prints nothing and still counts as printed.
    setParameter(QStringLiteral("PROMOTION"), QStringLiteral("1000"));
    PreSaleCounter high(*dm, *buy, {2, QStringLiteral("JOSE")});
    ASSERT_TRUE(high.LoadPreSale(r.orderId));
    ASSERT_TRUE(CanPrintPromotionCoupons(high));
    EXPECT_EQ(PrintPromotionCoupons(high, QStringLiteral("X"), QString()), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_PROMOTION FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.orderId)).toString(),
              QStringLiteral("S"));
}

TEST_F(PreSaleCommandsTest, closingACommandSpreadsItsDiscountAndStoresItsPayments)
{
    setParameter(QStringLiteral("TYPEOPERATION"), QString::number(kPlainType));
    PreSaleCounter table(*dm, *buy, {2, QStringLiteral("JOSE")});
    ASSERT_TRUE(table.NewPreSale().ok);
    ASSERT_TRUE(table.EnterCode(QStringLiteral("7891000100103")).posted);
    ASSERT_TRUE(table.EnterCode(QStringLiteral("7894900011517")).posted);
    PreSalePosting posting(table);
    ASSERT_TRUE(posting.Prepare().needsPayment);
    // The table's tab is saved with a first payment; the rest is paid at the close.
    PreSalePayment first(*dm);
    first.SaleTotal = money("33.90");
    first.Show();
    first.PaymentCode = QString::number(kCash);
    ASSERT_TRUE(first.Post().close);
    const PreSalePosting::Result r = posting.Complete(&first);
    ASSERT_TRUE(r.saved);
    boxes->clear();

    ASSERT_TRUE(CanCloseCommand(table));
    PreSalePayment closing(*dm);
    closing.SaleTotal = money("33.90");
    closing.Show();
    closing.Discount = money("10");
    closing.Recompute();
    EXPECT_EQ(closing.Total, money("30.51"));
    const int payments = dm->cdsOrderSalexPayment->RecordCount();
    closing.PaymentCode = QString::number(kCash);
    closing.Received = closing.Total;
    closing.Post();
    ASSERT_TRUE(CloseCommand(table, closing)) << boxes->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(IOS_VALUEDISCOUNT) FROM ITEMORDERSALE WHERE ODS_ID = :ID"), byId(r.orderId))),
              money("3.39"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.orderId))),
              money("30.51"));
    EXPECT_FALSE(value(QStringLiteral("SELECT ODS_CLOSED FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.orderId)).isNull());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALEXPAYMENT WHERE ODS_ID = :ID"), byId(r.orderId)), payments);

    exec(QStringLiteral("UPDATE ORDERSALE SET ODS_STATUS = 'Z' WHERE ODS_ID = :ID"), byId(r.orderId));
    ASSERT_TRUE(table.LoadPreSale(r.orderId));
    boxes->clear();
    EXPECT_FALSE(CanCloseCommand(table));
    EXPECT_TRUE(boxes->isEmpty()) << "a closed order is not even asked about";
}

// A method first used at the close adds a payment row: it is stored under a key of
// its own drawn at the close, beside the row saved with the tab.
TEST_F(PreSaleCommandsTest, aPaymentAddedAtTheCloseIsStoredUnderAKeyOfItsOwn)
{
    setParameter(QStringLiteral("TYPEOPERATION"), QString::number(kPlainType));
    PreSaleCounter table(*dm, *buy, {2, QStringLiteral("JOSE")});
    ASSERT_TRUE(table.NewPreSale().ok);
    ASSERT_TRUE(table.EnterCode(QStringLiteral("7891000100103")).posted);
    PreSalePosting posting(table);
    ASSERT_TRUE(posting.Prepare().needsPayment);
    PreSalePayment first(*dm);
    first.SaleTotal = money("25.90");
    first.Show();
    first.PaymentCode = QString::number(kCash);
    ASSERT_TRUE(first.Post().close);
    const PreSalePosting::Result r = posting.Complete(&first);
    ASSERT_TRUE(r.saved);

    ASSERT_TRUE(CanCloseCommand(table));
    PreSalePayment closing(*dm);
    closing.SaleTotal = money("25.90");
    closing.Show();
    closing.PaymentCode = QString::number(kNoEcfCode);
    closing.Received = closing.Total;
    closing.Post();
    ASSERT_TRUE(CloseCommand(table, closing)) << boxes->texts().join(QLatin1Char('|')).toStdString();
    const DbResult rows = db.query(QStringLiteral("SELECT OSP_ID, PAY_ID FROM ORDERSALEXPAYMENT WHERE ODS_ID = :ID ORDER BY OSP_ID"),
                                   byId(r.orderId));
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_GT(rows.value(0, 0).toInt(), 0);
    EXPECT_GT(rows.value(1, 0).toInt(), rows.value(0, 0).toInt());
    EXPECT_EQ(rows.value(0, 1).toInt(), int(kCash));
    EXPECT_EQ(rows.value(1, 1).toInt(), int(kNoEcfCode));
}

TEST_F(PreSaleCommandsTest, theExportWritesTheImportsColumnsAndNumbers)
{
    QDir().mkpath(PreSaleExportFolder());
    QFile earlier(PreSaleExportFolder() + QStringLiteral("/0000009999.TXT"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    const int id = saved();
    ASSERT_TRUE(counter->LoadPreSale(id));
    const QString file = ExportPreSale(*dm);
    EXPECT_EQ(file, PreSaleExportFolder() + QStringLiteral("/%1.TXT").arg(id, 10, 10, QLatin1Char('0')));
    EXPECT_FALSE(QFile::exists(earlier.fileName())) << "an earlier export is removed first";
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;"
                                       "ValorDesconto;ValorTotal;"));
    const QStringList rice = lines[1].split(QLatin1Char(';'));
    EXPECT_EQ(rice[0], QString::number(id));
    EXPECT_EQ(rice[2], QStringLiteral("1"));
    EXPECT_EQ(rice[4], QStringLiteral("7891000100103"));
    EXPECT_EQ(rice[6], QStringLiteral("1,000"));
    EXPECT_EQ(rice[8], QStringLiteral("1234,50")) << "the highest active cost, no thousands separator";
    EXPECT_EQ(rice[9], QStringLiteral("25,90"));
    EXPECT_EQ(lines[2].split(QLatin1Char(';'))[8], QStringLiteral("0,00")) << "a product without a price row";
    EXPECT_EQ(PreSaleMailSubject(QStringLiteral("LOJA MODELO"), 123), QStringLiteral("LOJA MODELO- PRÉ VENDA [ 0000000123 ]"));
}

} // namespace
