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
#include "purchasing/OrderBuyEntry.h"
#include "purchasing/OrderFileImport.h"

#include <QDir>
#include <QFile>

using namespace presaletest;

namespace {

// The parameter map for statements that carry a single :ID.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

// Takes the captured output away as it reads it, so a second call sees only what was printed in
// between.
DecodedPrint printed()
{
    return DecodePrinterOutput(PrinterCapture::take(QStringLiteral("presale")), 1);
}

// Adds the shortcuts that bring a test to a stored pre-sale or a saved table's tab, so that each
// test starts at the command it is about. They report failures through EXPECT or ASSERT and do not
// stop the calling test.
class PreSaleCommandsTest : public PreSaleFixture
{
protected:
    // Sets each field and then reports the key as the screen would, since the checks run in
    // KeyEntered and not on the field. A pre-sale must already be open.
    void chooseCustomer(int customer)
    {
        ClientDataSet* order = dm->cdsOrderSale;
        order->FieldByName(QStringLiteral("PEO_ID"))->setAsInteger(customer);
        ASSERT_TRUE(done(counter->KeyEntered(PreSaleKey::Customer)));
        order->FieldByName(QStringLiteral("SLM_ID"))->setAsInteger(kSalesman);
        ASSERT_TRUE(done(counter->KeyEntered(PreSaleKey::Salesman)));
    }
    // A table's tab (command order) of the codes scanned, saved with its first payment
    // in cash of the whole.
    OutcomeWith<int> savedTab(PreSaleCounter& table, std::initializer_list<const char*> codes, const char* total)
    {
        // Set before NewPreSale, so the tab opens with the type that moves neither finance nor
        // stock. Tests about receivables cannot use this helper and key their own tab.
        setParameter(QStringLiteral("TYPEOPERATION"), QString::number(kPlainType));
        EXPECT_TRUE(done(table.NewPreSale()));
        for (const char* code : codes)
            EXPECT_TRUE(table.EnterCode(QString::fromLatin1(code)).value.posted);
        PreSalePosting posting(table);
        EXPECT_TRUE(posting.Prepare().value.needsPayment);
        PreSalePayment first(*dm);
        // The caller gives the total and it has to match the codes: rice 25.90 and a soda 8.00
        // make "33.90". Received is left as the dialog offers it, and the Post below must come
        // back true, which means the sale is fully paid.
        first.SaleTotal = money(total);
        first.Show();
        first.PaymentCode = QString::number(kCash);
        EXPECT_TRUE(first.Post().value);
        return posting.Complete(&first);
    }
    // Closing questions answered yes.
    Outcome mayClose(PreSaleCounter& table)
    {
        // For tests that need the closing allowed but are not about its question.
        return RunAnswering([&table](const Confirmations& a) { return CanCloseCommand(table, a); }).outcome;
    }
    // A saved pre-sale of rice and beans.
    int saved(int payment = kCash, const char* amount = "34.40", int customer = kFinalConsumer)
    {
        // Rice at 25.90 and beans at 8.50 make the default amount of 34.40, so a test that passes
        // another method keeps that amount.
        counter->NewPreSale();
        if (customer != kFinalConsumer)
            chooseCustomer(customer);
        EXPECT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
        // Beans have no bar code: with this off, "2" is read as the product code.
        counter->SetCodeByEan(false);
        EXPECT_TRUE(scan(QStringLiteral("2")).value.posted);
        const OutcomeWith<int> r = checkout({{payment, amount}});
        EXPECT_TRUE(done(r));
        // Drops anything captured up to here, so the test sees only its own printing.
        PrinterCapture::clear();
        return r.value;
    }
    QString status(const char* table, const char* column, int id)
    {
        return value(QStringLiteral("SELECT MIN(%1) || MAX(%1) FROM %2 WHERE ODS_ID = :ID")
                         .arg(QString::fromLatin1(column), QString::fromLatin1(table)),
                     byId(id))
            .toString();
    }
};

// Prints the same pre-sale twice and compares the two: the text must be equal, and only the drawer
// command may differ.
TEST_F(PreSaleCommandsTest, theReceiptAfterTheSaveOpensTheDrawerAndAReprintDoesNot)
{
    const int id = saved();
    // No A4 printer is passed, because the default operation type prints the receipt. RunAnswering
    // answers yes and notes what was asked.
    const AnsweredRun run = RunAnswering([this](const Confirmations& a) { return PrintAfterPosting(*counter, {}, a); });
    ASSERT_EQ(run.asked, QStringList{"Deseja imrimir a Pré Venda ?"});
    EXPECT_TRUE(done(run.outcome));
    DecodedPrint first = printed();
    EXPECT_EQ(first.lines.filter(QStringLiteral("** NAO TEM VALOR FISCAL **")).size(), 1)
        << first.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(first.lines.filter(QStringLiteral("ARROZ TI")).size() == 1);
    EXPECT_EQ(first.lines.filter(QStringLiteral("- Nro: %1 ").arg(id)).size(), 1) << first.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first.commandsNamed(QStringLiteral("cut")), QStringList{"cut(partial)"});
    EXPECT_EQ(first.commandsNamed(QStringLiteral("drawer")), QStringList{"drawer(1)"});
    // Raised by PrintAfterPosting after its print; the direct call below depends on it to keep the
    // drawer shut.
    EXPECT_EQ(counter->IsReprint(), QStringLiteral("S"));
    EXPECT_EQ(counter->Screen().status[1], QStringLiteral("Reimprimir Pré Venda - CTR+P"));

