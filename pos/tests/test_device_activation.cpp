/*
 * Checks how a terminal's stored row becomes a working SAT unit or fiscal printer, and how each
 * failure is reported. A test builds the row as a QVariantMap, turns it into an activation
 * structure with SatActivationFromTerminal or EcfActivationFromTerminal, and hands that with a
 * driver object to ActivateSat or ActivateEcf. The returned Outcome is then compared with the
 * state of the driver. SAT tests run against an emulated unit shared by the suite, printer tests
 * against a virtual line of their own. The choice of the software house's CNPJ is tested apart
 * from both devices.
 */
#include "pos/DeviceActivation.h"
#include "pos/SoftwareHouseSettings.h"

#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/devices/fiscal/FiscalPrinter.h"
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Control = SatEmulatorControl;

// A complete row for a model 1 unit, from which the cases spoil one value at a time. The
// activation code is stored protected, so the tests also prove that it is turned back into plain
// text before it reaches the unit.
QVariantMap satTerminal()
{
    return {{"PST_SATDLL", 1},
            {"PST_TERMINAL", 7},
            {"CIT_IBGE", "3550308"},
            {"COP_DOC", QLatin1String(Control::kEmitterCnpj)},
            {"COP_INSESTADUAL", "111111111111"},
            {"COP_INSMUNICIPAL", "123"},
            {"COP_REGEST", "SI"},
            {"COP_REGFED", "N"},
            {"PST_SATPATHDLL", Control::libraryPath()},
            {"PST_SATVERSION", "0.07"},
            {"PST_SATUTF8", "S"},
            {"PST_SATPGCODE", 65001},
            {"PST_SATLOCATION", 1},
            {"PST_SATATIVATION", ProtectSecret(QLatin1String(Control::kActivationCode))},
            {"PST_SATSIGNATURE", QLatin1String(Control::kSignature)}};
}

// Only the house's own CNPJ is filled in; the homologation pair keeps its defaults.
SoftwareHouseSettings softwareHouse()
{
    SoftwareHouseSettings s;
    s.ownCnpj = QLatin1String(Control::kSoftwareHouseCnpj);
    return s;
}

// Starting the emulator once per suite saves time, but its state outlives a test. SetUp therefore
// resets it, while gtest builds a new fixture, and with it a new SatClient, for each test.
class SatActivationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { control() = std::make_unique<Control>(TestEnv::newDir(QStringLiteral("sat-pos"))); }
    static void TearDownTestSuite() { control().reset(); }
    // The static sits inside a function and is returned by reference, so the suite's set-up can
    // fill it and its tear-down can destroy the emulator before the program's static objects go.
    static std::unique_ptr<Control>& control()
    {
        static std::unique_ptr<Control> c;
        return c;
    }
    // False leaves the unit not yet activated, so the first ActivateSat of a test has real work to
    // do.
    void SetUp() override { control()->reset(false); }

    SatClient sat;
};

} // namespace

TEST_F(SatActivationTest, ActivatesByTheUnitsAnswerCodes)
{
    // The state code is the first two digits of the IBGE city code: 3550308 gives 35. The regimes
    // are translated from the row's short codes, SI and N.
    const SatActivation a = SatActivationFromTerminal(satTerminal(), softwareHouse());
    EXPECT_EQ(a.activationCode, QLatin1String(Control::kActivationCode));
    EXPECT_EQ(a.stateCode, 35);
    EXPECT_EQ(a.taxRegime, QStringLiteral("RTSimplesNacional"));
    EXPECT_EQ(a.issqnRegime, QStringLiteral("RTISSEstimativa"));
    const Outcome first = ActivateSat(sat, a);
    EXPECT_TRUE(first.ok()) << first.text();
    // Read before the second activation, while the last answer still belongs to the first.
    EXPECT_EQ(sat.lastAnswer().code, QStringLiteral("10000"));
    // Started again (as at every start of the sale screen): already activated.
    EXPECT_TRUE(ActivateSat(sat, a).ok());
    EXPECT_TRUE(CheckSatActive(sat).ok());
}

