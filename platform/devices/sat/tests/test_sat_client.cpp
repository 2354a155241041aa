/*
 * Drives SatClient against an emulated SAT unit: activation, sales, refusals, cancellation, lost
 * answers and session numbers. One emulator control serves the whole fixture, and SetUp resets it
 * to a new activated unit before handing the client its library path, activation code and
 * signature. A test then shapes the unit through setup lines for faults, delays, blocks or the
 * clock, sends documents written from CfeSale values, and checks the answer's code and any
 * document in it. The last test works without the fixture and expects initialize() to refuse
 * settings it cannot use.
 */
#include "platform/devices/sat/CfeKey.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/SatError.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"

#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Control = SatEmulatorControl;

// Builds a sale the unit accepts. Each item is 2 x 5.50 = 11.00 and the payment is 11 per item
// plus 5, so the change is 5.00 whatever the count: two items total 22.00 and are paid with 27.00.
CfeSale sale(int items = 2)
{
    CfeSale s;
    // These must match what reset() links to the unit; another signature is answered with 06004.
    s.ide = {QLatin1String(Control::kSoftwareHouseCnpj), QLatin1String(Control::kSignature), 1};
    s.emitente.cnpj = QLatin1String(Control::kEmitterCnpj);
    s.emitente.stateRegistration = QStringLiteral("111111111111");
    for (int i = 1; i <= items; ++i) {
        CfeItem item;
        item.code = QString::number(i);
        item.description = QStringLiteral("ITEM %1").arg(i);
        item.ncm = QStringLiteral("19052090");
        item.cfop = QStringLiteral("5102");
        item.unit = QStringLiteral("UN");
        item.quantity = Money::fromInt(2);
        item.unitPrice = Money::fromUnits(55000); // 5.50
        item.icms.csosn = QStringLiteral("102");
        item.pis.cst = QStringLiteral("49");
        item.cofins.cst = QStringLiteral("49");
        s.items << item;
    }
    s.payments << CfePayment{QStringLiteral("01"), Money::fromInt(11 * items + 5), QString()};
    return s;
}

// The client is new for each test while the emulator control is shared, so whatever a test sets on
// the unit has to be undone by the reset in SetUp.
class SatClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { control() = std::make_unique<Control>(TestEnv::newDir(QStringLiteral("sat"))); }
    static void TearDownTestSuite() { control().reset(); }
    static std::unique_ptr<Control>& control()
    {
        static std::unique_ptr<Control> c;
        return c;
    }

    void SetUp() override
    {
        control()->reset(true);
        SatSettings& s = client.settings();
        s.libraryPath = Control::libraryPath();
        s.activationCode = QLatin1String(Control::kActivationCode);
        s.signature = QLatin1String(Control::kSignature);
        s.waitMs = 2000;
        client.setLog([this](const QString& line) { log << line; });
        client.initialize();
    }

    SatAnswer send(const CfeSale& s) { return client.sendSale(WriteCfeSaleXml(s)); }

    SatClient client;
    QStringList log;
};

} // namespace

TEST_F(SatClientTest, ActivationAnswersActivatedThenAlreadyActivated)
{
    // SetUp left the unit activated; this test needs one that is not.
    control()->reset(false);
    const SatAnswer first = client.activate(1, QLatin1String(Control::kEmitterCnpj), 35);
    EXPECT_EQ(first.code, QStringLiteral("04000"));
    EXPECT_EQ(first.session, client.lastSession());
    EXPECT_EQ(client.activate(1, QLatin1String(Control::kEmitterCnpj), 35).code, QStringLiteral("04003"));
    // Errors carry a session number above 0 too: only the code tells.
    const SatAnswer wrongState = client.activate(1, QLatin1String(Control::kEmitterCnpj), 31);
    EXPECT_EQ(wrongState.code, QStringLiteral("04002"));
    EXPECT_GT(wrongState.session, 0);
    const SatAnswer status = client.operationalStatus();
    EXPECT_EQ(status.code, QStringLiteral("10000"));
    ASSERT_FALSE(status.extra.isEmpty());
    EXPECT_EQ(status.extra.first(), QStringLiteral("900004019"));
    EXPECT_EQ(client.consult().code, QStringLiteral("08000"));
}