    EXPECT_TRUE(done(ReprintPreSale(*counter, id, {})));
    const DecodedPrint again = printed();
    EXPECT_EQ(again.lines, first.lines);
    EXPECT_TRUE(again.commandsNamed(QStringLiteral("drawer")).isEmpty()) << "a reprint keeps the drawer shut";

    // PRINTPRESALE "1": neither question nor receipt.
    setParameter(QStringLiteral("PRINTPRESALE"), QStringLiteral("1"));
    PreSaleCounter quiet(*dm, *buy, {2, QStringLiteral("JOSE")});
    // No answers are passed, so a question would come back as a Question outcome; Nothing proves
    // that none was raised.
    EXPECT_EQ(PrintAfterPosting(quiet, {}).kind, Outcome::Nothing) << "nothing asked";
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty());
}

// Without a receipt printer port the save prints nothing and says so, with the
// setting to fill in; PRINTPRESALE "1" stays silent, as the shop asked.
TEST_F(PreSaleCommandsTest, withoutAReceiptPortTheSaveSaysThatNoReceiptWasPrinted)
{
    saved();
    // Emptied only after the save, so the pre-sale itself is stored as usual. SetUp sets the port
    // again for the next test.
    Config().PRINTPORT.clear();
    const AnsweredRun run = RunAnswering([this](const Confirmations& a) { return PrintAfterPosting(*counter, {}, a); });
    EXPECT_TRUE(run.asked.isEmpty());
    // A notice is a success that also warns: the pre-sale is saved, and the caller still has a
    // text to show.
    EXPECT_TRUE(run.outcome.ok());
    EXPECT_TRUE(run.outcome.warns);
    EXPECT_EQ(run.outcome.message, QStringLiteral("Nenhum cupom foi impresso: a porta da impressora de cupom não está "
                                                  "configurada (PRINTPORT na seção [SETTING] do Zafiranta.ini)."));
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty());

    // The port is still empty here, so this shows that PRINTPRESALE is looked at before the port.
    setParameter(QStringLiteral("PRINTPRESALE"), QStringLiteral("1"));
    PreSaleCounter quiet(*dm, *buy, {2, QStringLiteral("JOSE")});
    EXPECT_EQ(PrintAfterPosting(quiet, {}).kind, Outcome::Nothing);
}

// Covers the choice of the cut bytes by maker, and then what happens when the port cannot be
// opened.
TEST_F(PreSaleCommandsTest, thePaperIsCutByTheMakersBytesAndNothingGoesToAPrinterThatIsNotActive)
{
    // The padded lower-case " bematech " shows that the maker's name is matched without regard to
    // case or outer spaces. TANCA appears twice because its cut depends on the flag, which
    // PrintPreSaleReceipt sets, and a maker that is not known gets no bytes even with the flag on.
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

    // Replaces the capture port by a path that does not exist, so the activation itself fails.
    // TearDown clears the setting.
    Config().PRINTPORT = QStringLiteral("/dev/tivra-no-such-port");
    const Outcome r = PrintReceiptLines({QStringLiteral("linha")});
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.text().startsWith(QStringLiteral("Erro ao Ativar POS, Verifique a Impressora Não Fiscal!")));
}

// Uses the type with TPT_PRINTMAT "S" and a stored observation, so the print takes the A4 way and
// has a text to add below the items.
TEST_F(PreSaleCommandsTest, theA4PrintSetFillsAPageAndCarriesTheObservation)
{
    setParameter(QStringLiteral("TYPEOPERATION"), QString::number(kPlainType));
    PreSaleCounter plain(*dm, *buy, {2, QStringLiteral("JOSE")});
    ASSERT_TRUE(done(plain.NewPreSale()));
    ASSERT_TRUE(plain.EnterCode(QStringLiteral("7891000100103")).value.posted);
    // A single soda stays at 8.00, as its promotion starts at 3 units. With the rice at 25.90 that
    // makes the 33.90 given to the dialog.
    ASSERT_TRUE(plain.EnterCode(QStringLiteral("7894900011517")).value.posted);
    PreSalePosting posting(plain);
    ASSERT_TRUE(posting.Prepare().value.needsPayment);
    PreSalePayment dialog(*dm);
    dialog.SaleTotal = money("33.90");
    dialog.Show();
    dialog.PaymentCode = QString::number(kCash);
    ASSERT_TRUE(dialog.Post().value);
    const OutcomeWith<int> r = posting.Complete(&dialog);
    ASSERT_TRUE(done(r));

    int reports = 0;
    // The printer passed in only counts its calls; the rows are then read from cdsPrint, which is
    // left filled.
    ReprintPreSale(plain, r.value, [&reports](TDmOrderSale&) { ++reports; });
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty()) << "A4, not the receipt";
    ClientDataSet* print = dm->cdsPrint;
    ASSERT_EQ(print->RecordCount(), 16) << "two items, thirteen blank rows, the observation";
    print->First();
    EXPECT_EQ(print->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->asString(), QStringLiteral("ARROZ TIPO 1 5KG"));
    EXPECT_EQ(print->FieldByName(QStringLiteral("IOS_VALUETOT"))->asMoney(), money("25.90"));
    // The last row carries both the observation and the totals, so the three checks below read the
    // same row.
    print->Last();
    EXPECT_EQ(print->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->asString(), QStringLiteral("RETIRAR NO BALCAO"));
    // Nothing is discounted here, so the products' total equals the 33.90 paid.
    EXPECT_EQ(print->FieldByName(QStringLiteral("TOTALGERAL"))->asMoney(), money("33.90"));
    EXPECT_EQ(print->FieldByName(QStringLiteral("TOTALQTDE"))->asMoney(), money("2"));
}