// An error answer carries a session number above 0 as well: it is still an error.
TEST_F(SatActivationTest, RefusedActivationsAreErrorsWhateverTheSession)
{
    // A case spoils either the activation data through change or the unit's behaviour through
    // setup. The reason is a piece of the message that tells this failure from the others.
    const struct {
        const char* name;
        std::function<void(SatActivation&)> change;
        const char* setup;
        const char* reason;
    } cases[] = {
        {"unit_does_not_know_the_state", [](SatActivation& a) { a.stateCode = 31; }, "", "04002 - SEFAZ não reconhece"},
        {"unit_busy", [](SatActivation&) {}, "fault.AtivarSAT=04098", "04098"},
        {"status_unknown", [](SatActivation&) {}, "garble.ConsultarStatusOperacional=1", "Resposta do SAT incompleta"},
        {"file_exchange_model", [](SatActivation& a) { a.model = 3; }, "", "Modelo de SAT 3"},
        {"library_missing", [](SatActivation& a) { a.libraryPath = QStringLiteral("/nao/ha/libsat.so"); }, "",
         "Biblioteca do SAT não encontrada"},
        {"layout_unknown", [](SatActivation& a) { a.layoutVersion = QStringLiteral("0.05"); }, "", "Versão do leiaute"},
        {"no_software_house", [](SatActivation& a) { a.softwareHouseCnpj.clear(); }, "", "CNPJSOFTWAREHOUSE"},
        {"no_state_code", [](SatActivation& a) { a.stateCode = 0; }, "", "Código IBGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the fault set up by the case before, which would otherwise hide the reason
        // expected here.
        control()->reset(false);
        // An empty string starts with the terminating zero, so cases without a setup skip the
        // call.
        if (*c.setup)
            control()->setup(QString::fromLatin1(c.setup));
        // Built anew for each case, so that a changed state code or library path does not reach
        // the next one.
        SatActivation a = SatActivationFromTerminal(satTerminal(), softwareHouse());
        c.change(a);
        const Outcome r = ActivateSat(sat, a);
        ASSERT_TRUE(r.failed());
        // The operator gets the fixed sentence first and the particular reason after it; both have
        // to be in the same message.
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("Erro ao Ativar SAT, Verifique o equipamento!"))) << r.message;
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.reason))) << r.message;
        // The activation code is a secret and must not reach a text shown on the screen.
        EXPECT_FALSE(r.message.contains(QLatin1String(Control::kActivationCode)));
    }
    // Here the unit is active but its status answer is lost, so CheckSatActive must not take
    // silence for an active unit. The client has just run through the cases above, hence library
    // path and model are set again before initialize().
    control()->reset(true);
    control()->setup(QStringLiteral("lose.ConsultarStatusOperacional=1"));
    sat.settings().libraryPath = Control::libraryPath();
    sat.settings().model = 1;
    sat.initialize();
    const Outcome inactive = CheckSatActive(sat);
    EXPECT_TRUE(inactive.failed());
    EXPECT_EQ(inactive.message, QStringLiteral("SAT não Ativo, verifique o arquivo de Log!"));
}

// cnpjFor() compares the emitter with the test emitter: a match gets the test software house, any
// other emitter gets ownCnpj.
TEST(SoftwareHouse, TheHomologationPairIsASetting)
{
    SoftwareHouseSettings s;
    s.ownCnpj = QStringLiteral("11111111000191");
    EXPECT_EQ(s.cnpjFor(QStringLiteral("82373077000171")), QStringLiteral("16716114000172"));
    EXPECT_EQ(s.cnpjFor(QStringLiteral("11222333000181")), QStringLiteral("11111111000191"));
    // The same emitter that got the own CNPJ two lines above now matches the test emitter, so the
    // answer changes with the setting and not with a fixed number.
    s.testEmitterCnpj = QStringLiteral("11222333000181");
    s.testSoftwareHouseCnpj = QStringLiteral("22222222000191");
    EXPECT_EQ(s.cnpjFor(QStringLiteral("11222333000181")), QStringLiteral("22222222000191"));
    // Read from the ini, defaults where a key is missing.
    IniFile ini(ProgramFile(QStringLiteral("Zafiranta.ini")));
    // Only this key is written, so the two homologation values read below must come from the
    // defaults.
    ini.writeString(QStringLiteral("SAT"), QStringLiteral("CNPJSOFTWAREHOUSE"), QStringLiteral("33333333000191"));
    const SoftwareHouseSettings read = SoftwareHouseSettings::fromIni();
    EXPECT_EQ(read.ownCnpj, QStringLiteral("33333333000191"));
    EXPECT_EQ(read.testEmitterCnpj, QStringLiteral("82373077000171"));
    EXPECT_EQ(read.testSoftwareHouseCnpj, QStringLiteral("16716114000172"));
    // The ini lies in the program's directory and outlives the test, so the key is removed for
    // whoever reads it next.
    ini.eraseKey(QStringLiteral("SAT"), QStringLiteral("CNPJSOFTWAREHOUSE"));
}

namespace {

// A valid row that activates as it stands. Time-out is text, as the cases with 'abc' and 'x' need
// the conversion to a number to be part of the activation.
QVariantMap ecfTerminal(const QString& port)
{
    return {{"PST_PORT", port},     {"PST_MODEL", 4},       {"PST_TIMEOUT", "1"}, {"PST_INTERVAL", 0},
            {"PST_TRYAGAIN", "S"}, {"PST_SERIAL", "N"},    {"COP_NAME", "LOJA"}, {"COP_DOC", "11222333000181"},
            {"PST_LOCKEDMOUSEKEY", "N"}};
}

} // namespace