TEST_F(SatClientTest, SaleIsEmittedSignedAndReadBack)
{
    const SatAnswer a = send(sale(3));
    ASSERT_EQ(a.code, QStringLiteral("06000")) << a.raw;
    EXPECT_TRUE(IsValidCfeKey(a.key));
    // Three items of 11.00; the payment of 38.00 leaves the 5.00 of change checked below.
    EXPECT_EQ(a.total, Money::fromInt(33));
    const EmittedCfe cfe = ReadEmittedCfe(a.cfeXml());
    EXPECT_EQ(cfe.key, a.key);
    EXPECT_EQ(cfe.number, 1);
    EXPECT_EQ(cfe.serial, QStringLiteral("900004019"));
    EXPECT_EQ(cfe.items.size(), 3);
    EXPECT_EQ(cfe.items[0].productValue, Money::fromInt(11));
    EXPECT_EQ(cfe.change, Money::fromInt(5));
    EXPECT_EQ(cfe.qrSignature, a.qrSignature);
    EXPECT_TRUE(cfe.signedDocument);
    EXPECT_NO_THROW(XmlSignatureVerifier().verify(a.cfeXml(), QStringLiteral("infCFe")));
    // The QR text carries the key without its three-letter prefix, hence mid(3).
    EXPECT_TRUE(CfeQrCodeText(cfe).startsWith(a.key.mid(3) + QLatin1Char('|') + a.timestamp));
    // The next CF-e takes the next number.
    EXPECT_EQ(ReadEmittedCfe(send(sale(1)).cfeXml()).number, 2);
}