// Hiding the company is a matter of the paper alone: the address must be missing from the receipt
// and be back in the loaded order afterwards.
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
    // With no pending change left, a later apply of this dataset cannot write the blanked fields
    // to the database.
    EXPECT_EQ(dm->cdsOrderSale->ChangeCount(), 0);
}

// Two separate reasons to refuse, each with its own text. The sales differ in payment so that the
// second one gets past the first reason.
TEST_F(PreSaleCommandsTest, aPreSaleIsNotDeletedOnceSettledOrTakenByThePointOfSale)
{
    // Cash is settled at once, which is enough to block the deletion.
    const int cash = saved();
    ASSERT_TRUE(counter->LoadPreSale(cash));
    const Outcome settled = DeletePreSale(*counter, {});
    EXPECT_TRUE(settled.refused());
    EXPECT_EQ(settled.message, QStringLiteral("Pré Venda já baixado no financeiro!"));

    // Billets are still open after the save, so the settled check lets this one through and the
    // exported mark set below is what stops it. They are sold to a named customer instead of the
    // final consumer.
    const int term = saved(kBillet2, "34.40", kAna);
    exec(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'S' WHERE ODS_ID = :ID"), byId(term));
    ASSERT_TRUE(counter->LoadPreSale(term));
    const Outcome taken = DeletePreSale(*counter, {});
    EXPECT_TRUE(taken.refused());
    EXPECT_EQ(taken.message, QStringLiteral("Venda já enviada para o PAF-ECF"));
    // Both letters are O, so the refusal left the header as it was.
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", term), QStringLiteral("OO"));
}

// Follows one pre-sale paid partly with a voucher through three tries at deleting it: the
// supervisor says no, the database fails half-way, and at last it goes through.
TEST_F(PreSaleCommandsTest, deletingAsksASupervisorAndInactivatesEverythingWithTheVoucherInOneTransaction)
{
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, ODB_NUMBER, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, "
                        "ODB_STATUS, COP_ID, TPT_ID, ODB_VALUETOTGERAL, SYS_DATE) VALUES (401, '401', 999999, 1, 1, "
                        "CURRENT_DATE, CURRENT_DATE, 'O', 1, 6, 5, CURRENT_DATE)"));
    // The stock credit of the goods returned with the voucher; it must be voided together with the
    // voucher at the end.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID, ODB_ID, SYS_DATE) "
                        "VALUES (4001, 1, 1, 'A', 'C', 1, 401, CURRENT_DATE)"));
    counter->NewPreSale();
    chooseCustomer(kAna);
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(401);
    ASSERT_TRUE(done(counter->KeyEntered(PreSaleKey::Voucher)));
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    // The rice costs 25.90 and the voucher is worth 5.00, so 20.90 is left to pay.
    const OutcomeWith<int> r = checkout({{kBillet2, "20.90"}});
    ASSERT_TRUE(done(r));
    const int id = r.value;
    PrinterCapture::clear();
    // Answers the question with yes, so that the supervisor check is the only thing that varies
    // between the calls.
    const auto deleteWith = [this](const SupervisorCheck& authorise) {
        return RunAnswering([this, &authorise](const Confirmations& a) { return DeletePreSale(*counter, authorise, a); });
    };

    // A refused supervisor check changes nothing.
    ASSERT_TRUE(counter->LoadPreSale(id));
    int asked = 0;
    // Called without answers: the result is Nothing and not a Question, so the supervisor is asked
    // before the clerk is.
    EXPECT_EQ(DeletePreSale(*counter, [&asked] { ++asked; return false; }).kind, Outcome::Nothing);
    EXPECT_EQ(asked, 1) << "the clerk is no supervisor";

    // A deletion that fails leaves the voucher as it was: both go in one transaction.
    // Another user removes the pre-sale's stock row meanwhile, so its update fails.
    ASSERT_TRUE(counter->LoadPreSale(id));
    // A second connection to the same file plays the other user. The pre-sale was loaded just
    // before, so the dataset still holds the stock row that is removed here, and its update finds
    // nothing to change.
    DbConnection meddler(ScratchDbParams(path));
    meddler.execute(QStringLiteral("DELETE FROM PRODUCTXSTOCK WHERE ODS_ID = :ID"), byId(id));
    const Outcome failed = deleteWith([] { return true; }).outcome;
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.message, QStringLiteral("Erro ao grava registro"));
    // The header and the voucher are both still open: neither was changed on its own when the
    // stock row failed.
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", id), QStringLiteral("OO"));
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 401")).toString(), QStringLiteral("O"));

    // Puts a stock row back under a new key. The pre-sale has to be loaded again afterwards, or
    // the dataset would go on holding the row that is gone.
    meddler.execute(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID, ODS_ID, "
                                   "SYS_DATE) VALUES (4003, 1, -1, 'A', 'D', 1, :ID, CURRENT_DATE)"),
                    byId(id));
    ASSERT_TRUE(counter->LoadPreSale(id));
    const AnsweredRun deleted = deleteWith([] { return true; });
    ASSERT_TRUE(done(deleted.outcome));
    EXPECT_EQ(deleted.asked, QStringList{"Deseja Excluir esta Pré Venda ?"});
    EXPECT_EQ(deleted.outcome.message, QStringLiteral("Pré venda cancelada com sucesso!!"));
    // The header, its stock rows and its receivables are all inactive, and the two checks after
    // them show the same for the voucher and its own stock row.
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", id), QStringLiteral("II"));
    EXPECT_EQ(status("PRODUCTXSTOCK", "PRS_STATUS", id), QStringLiteral("II"));
    EXPECT_EQ(status("ACCOUNTRECEIVABLE", "ACR_STATUS", id), QStringLiteral("II"));
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 401")).toString(), QStringLiteral("I"));
    EXPECT_EQ(value(QStringLiteral("SELECT PRS_STATUS FROM PRODUCTXSTOCK WHERE ODB_ID = 401")).toString(), QStringLiteral("I"));
    const DecodedPrint p = printed();
    EXPECT_EQ(p.lines.filter(QStringLiteral("** VENDA CANCELADA **")).size(), 1);
    // The cancellation receipt opens the drawer as well, with OPENBOX at "1".
    EXPECT_EQ(p.commandsNamed(QStringLiteral("drawer")), QStringList{"drawer(1)"});
    EXPECT_FALSE(counter->Screen().printVisible);
}