TEST(EcfActivation, ModelsTimeOutsAndLines)
{
    VirtualFiscalPrinterLine line;
    // Three ends are told apart: Done, Failed with a reason, and Nothing for a terminal that has
    // no printer at all, which is no error.
    const struct {
        const char* name;
        QVariantMap change;
        Outcome::Kind kind;
        const char* reason;
    } cases[] = {
        {"model_4_on_its_port", {}, Outcome::Done, ""},
        {"model_13", {{"PST_MODEL", 13}}, Outcome::Done, ""},
        {"model_12", {{"PST_MODEL", 12}}, Outcome::Failed, "Modelo de ECF não definido"},
        {"model_above_13", {{"PST_MODEL", 14}}, Outcome::Failed, "Modelo de ECF não definido"},
        {"model_0", {{"PST_MODEL", 0}}, Outcome::Failed, "Modelo de ECF não definido"},
        {"time_out_not_a_number", {{"PST_TIMEOUT", "abc"}}, Outcome::Failed, "'abc' não é um número inteiro válido"},
        {"interval_not_a_number", {{"PST_INTERVAL", "x"}}, Outcome::Failed, "'x' não é um número inteiro válido"},
        {"neither_port_nor_model", {{"PST_PORT", ""}, {"PST_MODEL", QVariant()}}, Outcome::Nothing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap row = ecfTerminal(line.port());
        // QMap's insert replaces the value of a key already there, so {"PST_MODEL", 13} turns the
        // row's 4 into 13 and leaves the rest alone.
        for (auto it = c.change.cbegin(); it != c.change.cend(); ++it)
            row.insert(it.key(), it.value());
        // A new driver for each case, so isActive() cannot still be true from the one before.
        FiscalPrinter ecf;
        const Outcome r = ActivateEcf(ecf, EcfActivationFromTerminal(row, {{"REC_COO", "1"}}, QStringLiteral("CAIXA1")));
        EXPECT_EQ(r.kind, c.kind) << r.text();
        // Only Done may leave the driver active; after Failed and after Nothing it must be
        // inactive.
        EXPECT_EQ(ecf.isActive(), c.kind == Outcome::Done);
        if (c.kind == Outcome::Failed) {
            EXPECT_TRUE(r.message.startsWith(QStringLiteral("Erro ao Ativar ECF, Verifique a Impressora Fiscal!")));
            EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.reason))) << r.message;
        }
        if (c.kind == Outcome::Done) {
            EXPECT_EQ(ecf.settings().operatorName, QStringLiteral("CAIXA1"));
        }
    }
    // The stored number maps to a driver model with a gap at 12; a number past 13 and a null both
    // give ecfNenhum.
    const struct {
        QVariant stored;
        int model;
    } models[] = {{1, ecfNaoFiscal}, {11, ecfQuattro}, {12, ecfNenhum}, {13, ecfEpson}, {14, ecfNenhum}, {QVariant(), ecfNenhum}};
    for (const auto& m : models)
        EXPECT_EQ(FiscalPrinterModelOf(m.stored), m.model) << m.stored.toString();
}

// The row stores positions in lists of choices, not the values themselves: baud position 8 becomes
// 19200, parity 2 even, stop bits 2 two and handshake 2 RTS/CTS.
TEST(EcfActivation, SerialLineFollowsTheStoredPositionsOnlyForASerialTerminal)
{
    VirtualFiscalPrinterLine line;
    QVariantMap row = ecfTerminal(line.port());
    row.insert("PST_SERIAL", "S");
    row.insert("PST_SERBAULD", 8);
    row.insert("PST_SERBIT", 3);
    row.insert("PST_SERPAR", 2);
    row.insert("PST_SERSTOP", 2);
    row.insert("PST_SERHAND", 2);
    FiscalPrinter serial;
    ASSERT_TRUE(ActivateEcf(serial, EcfActivationFromTerminal(row, {}, QString())).ok());
    EXPECT_EQ(serial.settings().line.baud, 19200);
    EXPECT_EQ(serial.settings().line.parity, SerialParity::Even);
    EXPECT_EQ(serial.settings().line.stopBits, SerialStopBits::Two);
    EXPECT_EQ(serial.settings().line.handshake, SerialHandshake::RtsCts);
    // Asks the other end of the line, which proves that the speed was applied to the opened port
    // and not just kept in the settings.
    EXPECT_EQ(line.terminal().line().baud, 19200);

    // The positions stay in the row and only the flag changes, so 9600 without parity shows that
    // they are ignored.
    row.insert("PST_SERIAL", "N");
    FiscalPrinter plain;
    ASSERT_TRUE(ActivateEcf(plain, EcfActivationFromTerminal(row, {}, QString())).ok());
    EXPECT_EQ(plain.settings().line.baud, 9600);
    EXPECT_EQ(plain.settings().line.parity, SerialParity::None);
}