// The unit checks the sale against its own layout tables and sums.
TEST_F(SatClientTest, UnitRefusesSalesThatBreakItsChecks)
{
    // Each row changes one thing in a good two-item sale of 22.00 paid with 27.00. Paying 21.00
    // falls 1.00 short; means 03 is refused because 5.00 of change would be left; a discount is
    // refused as soon as it reaches the full 22.00.
    const struct {
        const char* name;
        std::function<void(CfeSale&)> change;
        const char* code;
        const char* why;
    } cases[] = {
        {"layout_unknown", [](CfeSale& s) { s.layoutVersion = QStringLiteral("0.09"); }, "06010", "versão"},
        {"no_payment", [](CfeSale& s) { s.payments.clear(); }, "06010", "pgto/MP obrigatória"},
        {"no_item", [](CfeSale& s) { s.items.clear(); }, "06010", "det obrigatória"},
        {"emitter_not_activated", [](CfeSale& s) { s.emitente.cnpj = QStringLiteral("99888777000161"); }, "06010",
         "CNPJ do emitente"},
        {"payments_below_total", [](CfeSale& s) { s.payments[0].value = Money::fromInt(21); }, "06010", "inferior"},
        {"change_without_cash",
         [](CfeSale& s) { s.payments[0].means = QStringLiteral("03"); }, "06010", "troco"},
        {"bad_means", [](CfeSale& s) { s.payments[0].means = QStringLiteral("77"); }, "06010", "meio de pagamento"},
        {"discount_above_subtotal", [](CfeSale& s) { s.subtotalDiscount = Money::fromInt(22); }, "06010", "subtotal"},
        {"card_administrator_in_0_07_is_left_out",
         [](CfeSale& s) { s.payments[0].cardAdministrator = QStringLiteral("015"); }, "06000", ""},
        {"signature_not_linked", [](CfeSale& s) { s.ide.signature = QStringLiteral("OUTRA"); }, "06004", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CfeSale s = sale(2);
        c.change(s);
        const SatAnswer a = send(s);
        EXPECT_EQ(a.code, QLatin1String(c.code)) << a.raw;
        EXPECT_TRUE(a.sefazMessage.contains(QString::fromUtf8(c.why))) << a.sefazMessage;
    }
    // A tag the unit fills itself is not the application's.
    QByteArray withProductValue = WriteCfeSaleXml(sale(1));
    // Put into the written XML and sent as bytes, past send(), since the tag is one the writer
    // leaves out.
    withProductValue.replace("</indRegra>", "</indRegra><vProd>11.00</vProd>");
    const SatAnswer own = client.sendSale(withProductValue);
    EXPECT_EQ(own.code, QStringLiteral("06010"));
    EXPECT_TRUE(own.sefazMessage.contains(QStringLiteral("prod/vProd não permitida"))) << own.sefazMessage;
}

TEST_F(SatClientTest, UnitStatesAnswerThePublishedCodes)
{
    control()->reset(false);
    EXPECT_EQ(send(sale()).code, QStringLiteral("06002"));
    control()->reset(true);
    client.settings().activationCode = QStringLiteral("87654321");
    EXPECT_EQ(send(sale()).code, QStringLiteral("06001"));
    client.settings().activationCode = QLatin1String(Control::kActivationCode);
    for (const char* block : {"06006", "06007", "06008", "06009"}) {
        control()->setup(QStringLiteral("block=%1").arg(QLatin1String(block)));
        EXPECT_EQ(send(sale()).code, QLatin1String(block));
    }
    // An empty value lifts the block; otherwise the sales below would still answer 06009.
    control()->setup(QStringLiteral("block="));
    control()->setup(QStringLiteral("fault.EnviarDadosVenda=06098"));
    EXPECT_EQ(send(sale()).code, QStringLiteral("06098"));
    control()->setup(QStringLiteral("fault.EnviarDadosVenda=06099"));
    EXPECT_EQ(send(sale()).code, QStringLiteral("06099"));
    // The injected fault was spent on the one call before, so the same sale now goes through
    // without further setup.
    EXPECT_EQ(send(sale()).code, QStringLiteral("06000"));
}

TEST_F(SatClientTest, OnlyTheLastSaleCancelsWithinThirtyMinutes)
{
    const SatAnswer first = send(sale());
    const SatAnswer last = send(sale());
    ASSERT_TRUE(first.is("06000") && last.is("06000"));
    CfeCancellation c;
    c.ide = sale().ide;
    c.cancelledKey = first.key;
    // The request names the first sale both in the argument and in the XML, so the refusal comes
    // from a later sale having been emitted.
    EXPECT_EQ(client.cancelLastSale(first.key, WriteCfeCancellationXml(c)).code, QStringLiteral("07002"));
    c.cancelledKey = last.key;
    // 1860 seconds are 31 minutes, just past the limit; the 1500 set below are 25 minutes, within
    // it. A new offset replaces the earlier one, as 31 + 25 minutes would be refused.
    control()->setup(QStringLiteral("clockOffsetSeconds=1860"));
    EXPECT_EQ(client.cancelLastSale(last.key, WriteCfeCancellationXml(c)).code, QStringLiteral("07007"));
    control()->setup(QStringLiteral("clockOffsetSeconds=1500"));
    const SatAnswer cancelled = client.cancelLastSale(last.key, WriteCfeCancellationXml(c));
    ASSERT_EQ(cancelled.code, QStringLiteral("07000")) << cancelled.raw;
    const EmittedCfe canc = ReadEmittedCfe(cancelled.cfeXml());
    EXPECT_TRUE(canc.cancellation);
    EXPECT_EQ(canc.cancelledKey, last.key);
    EXPECT_TRUE(IsValidCfeKey(cancelled.key));
    // Once cancelled, the sale no longer counts as one that can be cancelled, and a repeat gets
    // the same 07002 as an older sale.
    EXPECT_EQ(client.cancelLastSale(last.key, WriteCfeCancellationXml(c)).code, QStringLiteral("07002"));
    // The wrong activation code is found first: the same request got 07002 a moment ago.
    client.settings().activationCode = QStringLiteral("00000000");
    EXPECT_EQ(client.cancelLastSale(last.key, WriteCfeCancellationXml(c)).code, QStringLiteral("07001"));
}

// An answer that does not come back readable is an unknown outcome; the session is
// asked again and tells what the unit did.
TEST_F(SatClientTest, LostDelayedAndGarbledAnswersAreUnknownOutcomes)
{
    control()->setup(QStringLiteral("lose.EnviarDadosVenda=1"));
    const SatAnswer lost = send(sale());
    EXPECT_FALSE(lost.known());
    // Taken before the next call, because lastSession() follows the latest one.
    const int session = client.lastSession();
    const SatAnswer found = client.consultSession(session);
    EXPECT_EQ(found.code, QStringLiteral("06000"));
    EXPECT_EQ(found.session, session);
    EXPECT_TRUE(IsValidCfeKey(found.key));

    control()->setup(QStringLiteral("garble.EnviarDadosVenda=1"));
    EXPECT_FALSE(send(sale()).known());

    int hooks = 0;
    client.setWaitHook([&] { ++hooks; });
    // The client gives up after 300 ms while the unit needs 900. The hook must have run more than
    // three times by then, which shows it is called repeatedly during the wait.
    client.settings().waitMs = 300;
    control()->setup(QStringLiteral("delayMs.ConsultarStatusOperacional=900"));
    const SatAnswer late = client.operationalStatus();
    EXPECT_FALSE(late.known());
    EXPECT_TRUE(late.reason.contains(QStringLiteral("não respondeu"))) << late.reason;
    EXPECT_GT(hooks, 3);
    // The stuck call still holds the unit: the next one waits for it, then runs.
    client.settings().waitMs = 2000;
    // About 600 ms of the first call are left here; even with another 900 for this one, 1500 fits
    // in the 2000 allowed.
    EXPECT_EQ(client.operationalStatus().code, QStringLiteral("10000"));
    EXPECT_EQ(client.consultSession(999999).code, QStringLiteral("11003"));
}

TEST_F(SatClientTest, CallFromInsideTheWaitIsRefused)
{
    bool refused = false;
    // The hook runs while the outer call is still waiting, so this consult() is a nested call. Its
    // exception is caught here so that it does not unwind through the waiting client, and the
    // outer answer must still arrive.
    client.setWaitHook([&] {
        try {
            client.consult();
        } catch (const SatError&) {
            refused = true;
        }
    });
    // Without a delay the answer could come before the hook ran, and nothing would be tested.
    control()->setup(QStringLiteral("delayMs.ConsultarSAT=100"));
    EXPECT_EQ(client.consult().code, QStringLiteral("08000"));
    EXPECT_TRUE(refused);
}

TEST_F(SatClientTest, SessionsAreNeverARecentOne)
{
    QList<int> sessions;
    // More than the window of 100 checked below, so that the window really slides: the last
    // session, index 149, is compared with 49 to 148.
    for (int i = 0; i < 150; ++i) {
        client.consult();
        sessions << client.lastSession();
    }
    for (int i = 0; i < sessions.size(); ++i) {
        EXPECT_GT(sessions[i], 0);
        EXPECT_LE(sessions[i], 999999);
        for (int j = std::max(0, i - 100); j < i; ++j)
            ASSERT_NE(sessions[i], sessions[j]);
    }
}

TEST_F(SatClientTest, SecretsNeverReachTheLog)
{
    // The sale needs the activation code and holds the signature in its XML, so a log of raw
    // arguments would show both.
    send(sale());
    client.activate(1, QLatin1String(Control::kEmitterCnpj), 35);
    // Guards the loop: with no lines logged it would pass without checking anything.
    ASSERT_FALSE(log.isEmpty());
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains(QLatin1String(Control::kActivationCode))) << line;
        EXPECT_FALSE(line.contains(QLatin1String(Control::kSignature))) << line;
    }
    EXPECT_EQ(client.masked(QStringLiteral("código %1 e %2").arg(QLatin1String(Control::kActivationCode),
                                                                   QLatin1String(Control::kSignature))),
              QStringLiteral("código ****** e ******"));
}