// User 1 is a supervisor, unlike user 2 of the other tests. The pre-sale is keyed with voucher
// 402, which is then voided separately, so the deletion meets a voucher it can no longer use.
TEST_F(PreSaleCommandsTest, aSupervisorDeletesWithoutBeingAskedAndAMissingVoucherDoesNotStopIt)
{
    PreSaleCounter supervisor(*dm, *buy, {1, QStringLiteral("MARIA")});
    // The fixture's counter works on the same modules and is not needed here. TearDown resets it
    // again, which does nothing on an empty pointer.
    counter.reset();
    ASSERT_TRUE(done(supervisor.NewPreSale()));
    ClientDataSet* order = dm->cdsOrderSale;
    order->FieldByName(QStringLiteral("PEO_ID"))->setAsInteger(kAna);
    ASSERT_TRUE(done(supervisor.KeyEntered(PreSaleKey::Customer)));
    order->FieldByName(QStringLiteral("SLM_ID"))->setAsInteger(kSalesman);
    ASSERT_TRUE(done(supervisor.KeyEntered(PreSaleKey::Salesman)));
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, ODB_NUMBER, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, "
                        "ODB_STATUS, COP_ID, TPT_ID, ODB_VALUETOTGERAL, SYS_DATE) VALUES (402, '402', 999999, 1, 1, "
                        "CURRENT_DATE, CURRENT_DATE, 'O', 1, 6, 5, CURRENT_DATE)"));
    order->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(402);
    ASSERT_TRUE(done(supervisor.KeyEntered(PreSaleKey::Voucher)));
    ASSERT_TRUE(supervisor.EnterCode(QStringLiteral("7891000100103")).value.posted);
    PreSalePosting posting(supervisor);
    ASSERT_TRUE(posting.Prepare().value.needsPayment);
    PreSalePayment dialog(*dm);
    // Again 25.90 less the voucher's 5.00.
    dialog.SaleTotal = money("20.90");
    dialog.Show();
    dialog.PaymentCode = QString::number(kBillet2);
    ASSERT_TRUE(dialog.Post().value);
    const OutcomeWith<int> r = posting.Complete(&dialog);
    ASSERT_TRUE(done(r));

    // Changed in the database directly, so the stored pre-sale still points to a voucher that is
    // no longer open.
    exec(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'I' WHERE ODB_ID = 402"));
    setParameter(QStringLiteral("PRINTPRESALE"), QStringLiteral("1"));
    // Made after the parameter was changed, so the deletion runs with the receipt turned off.
    PreSaleCounter quiet(*dm, *buy, {1, QStringLiteral("MARIA")});
    ASSERT_TRUE(quiet.LoadPreSale(r.value));
    PrinterCapture::clear();
    int asked = 0;
    const AnsweredRun deleted = RunAnswering([&quiet, &asked](const Confirmations& a) {
        // This check would say no. As the deletion succeeds all the same, it cannot have been
        // consulted, and the counter confirms it.
        return DeletePreSale(quiet, [&asked] { ++asked; return false; }, a);
    });
    EXPECT_TRUE(done(deleted.outcome));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(deleted.asked, QStringList{"Deseja Excluir esta Pré Venda ?"});
    // The missing voucher is reported in front of the usual text, in one message; it does not turn
    // the result into a refusal.
    EXPECT_EQ(deleted.outcome.message, QStringLiteral("Vale troca Nro [ 402 ] não encontrado; a pré venda é cancelada sem ele.\n"
                                                      "Pré venda cancelada com sucesso!!"));
    EXPECT_EQ(status("ORDERSALE", "ODS_STATUS", r.value), QStringLiteral("II"));
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty()) << "PRINTPRESALE 1 prints no receipt";
}

