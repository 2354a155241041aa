// A company's point-of-sale terminals without a window: the dialog's checks in their
// order, what a save clears of the other equipment, the key rules (in the database,
// in the same edit, in another company), rows the dialog left unchecked, the keys and
// company of new rows, the serial positions, and the port test on a pseudo terminal.
#include "registrations/TerminalPortTest.h"
#include "registrations/tests/CompanyFixture.h"

#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "platform/devices/testsupport/PseudoTerminal.h"

namespace {

using R = RegistrationResult;
// Placed before kTerminalChecks, which copies it while the file's objects are initialised in
// order.
const QVariant kNull;

// Fixture for the terminal tests. Terminals live in the dataset cdsCompayPointSale of a company
// being edited: SaveTerminal checks and posts one row there, and only the company's Save writes
// the rows to POSXSETTIGNS, drawing their keys and checking again rows that did not go through
// SaveTerminal. Company 1 starts with one stored terminal, CAIXA-1.
class Terminals : public CompanyFixture
{
protected:
    void SetUp() override
    {
        CompanyFixture::SetUp();
        // With a shared database SetUp runs again for each case, and inserting key 1 a second time
        // would fail or spoil the counts.
        if (freshDatabase())
            exec("INSERT INTO POSXSETTIGNS (PST_ID, COP_ID, PST_TERMINAL, PST_KEYHARDDISK, PEO_ID, PST_TYPEEQUIPAMENT, PST_PORT) "
             "VALUES (1, 1, 1, 'CAIXA-1', 5, 'S', 'COM1')");
    }
    // Company 1 loaded and being edited.
    void editCompany(TDmCompany& m)
    {
        // A failing ASSERT returns from this helper only; the calling test would carry on.
        ASSERT_EQ(m.Load(1).kind, R::Done);
        ASSERT_TRUE(m.StartEdit());
    }
    QString column(const char* sql) { return value(QString::fromLatin1(sql)).toString().trimmed(); }
};

// One press of the dialog's save. nfce chooses which kind of valid terminal the change is laid
// over, since the two kinds have different checks after the common ones.
struct TerminalCheckCase {
    const char* name;
    bool nfce;
    FieldValues change;
    const char* message; // empty: the row is posted
    const char* field;
};

// Model 0 is refused while -1 is accepted, which makes model_cleared the one case that posts. A
// port of blanks counts as empty, an inactive customer as an unknown one, and an unknown
// certificate gets the message of an empty one. The last case takes the key that SetUp stored for
// company 1.
const TerminalCheckCase kTerminalChecks[] = {
    {"key_empty", false, {{"PST_KEYHARDDISK", kNull}}, "O Campo Chave Terminal deve ser preenchido!", "PST_KEYHARDDISK"},
    {"customer_empty", false, {{"PEO_ID", kNull}}, "O Campo Cliente deve ser preenchido!", "PEO_ID"},
    {"customer_unknown", false, {{"PEO_ID", 99}}, "O campo Cliente é inválido", "PEO_ID"},
    {"customer_inactive", false, {{"PEO_ID", 6}}, "O campo Cliente é inválido", "PEO_ID"},
    {"number_empty", false, {{"PST_TERMINAL", kNull}}, "O campo Terminal deve ser preenchido", "PST_TERMINAL"},
    {"model_left_on_procurar", false, {{"PST_MODEL", 0}}, "O campo Modelo deve ser preenchido!", "PST_MODEL"},
    {"model_cleared", false, {{"PST_MODEL", -1}}, "", ""},
    {"port_empty", false, {{"PST_PORT", " "}}, "O campo Porta deve ser preenchido!", "PST_PORT"},
    {"sat_library_none", false, {{"PST_SATDLL", -1}}, "A DLL deve ser informado!", "PST_SATDLL"},
    {"sat_library_path_empty", false, {{"PST_SATPATHDLL", kNull}}, "O Caminho da DLL deve ser informado!", "PST_SATPATHDLL"},
    {"sat_signature_empty", false, {{"PST_SATSIGNATURE", kNull}}, "A assinatura deve ser informado!", "PST_SATSIGNATURE"},
    {"sat_activation_empty", false, {{"PST_SATATIVATION", kNull}}, "Cód de Ativação deve ser informado!", "PST_SATATIVATION"},
    {"sat_environment_empty", false, {{"PST_SATLOCATION", kNull}}, "O Ambiente deve ser informado!", "PST_SATLOCATION"},
    {"nfce_certificate_empty", true, {{"CET_ID", kNull}}, "Certificado Digital deve ser informado!", "CET_ID"},
    {"nfce_certificate_unknown", true, {{"CET_ID", 99}}, "Certificado Digital deve ser informado!", "CET_ID"},
    {"nfce_version_empty", true, {{"PST_VERSIONNFCE", kNull}}, "A Versão da NFC-e deve ser informado!", "PST_VERSIONNFCE"},
    {"nfce_mode_empty", true, {{"PST_MFEMODEEMISSION", kNull}}, "O Forma de Emissão deve ser informado!", "PST_MFEMODEEMISSION"},
    {"nfce_danfce_empty", true, {{"PST_MFEDANFE", kNull}}, "O DANFCe deve ser informado!", "PST_MFEDANFE"},
    {"key_of_another_terminal", false, {{"PST_KEYHARDDISK", "CAIXA-1"}}, "Já existe um terminal cadastrado com essa chave !",
     "PST_KEYHARDDISK"},
};

class TerminalChecks : public Terminals, public ::testing::WithParamInterface<TerminalCheckCase>
{
protected:
    // Sharing works because no case calls the company's Save: even the accepted row exists only in
    // the module's dataset and goes away with it.
    bool sharesDatabase() const override { return true; }
};

// Fills a valid SAT or NFC-e terminal, applies the change of the case and saves the row as the
// dialog does.
TEST_P(TerminalChecks, TheDialogsSaveRefusesInOrderAndKeepsTheRowInEdit)
{
    const TerminalCheckCase& c = GetParam();
    TDmCompany m(SqlConection());
    editCompany(m);
    ASSERT_TRUE(m.StartTerminalInsert());
    if (c.nfce)
        nfceTerminal(m, "CAIXA-2", 2, c.change);
    else
        satTerminal(m, "CAIXA-2", 2, c.change);
    const R r = m.SaveTerminal();
    // An empty message marks the accepted case: the row must be posted, so it is no longer in
    // edit.
    if (*c.message == 0) {
        EXPECT_TRUE(r.ok()) << r.text().toStdString();
        EXPECT_FALSE(m.IsTerminalEditing());
        return;
    }
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    // The refused row stays open, so the user can correct it without typing it again.
    EXPECT_TRUE(m.IsTerminalEditing());
}

INSTANTIATE_TEST_SUITE_P(Dialog, TerminalChecks, ::testing::ValuesIn(kTerminalChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// Each terminal is filled with the other equipment's data on top of its own, and SaveTerminal has
// to null what does not belong. The checks read the current row, which is the one just saved.
TEST_F(Terminals, SavingATerminalKeepsOnlyTheDataOfItsEquipment)
{
    TDmCompany m(SqlConection());
    editCompany(m);
    ASSERT_TRUE(m.StartTerminalInsert());
    satTerminal(m, "SAT-1", 2, {{"CET_ID", 3}, {"PST_VERSIONNFCE", "ve400"}, {"PST_MFEMODEEMISSION", "NORMAL"},
                                {"PST_MFEDANFE", "NFC-e"}, {"PST_PRINTQRCODE", "S"}, {"PST_NFCLOCATION", 1}});
    ASSERT_TRUE(m.SaveTerminal().ok());
    ClientDataSet& t = *m.cdsCompayPointSale;
    // CET_PATH is in the list although it was not set above: it is shown for the certificate in
    // CET_ID, so it has to go along with it.
    for (const char* f : {"CET_ID", "CET_PATH", "PST_VERSIONNFCE", "PST_MFEMODEEMISSION", "PST_MFEDANFE", "PST_PRINTQRCODE",
                          "PST_NFCLOCATION"})
        EXPECT_TRUE(t.FieldByName(f)->isNull()) << f;
    EXPECT_EQ(t.FieldByName("PST_SATUTF8")->asString(), "S");
    EXPECT_EQ(t.FieldByName("PST_SATFORMATXML")->asString(), "S");

    ASSERT_TRUE(m.StartTerminalInsert());
    // The reverse direction: an NFC-e terminal carrying SAT data.
    nfceTerminal(m, "NFCE-1", 3, {{"PST_SATDLL", 1}, {"PST_SATATIVATION", "123"}, {"PST_SATSIGNATURE", "X"},
                                  {"PST_SATPATHDLL", "/sat.so"}, {"PST_SATLOCATION", 0}, {"PST_SATVERSION", "0.07"},
                                  {"PST_SATPGCODE", 65001}});
    ASSERT_TRUE(m.SaveTerminal().ok());
    for (const char* f : {"PST_SATDLL", "PST_SATATIVATION", "PST_SATSIGNATURE", "PST_SATPATHDLL", "PST_SATLOCATION",
                          "PST_SATVERSION", "PST_SATPGCODE"})
        EXPECT_TRUE(t.FieldByName(f)->isNull()) << f;
    EXPECT_EQ(t.FieldByName("CET_PATH")->asString(), "/certificados/loja.pfx") << "the certificate's file is shown again";
    // This field does not become null: -1 says that no choice was made.
    EXPECT_EQ(t.FieldByName("PST_NFCLOCATION")->asInteger(), -1) << "no environment chosen";
}

TEST_F(Terminals, AKeyIsRefusedTwiceInOneEditButAcceptedInAnotherCompany)
{
    TDmCompany m(SqlConection());
    editCompany(m);
    ASSERT_TRUE(m.StartTerminalInsert());
    satTerminal(m, "CAIXA-2", 2);
    // Posted in the dataset but not stored, as the company is not saved. The refusal below
    // therefore shows that keys are compared with unsaved rows too, not just with the database.
    ASSERT_TRUE(m.SaveTerminal().ok());
    ASSERT_TRUE(m.StartTerminalInsert());
    satTerminal(m, "CAIXA-2", 3);
    const R twice = m.SaveTerminal();
    EXPECT_EQ(twice.kind, R::Refused);
    EXPECT_EQ(twice.message, "Já existe um terminal cadastrado com essa chave !");
    // The terminal is cancelled first and then the company, which also drops the posted CAIXA-2.
    m.CancelTerminal();
    m.Cancel();

    ASSERT_EQ(m.Load(2).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    ASSERT_TRUE(m.StartTerminalInsert());
    satTerminal(m, "CAIXA-1", 1);
    EXPECT_TRUE(m.SaveTerminal().ok()) << "company 1's key is free in company 2";
    ASSERT_TRUE(m.Save().ok());
    // One row is from SetUp and the other is the one saved for company 2.
    EXPECT_EQ(count("POSXSETTIGNS", "PST_KEYHARDDISK = 'CAIXA-1'"), 2);
}

// Two ways past SaveTerminal are tried in one edit: a row still open and a row posted directly.
// The company's Save must catch both before it writes.
TEST_F(Terminals, ARowTheDialogLeftOpenIsCheckedAtTheCompanysSave)
{
    TDmCompany m(SqlConection());
    editCompany(m);
    // Esc in the dialog: the row stays as typed, unchecked.
    ASSERT_TRUE(m.StartTerminalInsert());
    m.cdsCompayPointSale->FieldByName("PST_KEYHARDDISK")->setAsString("CAIXA-2");
    R r = m.Save();
    // The key is typed, so the first check to fail is the next one in the dialog's order, the
    // customer.
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, "O Campo Cliente deve ser preenchido!");
    // The refusal names the terminals as a whole and not PEO_ID, as the dialog would.
    EXPECT_EQ(r.field, TDmCompany::kTerminalsField);
    EXPECT_EQ(count("POSXSETTIGNS"), 1);

    // Posted without the dialog's checks (the grid moved on), with another row's key.
    satTerminal(m, "CAIXA-1", 2);
    // satTerminal could write into the row because the refused save left it open. Post() then
    // stores it in the dataset without any of the module's checks.
    m.cdsCompayPointSale->Post();
    r = m.Save();
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, "Já existe um terminal cadastrado com essa chave !");
    // The save has moved the dataset to the offending row.
    EXPECT_EQ(m.cdsCompayPointSale->FieldByName("PST_TERMINAL")->asInteger(), 2) << "the grid shows the refused terminal";

    // Corrected directly in the dataset again, so it is the company's Save that does the checking.
    m.cdsCompayPointSale->Edit();
    m.cdsCompayPointSale->FieldByName("PST_KEYHARDDISK")->setAsString("CAIXA-2");
    m.cdsCompayPointSale->Post();
    r = m.Save();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(column("SELECT PST_ID || '/' || COP_ID || '/' || PST_SATUTF8 FROM POSXSETTIGNS WHERE PST_KEYHARDDISK = 'CAIXA-2'"),
              "11/1/S")
        << "checked as the dialog checks, with a key drawn for the placeholder";
}

// Covers the order inside one save: the company's key must be known before its terminals are
// written, and each terminal needs its own key in place of the placeholder.
TEST_F(Terminals, TerminalsOfANewCompanyAreSavedWithItsKeyInOneApply)
{
    TDmCompany m(SqlConection());
    newCompany(m);
    ASSERT_TRUE(m.StartTerminalInsert());
    EXPECT_EQ(m.cdsCompayPointSale->FieldByName("PST_ID")->asInteger(), TDmCompany::kPlaceholderKey);
    satTerminal(m, "CAIXA-1", 1);
    ASSERT_TRUE(m.SaveTerminal().ok()) << "CAIXA-1 of company 1 does not count for a new company";
    ASSERT_TRUE(m.StartTerminalInsert());
    nfceTerminal(m, "CAIXA-2", 2, {{"PST_KEYCERTIFY", ProtectSecret("CSC-SEGREDO")}});
    ASSERT_TRUE(m.SaveTerminal().ok());
    ASSERT_TRUE(m.Save().ok());
    // The inner SELECT sorts by key so that LIST receives the rows in that order. "11:11 12:11"
    // reads as terminals 11 and 12, both of company 11; the condition leaves out the terminal
    // SetUp gave to company 1.
    EXPECT_EQ(column("SELECT LIST(T, ' ') FROM (SELECT PST_ID || ':' || COP_ID AS T FROM POSXSETTIGNS WHERE COP_ID <> 1 "
                     "ORDER BY PST_ID)"),
              "11:11 12:11");
    // One UnprotectSecret is enough, so the value that was protected when typed was not protected
    // again by the save.
    EXPECT_EQ(UnprotectSecret(column("SELECT PST_KEYCERTIFY FROM POSXSETTIGNS WHERE PST_ID = 12")), "CSC-SEGREDO");

    // The connection module reads the company back with both terminals, without the
    // certificate's password.
    TDmConexao conexao;
    ASSERT_TRUE(conexao.LoadCompanyMail(11));
    EXPECT_EQ(conexao.cdsCompayPointSale->RecordCount(), 2);
    // FindField returns null when the dataset has no such column, so the password is not loaded at
    // all, which is stronger than being empty.
    EXPECT_EQ(conexao.cdsCompayPointSale->FindField("CET_PASSWORD"), nullptr);
}

// The dialog's values are written to the terminal row as positions in its lists and read back from
// them. Nothing is saved to the database here.
TEST_F(Terminals, TheSerialDialogsChoicesAreStoredAsListPositions)
{
    TDmCompany m(SqlConection());
    editCompany(m);
    ASSERT_TRUE(m.StartTerminalEdit());
    SerialSettings s;
    s.port = QStringLiteral("COM3");
    s.baud = 9600;
    s.dataBits = 7;
    s.parity = SerialParity::Even;
    s.stopBits = SerialStopBits::Two;
    // Hardware flow is set through the helper and comes back below as the RtsCts handshake.
    s.setHardFlow(true);
    m.SetTerminalSerial(s);
    const ClientDataSet& t = *m.cdsCompayPointSale;
    QStringList stored;
    for (const char* f : {"PST_PORT", "PST_SERBAULD", "PST_SERBIT", "PST_SERPAR", "PST_SERSTOP", "PST_SERHAND", "PST_HARDFLOW",
                          "PST_SORTFLOW"})
        stored << t.FieldByName(f)->asString().trimmed();
    // Read in field order: port COM3, then position 6 for 9600 baud, 2 for 7 data bits, 2 for even
    // parity, 2 for two stop bits and 2 for the handshake, followed by S for hardware and N for
    // software flow.
    EXPECT_EQ(stored.join(' '), "COM3 6 2 2 2 2 S N");
    const SerialSettings back = SerialSettingsFromPositions(m.TerminalSerialPositions());
    EXPECT_EQ(back.stopBits, SerialStopBits::Two);
    EXPECT_EQ(back.handshake, SerialHandshake::RtsCts);
}

// Runs against a pseudo terminal, so no serial hardware is needed. Data bits and parity are not
// set, so the "N,8" in the message comes from the defaults of SerialSettings.
TEST(TerminalPort, TheTestOpensThePortWithTheChosenLine)
{
    PseudoTerminal pty;
    SerialSettings s;
    s.port = pty.path();
    s.baud = 19200;
    s.stopBits = SerialStopBits::Two;
    s.handshake = SerialHandshake::RtsCts;
    const TerminalPortTestResult r = TestTerminalPort(s);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("Porta %1 aberta: 19200,N,8,2,RTS/CTS").arg(pty.path()));
    // Asks the pseudo terminal for its line settings, which proves that they were applied to the
    // device and not merely printed in the message.
    const PseudoTerminal::Line line = pty.line();
    EXPECT_EQ(line.baud, 19200);
    EXPECT_EQ(line.stopBits, SerialStopBits::Two);
    EXPECT_TRUE(line.rtsCts);
    EXPECT_TRUE(line.raw);
}

TEST(TerminalPort, APortThatCannotBeOpenedAnswersAtOnceWithTheReason)
{
    // COM numbers count from 1 and the device names from 0, so COM77 becomes /dev/ttyS76. An empty
    // name gets its own message and no attempt to open.
    const struct {
        const char* port;
        const char* message;
    } cases[] = {
        {"COM77", "Não foi possível abrir a porta COM77 (/dev/ttyS76): porta inexistente"},
        {"", "Informe a porta serial a testar!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        SerialSettings s;
        s.port = QString::fromLatin1(c.port);
        const TerminalPortTestResult r = TestTerminalPort(s);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
    SerialSettings printer;
    printer.port = QStringLiteral("LPT1");
    EXPECT_FALSE(TestTerminalPort(printer).ok) << "not a serial port name";

    PseudoTerminal pty;
    SerialSettings gone;
    // The path is taken before unplug(), so the test asks for a device that existed and has gone.
    gone.port = pty.path();
    pty.unplug();
    const TerminalPortTestResult r = TestTerminalPort(gone);
    EXPECT_FALSE(r.ok);
    // Only the beginning is compared; the path and the reason that follow are left open.
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Não foi possível abrir a porta"))) << r.message.toStdString();
}

} // namespace