TEST(SatClient, LibrariesAndModelsThatCannotServeAreRefused)
{
    // The last two paths name files that exist, so they get past the check for a missing library:
    // libm loads but lacks the SAT functions, and /etc/hostname is text that the loader rejects.
    const struct {
        const char* name;
        int model;
        QString path;
        const char* message;
    } cases[] = {
        {"file_exchange_model", SatModelFileExchange, SatEmulatorControl::libraryPath(), "Modelo de SAT 3"},
        {"unknown_model", 4, SatEmulatorControl::libraryPath(), "Modelo de SAT inválido: 4"},
        {"missing_library", SatModelCdecl, QStringLiteral("/nao/existe/libsat.so"), "Biblioteca do SAT não encontrada"},
        {"no_library", SatModelCdecl, QString(), "Biblioteca do SAT não informada"},
        {"library_without_the_functions", SatModelStdcall, QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6"),
         "não tem a função AtivarSAT"},
        {"not_a_library", SatModelCdecl, QStringLiteral("/etc/hostname"), "Não foi possível carregar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SatClient client;
        client.settings().model = c.model;
        client.settings().libraryPath = c.path;
        try {
            client.initialize();
            ADD_FAILURE() << "initialised";
        } catch (const SatError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        // A failed initialize() must not leave a half-ready client: it stays uninitialised and
        // further calls throw.
        EXPECT_FALSE(client.isInitialized());
        EXPECT_THROW(client.consult(), SatError);
    }
}