// Drops three pre-sales in a row: one with a voucher the customer brought, one with a voucher made
// while keying, and one whose own voucher has gone in the meantime.
TEST_F(PreSaleCommandsTest, abandoningAPreSaleVoidsOnlyAVoucherMadeWhileKeyingIt)
{
    exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, ODB_NUMBER, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, "
                        "ODB_STATUS, COP_ID, TPT_ID, ODB_VALUETOTGERAL, SYS_DATE) VALUES (403, '403', 999999, 1, 1, "
                        "CURRENT_DATE, CURRENT_DATE, 'O', 1, 6, 5, CURRENT_DATE)"));
    start();
    // The voucher is keyed as an existing number, so the counter does not count it as made here
    // and must leave it open.
    dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(403);
    ASSERT_TRUE(done(counter->KeyEntered(PreSaleKey::Voucher)));
    const AnsweredRun dropped = RunAnswering([this](const Confirmations& a) { return counter->CancelPreSale(a); });
    EXPECT_EQ(dropped.asked, QStringList{"Deseja Cancelar a Pré Venda ?"});
    ASSERT_TRUE(done(dropped.outcome));
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = 403")).toString(), QStringLiteral("O"))
        << "the customer's voucher stays his";

    start();
    // Makes a voucher as the exchange screen would: open it, mark it as meant for a pre-sale, find
    // the returned product, then generate. One product must be found before there is anything to
    // generate.
    TradeVoucher trade(*dm, *buy, 2);
    trade.Open();
    trade.ForPreSale();
    ASSERT_EQ(trade.SearchProducts(QStringLiteral("7891000100103"), QString()), 1);
    ASSERT_TRUE(done(trade.Generate()));
    ASSERT_TRUE(trade.MadeForPreSale());
    // Tells the counter the voucher's key and value. It enters the key in the order and also
    // remembers it as made here, and that memory decides what the cancellation voids.
    counter->VoucherMade(trade.ExchangeId(), trade.ExchangeValue());
    EXPECT_EQ(dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->asInteger(), trade.ExchangeId());
    EXPECT_EQ(counter->VoucherMadeHere(), trade.ExchangeId());
    ASSERT_TRUE(done(cancel()));
    // Voiding covers the voucher's header and its stock row alike; otherwise the returned goods
    // would stay counted in stock.
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_STATUS FROM ORDERBUY WHERE ODB_ID = :ID"), byId(trade.ExchangeId())).toString(),
              QStringLiteral("I"));
    EXPECT_EQ(value(QStringLiteral("SELECT PRS_STATUS FROM PRODUCTXSTOCK WHERE ODB_ID = :ID"), byId(trade.ExchangeId())).toString(),
              QStringLiteral("I"));

    // A voucher that went meanwhile is reported; the pre-sale is dropped all the same.
    start();
    TradeVoucher another(*dm, *buy, 2);
    another.Open();
    another.ForPreSale();
    another.SearchProducts(QStringLiteral("7894900011517"), QString());
    ASSERT_TRUE(done(another.Generate()));
    counter->VoucherMade(another.ExchangeId(), another.ExchangeValue());
    // Voided directly in the database, so the counter still believes that the voucher is its own
    // to void.
    exec(QStringLiteral("UPDATE ORDERBUY SET ODB_STATUS = 'I' WHERE ODB_ID = :ID"), byId(another.ExchangeId()));
    const Outcome reported = cancel();
    // Done, but with a warning: the clerk learns about the voucher, and the pre-sale is dropped
    // nevertheless, as the last check shows.
    EXPECT_TRUE(done(reported));
    EXPECT_TRUE(reported.warns);
    EXPECT_TRUE(reported.message.startsWith(QStringLiteral("Vale troca Nro [ "))) << reported.message.toStdString();
    EXPECT_FALSE(counter->Keying());
}

// Nine units at 25.90 make 233.10. At one coupon per full 100.00 that gives two, and the remaining
// 33.10 gives none.
TEST_F(PreSaleCommandsTest, promotionCouponsPrintOncePerFullAmountAndABadDivisorTurnsThemOff)
{
    counter->NewPreSale();
    // With the quantity open, the scan only finds the product and does not post it. That leaves
    // room to set the quantity to 9 before PostItem.
    counter->EnableQuantity();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.found);
    dm->cdsItemOrderSale->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(money("9"));
    ASSERT_TRUE(done(counter->PostItem()));
    const OutcomeWith<int> r = checkout({{kCash, "233.10"}});
    ASSERT_TRUE(done(r));
    PrinterCapture::clear();

    ASSERT_TRUE(done(CanPrintPromotionCoupons(*counter)));
    // Returns the number of coupons. The cut count further down shows that each one is its own
    // piece of paper.
    EXPECT_EQ(PrintPromotionCoupons(*counter, QStringLiteral("MARIA DAS GRACAS"), QStringLiteral("(11)98765-4321")).value, 2);
    const DecodedPrint p = printed();
    EXPECT_EQ(p.lines.filter(QStringLiteral("Participante: MARIA DAS GRACAS")).size(), 2);
    EXPECT_EQ(p.lines.filter(QStringLiteral("Telefone: (11)98765-4321")).size(), 2) << "all nine digits";
    EXPECT_EQ(p.commandsNamed(QStringLiteral("cut")).size(), 2);
    // The mark is stored with the pre-sale, and it is what makes the next check refuse.
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_PROMOTION FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.value)).toString(),
              QStringLiteral("S"));
    const Outcome again = CanPrintPromotionCoupons(*counter);
    EXPECT_TRUE(again.refused());
    EXPECT_EQ(again.message, QStringLiteral("Cupom promocional já impresso!"));

    // One divisor that is a number but cannot divide, and one that is no number at all.
    for (const char* divisor : {"0", "CEM"}) {
        SCOPED_TRACE(divisor);
        // Taken back first, or the refusal would be the one for coupons already printed and the
        // divisor would not be tested.
        exec(QStringLiteral("UPDATE ORDERSALE SET ODS_PROMOTION = 'N' WHERE ODS_ID = :ID"), byId(r.value));
        setParameter(QStringLiteral("PROMOTION"), QString::fromLatin1(divisor));
        PreSaleCounter off(*dm, *buy, {2, QStringLiteral("JOSE")});
        ASSERT_TRUE(off.LoadPreSale(r.value));
        const Outcome turnedOff = CanPrintPromotionCoupons(off);
        EXPECT_TRUE(turnedOff.refused());
        EXPECT_TRUE(turnedOff.message.startsWith(QStringLiteral("Cupom promocional desligado"))) << turnedOff.message.toStdString();
        // Printing is called in spite of the refusal: it must guard itself, giving 0 coupons, no
        // output and an unchanged mark.
        EXPECT_EQ(PrintPromotionCoupons(off, QStringLiteral("X"), QString()).value, 0);
        EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("presale")).isEmpty());
        EXPECT_EQ(value(QStringLiteral("SELECT ODS_PROMOTION FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.value)).toString(),
                  QStringLiteral("N"));
    }

    // A total below the amount prints nothing and still counts as printed.
    setParameter(QStringLiteral("PROMOTION"), QStringLiteral("1000"));
    // 233.10 holds no full 1000.00, so the count is 0. The mark was left at "N" by the loop above,
    // so the S found at the end comes from this call.
    PreSaleCounter high(*dm, *buy, {2, QStringLiteral("JOSE")});
    ASSERT_TRUE(high.LoadPreSale(r.value));
    ASSERT_TRUE(done(CanPrintPromotionCoupons(high)));
    EXPECT_EQ(PrintPromotionCoupons(high, QStringLiteral("X"), QString()).value, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_PROMOTION FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.value)).toString(),
              QStringLiteral("S"));
}

// A tab of 33.90 is closed with 10 %: 3.39 comes off and 30.51 is left. Over the items that is
// 2.59 on the rice and 0.80 on the soda, which add up to 3.39.
TEST_F(PreSaleCommandsTest, closingACommandSpreadsItsDiscountAndStoresItsPayments)
{
    PreSaleCounter table(*dm, *buy, {2, QStringLiteral("JOSE")});
    // The table's tab is saved with a first payment; the rest is paid at the close.
    const OutcomeWith<int> r = savedTab(table, {"7891000100103", "7894900011517"}, "33.90");
    ASSERT_TRUE(done(r));

    const AnsweredRun close = RunAnswering([&table](const Confirmations& a) { return CanCloseCommand(table, a); });
    EXPECT_EQ(close.asked, QStringList{"Deseja Finalizar a Comanda ?"});
    ASSERT_TRUE(done(close.outcome));
    PreSalePayment closing(*dm);
    closing.SaleTotal = money("33.90");
    closing.Show();
    closing.Discount = money("10");
    closing.Recompute();
    EXPECT_EQ(closing.Total, money("30.51"));
    // Counted before the closing payment is posted. The tab already has a cash row and the close
    // pays in cash too, so the stored number of rows must stay the same.
    const int payments = dm->cdsOrderSalexPayment->RecordCount();
    closing.PaymentCode = QString::number(kCash);
    closing.Received = closing.Total;
    closing.Post();
    // CloseCommand takes the dialog with its discount and payments and does the storing; what
    // follows is read from the database and not from the datasets.
    ASSERT_TRUE(done(CloseCommand(table, closing)));
    // The sum over the items must equal the whole discount, so no cent is lost in the spreading.
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(IOS_VALUEDISCOUNT) FROM ITEMORDERSALE WHERE ODS_ID = :ID"), byId(r.value))),
              money("3.39"));
    EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.value))),
              money("30.51"));
    EXPECT_FALSE(value(QStringLiteral("SELECT ODS_CLOSED FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.value)).isNull());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALEXPAYMENT WHERE ODS_ID = :ID"), byId(r.value)), payments);

    // Puts the order into its closed state directly. The call below passes no answers, so a
    // question would show up as a Question outcome and not as Nothing.
    exec(QStringLiteral("UPDATE ORDERSALE SET ODS_STATUS = 'Z' WHERE ODS_ID = :ID"), byId(r.value));
    ASSERT_TRUE(table.LoadPreSale(r.value));
    EXPECT_EQ(CanCloseCommand(table).kind, Outcome::Nothing) << "a closed order is not even asked about";
}

// Regression: closing a command order with a discount lowered its total but left its
// receivables as saved, and what was paid at the close raised no titles. The titles
// now follow the closed total: what is paid at the close first, the tab's own
// payments for what is left, and what comes back out of the drawer as change.
TEST_F(PreSaleCommandsTest, closingACommandWritesItsReceivablesForTheClosedTotal)
{
    struct Case {
        const char* name;
        int savedWith;      // the tab's payment of its 25.90
        const char* discount; // percent at the close
        int paidWith;       // the payment at the close
        const char* paid;
        const char* total;  // closed
        QStringList titles; // method:value, by key
        const char* change;
    };
    // First case: 25.90 less 10 % is 23.31. The 10.00 in cash at the close counts first and leaves
    // 13.31 for the tab's two billets, 6.66 and 6.65, the odd cent on the first. The tab's row is
    // the older one, so its titles have the lower keys. Second case: the cheque covers the whole
    // 25.90, so the tab's cash is not needed, gives no title and comes back as change.
    const Case cases[] = {
        {"aDiscountLowersTheTabsBillets", kBillet2, "10", kCash, "10", "23.31", {"2:6.66", "2:6.65", "1:10.00"}, "0"},
        {"aChequeAtTheCloseReplacesTheCash", kCash, "0", kNoEcfCode, "25.90", "25.90", {"5:25.90"}, "25.90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database and a fresh counter inside the one test, so titles of
        // the first case cannot be counted in the second.
        TearDown();
        SetUp();
        PreSaleCounter table(*dm, *buy, {2, QStringLiteral("JOSE")});
        // Opened with the default type, which moves finance; without that there would be no titles
        // to compare.
        ASSERT_TRUE(done(table.NewPreSale()));
        // The first case needs a customer who buys on billets, so both are keyed with a named one.
        dm->cdsOrderSale->FieldByName(QStringLiteral("PEO_ID"))->setAsInteger(kAna);
        ASSERT_TRUE(done(table.KeyEntered(PreSaleKey::Customer)));
        dm->cdsOrderSale->FieldByName(QStringLiteral("SLM_ID"))->setAsInteger(kSalesman);
        ASSERT_TRUE(done(table.KeyEntered(PreSaleKey::Salesman)));
        ASSERT_TRUE(table.EnterCode(QStringLiteral("7891000100103")).value.posted);
        PreSalePosting posting(table);
        ASSERT_TRUE(posting.Prepare().value.needsPayment);
        PreSalePayment tab(*dm);
        tab.SaleTotal = money("25.90");
        tab.CustomerName = QStringLiteral("ANA PEREIRA");
        tab.Show();
        tab.PaymentCode = QString::number(c.savedWith);
        ASSERT_TRUE(tab.Post().value);
        const OutcomeWith<int> saved = posting.Complete(&tab);
        ASSERT_TRUE(done(saved));

        ASSERT_TRUE(done(mayClose(table)));
        PreSalePayment closing(*dm);
        closing.SaleTotal = money("25.90");
        closing.CustomerName = QStringLiteral("ANA PEREIRA");
        closing.Show();
        closing.Discount = money(c.discount);
        ASSERT_TRUE(done(closing.Recompute()));
        closing.PaymentCode = QString::number(c.paidWith);
        closing.Received = money(c.paid);
        // True means that the rows cover the closed total: in the first case the 10.00 is enough
        // only because the tab's own payment counts along with it.
        ASSERT_TRUE(closing.Post().value);
        ASSERT_TRUE(done(CloseCommand(table, closing)));

        const QVariantMap id = byId(saved.value);
        EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID"), id)), money(c.total));
        EXPECT_EQ(money(value(QStringLiteral("SELECT ODS_VLRTROCO FROM ORDERSALE WHERE ODS_ID = :ID"), id)), money(c.change));
        // Inactive titles are left out, so any that were replaced do not count. The order by key
        // is the order in which the expected list is written.
        const DbResult acr = db.query(QStringLiteral("SELECT PAY_ID, ACR_VALUE FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID "
                                                     "AND ACR_STATUS <> 'I' ORDER BY ACR_ID"),
                                      id);
        QStringList titles;
        Money sum;
        for (int row = 0; row < acr.rowCount(); ++row) {
            titles << QStringLiteral("%1:%2").arg(acr.value(row, 0).toInt()).arg(money(acr.value(row, 1)).toPlain(2));
            sum += money(acr.value(row, 1));
        }
        EXPECT_EQ(titles, c.titles);
        // Checked besides the list, so a wrong split and a wrong total can be told apart when a
        // case fails.
        EXPECT_EQ(sum, money(c.total)) << "the titles add up to the closed total";
    }
}

// A method first used at the close adds a payment row: it is stored under a key of
// its own drawn at the close, beside the row saved with the tab.
TEST_F(PreSaleCommandsTest, aPaymentAddedAtTheCloseIsStoredUnderAKeyOfItsOwn)
{
    // The tab is paid in cash and the close by another method, so the dialog cannot reuse the
    // existing row.
    PreSaleCounter table(*dm, *buy, {2, QStringLiteral("JOSE")});
    const OutcomeWith<int> r = savedTab(table, {"7891000100103"}, "25.90");
    ASSERT_TRUE(done(r));

    ASSERT_TRUE(done(mayClose(table)));
    PreSalePayment closing(*dm);
    closing.SaleTotal = money("25.90");
    closing.Show();
    closing.PaymentCode = QString::number(kNoEcfCode);
    // There is no discount, so Total is still the full 25.90 and one payment covers it.
    closing.Received = closing.Total;
    closing.Post();
    ASSERT_TRUE(done(CloseCommand(table, closing)));
    const DbResult rows = db.query(QStringLiteral("SELECT OSP_ID, PAY_ID FROM ORDERSALEXPAYMENT WHERE ODS_ID = :ID ORDER BY OSP_ID"),
                                   byId(r.value));
    ASSERT_EQ(rows.rowCount(), 2);
    // The two key checks together rule out a row stored without a key and a row stored under the
    // tab's key. The larger key also belongs to the later payment, as the method checks below
    // confirm.
    EXPECT_GT(rows.value(0, 0).toInt(), 0);
    EXPECT_GT(rows.value(1, 0).toInt(), rows.value(0, 0).toInt());
    EXPECT_EQ(rows.value(0, 1).toInt(), int(kCash));
    EXPECT_EQ(rows.value(1, 1).toInt(), int(kNoEcfCode));
}

TEST_F(PreSaleCommandsTest, theExportWritesTheImportsColumnsAndNumbers)
{
    // The folder may not exist yet, and the leftover file has to be put into it before the export
    // runs.
    QDir().mkpath(PreSaleExportFolder());
    QFile earlier(PreSaleExportFolder() + QStringLiteral("/0000009999.TXT"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    const int id = saved();
    ASSERT_TRUE(counter->LoadPreSale(id));
    const QString file = ExportPreSale(*dm);
    // The name is the key padded to ten digits: pre-sale 123 would become 0000000123.TXT.
    EXPECT_EQ(file, PreSaleExportFolder() + QStringLiteral("/%1.TXT").arg(id, 10, 10, QLatin1Char('0')));
    EXPECT_FALSE(QFile::exists(earlier.fileName())) << "an earlier export is removed first";
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Lines end in CR LF. The break after the last line would give an empty entry, which is
    // skipped, so a title line and two items make three.
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;"
                                       "ValorDesconto;ValorTotal;"));
    // Positions follow the title line: 0 is the order, 2 the code, 4 the bar code, 6 the quantity,
    // 8 the purchase cost and 9 the sale price.
    const QStringList rice = lines[1].split(QLatin1Char(';'));
    EXPECT_EQ(rice[0], QString::number(id));
    EXPECT_EQ(rice[2], QStringLiteral("1"));
    EXPECT_EQ(rice[4], QStringLiteral("7891000100103"));
    EXPECT_EQ(rice[6], QStringLiteral("1,000"));
    // Of the costs 18.50, 1234.50 and the inactive 9999, the middle one must come out. It also
    // shows that they are compared as numbers, since as text "18.5" would rank above "1234.5".
    EXPECT_EQ(rice[8], QStringLiteral("1234,50")) << "the highest active cost, no thousands separator";
    EXPECT_EQ(rice[9], QStringLiteral("25,90"));
    // Beans have no PRICEPRODUCT row, so the cost is written as zero and the field is not left
    // empty.
    EXPECT_EQ(lines[2].split(QLatin1Char(';'))[8], QStringLiteral("0,00")) << "a product without a price row";
    EXPECT_EQ(PreSaleMailSubject(QStringLiteral("LOJA MODELO"), 123), QStringLiteral("LOJA MODELO- PRÉ VENDA [ 0000000123 ]"));
}

// The file the pre-sale writes is the purchasing import's input: it comes back as a
// purchase order of the same items, quantities and values.
TEST_F(PreSaleCommandsTest, theExportImportsBackAsAPurchaseOrderWithItsItems)
{
    // The import needs a purchase operation type, which the shop's seed rows for pre-sales do not
    // include. Key 30 is passed to both import steps below.
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, "
                        "TPT_TYPEOPERATION, COP_ID) VALUES (30, 'PEDIDO DE COMPRA', 'A', 'N', 'S', 3, 1)"));
    // Beans have no bar code: the supplier knows them by the code the file carries.
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (1, 2, 1, '2', 'A')"));
    const int id = saved();
    ASSERT_TRUE(counter->LoadPreSale(id));
    const QString file = ExportPreSale(*dm);
    ASSERT_FALSE(file.isEmpty());

    OrderFileImport import(*buy);
    const Outcome read = import.LoadOrderFile(file);
    ASSERT_TRUE(read.ok()) << read.text().toStdString();
    ASSERT_EQ(import.RecordCount(), 2);
    // Matching comes before building: both products must be recognised, the rice by its bar code
    // and the beans by the supplier's code, or the order would lack an item.
    ASSERT_TRUE(import.CheckProducts(30, 1).ok());
    EXPECT_EQ(import.MissingCount(), 0);
    OrderBuyEntry entry(*buy);
    const Outcome built = import.BuildOrder(entry, 0, 30, 1);
    ASSERT_TRUE(built.ok()) << built.text().toStdString();
    // The pre-sale's key travels in the first column of the file and becomes the number of the
    // purchase order.
    EXPECT_EQ(buy->cdsOrderBuy->FieldByName(QStringLiteral("ODB_NUMBER"))->asString(), QString::number(id));
    ClientDataSet* items = buy->cdsItemOrderBuy;
    ASSERT_EQ(items->RecordCount(), 2);
    // Items are looked up by product, so the test does not depend on the order in which the import
    // adds them.
    ASSERT_TRUE(items->Locate(QStringLiteral("PRD_ID"), 1));
    EXPECT_EQ(items->FieldByName(QStringLiteral("IOB_QUANTIDY"))->asMoney(), money("1"));
    EXPECT_EQ(items->FieldByName(QStringLiteral("IOB_VALUEUNIT"))->asMoney(), money("1234.50")) << "its purchase cost";
    ASSERT_TRUE(items->Locate(QStringLiteral("PRD_ID"), 2));
    // The file carries 0,00 as the cost of the beans, so the import falls back to the sale price
    // of 8.50.
    EXPECT_EQ(items->FieldByName(QStringLiteral("IOB_VALUEUNIT"))->asMoney(), money("8.50")) << "no cost: the sale value";
    // The order was built only to be compared, so it is dropped here instead of being saved.
    buy->Discard();
}

} // namespace
