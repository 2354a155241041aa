// The connection module over a scratch database: the company chain with its nested
// accountant and terminals, the mail and fiscal set-ups (secrets opened, names
// mapped, failures logged), the mail completeness codes, the cash-day test and the
// MF-e checks.
#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/MessageRecorder.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace {
// Runs the connection module against a real scratch database that is created once and shared by
// the tests. The fixture seeds the lookup tables, then gives each test a new module, an empty
// COMPANY table and its own log folder. A test inserts company rows, has the module load one by
// id, and compares the settings, nested rows, return codes and log lines that come out. Because
// the database, the configuration and the shop connection outlive a single test, whatever a test
// changes outside the tables emptied in SetUp has to be put back by that test.
const char* const kCompanyText[] = {
    "COP_TYPE", "COP_NAME", "COP_FANTASY", "COP_ADDRESS", "COP_NUMBER", "COP_CEP", "COP_NEIGHBOR", "COP_COMPLETION",
    "COP_TELEPHONE1", "COP_DOC", "COP_INSESTADUAL", "COP_CNAEFISCAL", "COP_INSMUNICIPAL", "COP_REGEST", "COP_REGFED",
    "COP_HOMEPAGE", "COP_PERCICMSCRED", "COP_MODEEMISSION", "COP_DANFE", "COP_PROXY", "COP_PORT", "COP_USER",
    "COP_PASSWORD", "COP_WEBUF", "COP_WEBENVIRON", "COP_PATHXML", "COP_VERSIONNFE", "COP_SSLLIB", "COP_CRYPTLIB",
    "COP_HTTPLIB", "COP_XMLSIGN", "COP_SSLTYPE", "COP_EMAIL", "COP_USEREMAIL", "COP_PASSWORDEMAIL", "COP_HOSTEMAIL",
    "COP_PORTEMAIL", "COP_AUTHSECURITY", "COP_AUTHTSL", "COP_MFEMODEEMISSION", "COP_MFEDANFE", "COP_MFEPROXY",
    "COP_MFEPORT", "COP_MFEUSER", "COP_MFEPASSWORD", "COP_MFEWEBUF", "COP_MFEWEBENVIRON", "COP_CFEMODEEMISSION",
    "COP_CFEDANFE", "COP_CFEPROXY", "COP_CFEPORT", "COP_CFEUSER", "COP_CFEPASSWORD", "COP_CFEWEBUF",
    "COP_CFEWEBENVIRON", "COP_NFSESCHEMAS", "COP_NFSEMODEEMISSION", "COP_NFSEDANFE", "COP_NFSEPROXY",
    "COP_NFSEPORT", "COP_NFSEUSER", "COP_NFSEPASSWORD", "COP_NFSEWEBENVIRON"};

// Holds the module under test and the helpers that fill COMPANY and read the log. The static part
// runs once for the suite, the rest around each test.
class DmConexaoTest : public ::testing::Test
{
protected:
    // Builds the schema and the rows that the tests share. It works through a connection of its
    // own, since the module and the shop connection are not set up until SetUp runs.
    static void SetUpTestSuite()
    {
        path() = TestEnv::createDatabase("conexao");
        DbConnectionParams p;
        p.database = path();
        p.user = "SYSDBA";
        DbConnection db(p);
        // The columns that are not plain text are spelled out here with their types. The statement
        // is left open so that the loop below can append the text columns before the closing
        // bracket is added.
        QString company = "CREATE TABLE COMPANY (COP_ID INTEGER NOT NULL PRIMARY KEY, COP_STATUS CHAR(1), "
                          "CIT_ID INTEGER, TNF_ID INTEGER, TNF_MFEID INTEGER, CET_ID INTEGER, PVC_ID INTEGER, "
                          "COP_TIMEOUTNFE INTEGER, COP_PICTURE BLOB SUB_TYPE 0";
        // A text column that a test passes to addCompany must be in kCompanyText, or the insert
        // fails on an unknown column. They share one generous width because protected secrets are
        // longer than their plain text.
        for (const char* c : kCompanyText)
            company += QStringLiteral(", %1 VARCHAR(200)").arg(c);
        db.execute(company + ")");
        // Run in order, so a table is created before rows go into it. The rows carry the contrasts
        // that the tests rely on: an active and an inactive accountant for company 1, one terminal
        // each for companies 1 and 2, and cash days with an opening row alone (2026-03-02), with
        // opening and 'S' rows (2026-03-03) and on the zero date (1899-12-30). COMPANY and
        // CERTIFYELETRONIC get no rows here because SetUp empties them.
        for (const char* ddl : {
                 "CREATE TABLE CITY (CIT_ID INTEGER NOT NULL PRIMARY KEY, CIT_IBGE VARCHAR(10), CIT_RECFED VARCHAR(10), "
                 "CIT_NAME VARCHAR(60), CIT_UF VARCHAR(2), CIT_IDUF INTEGER, CIT_CODPAIS INTEGER, CIT_NAMEPAIS VARCHAR(30))",
                 "CREATE TABLE TEMPLATENF (TNF_ID INTEGER NOT NULL PRIMARY KEY, COP_ID INTEGER, TNF_TEMPLATE VARCHAR(10), "
                 "TNF_SERIE INTEGER, TNF_DESCRIPTION VARCHAR(30))",
                 "CREATE TABLE CERTIFYELETRONIC (CET_ID INTEGER NOT NULL PRIMARY KEY, CET_NUMBER VARCHAR(60), "
                 "CET_PASSWORD VARCHAR(200), CET_SERIE VARCHAR(5), CET_PATH VARCHAR(200), CET_STATUS CHAR(1))",
                 "CREATE TABLE PROVIDERXCITY (PVC_ID INTEGER NOT NULL PRIMARY KEY, PVC_NUMBER VARCHAR(10), CIT_ID INTEGER)",
                 "CREATE TABLE COMPANYXBALANCE (CBL_ID INTEGER NOT NULL PRIMARY KEY, COP_ID INTEGER, CBL_PREFIXBAL VARCHAR(5))",
                 "CREATE TABLE COUNTER (COU_ID INTEGER NOT NULL PRIMARY KEY, CIT_ID INTEGER, COP_ID INTEGER, "
                 "COU_NAME VARCHAR(60), COU_FANTASY VARCHAR(40), COU_ADDRESS VARCHAR(50), COU_COMPLETION VARCHAR(30), "
                 "COU_NUMBER VARCHAR(10), COU_NEIGHBOR VARCHAR(30), COU_CEP VARCHAR(8), COU_TELEPHONE1 VARCHAR(12), "
                 "COU_TELEPHONE2 VARCHAR(12), COU_MOBILE VARCHAR(12), COU_DOC VARCHAR(14), COU_CPF VARCHAR(11), "
                 "COU_CRC VARCHAR(11), COU_EMAIL VARCHAR(200), COU_STATUS CHAR(1))",
                 "CREATE TABLE PEOPLE (PEO_ID INTEGER NOT NULL PRIMARY KEY, PEO_NAME VARCHAR(60), PEO_STATUS CHAR(1))",
                 "CREATE TABLE POSXSETTIGNS (PST_ID INTEGER NOT NULL PRIMARY KEY, COP_ID INTEGER, PEO_ID INTEGER, "
                 "CET_ID INTEGER, PST_KEYHARDDISK VARCHAR(50), PST_KEYCERTIFY VARCHAR(200))",
                 "CREATE TABLE CLOSINGCASH (CLC_ID INTEGER NOT NULL PRIMARY KEY, CLC_SYSDATE DATE, CLC_VALUE DECIMAL(10,2), "
                 "USU_ID INTEGER, ACR_ID INTEGER, CLC_TYPE CHAR(1), CLC_DESCRIPTION VARCHAR(60))",
                 "CREATE TABLE ACCOUNTRECEIVABLE (ACR_ID INTEGER NOT NULL PRIMARY KEY, USU_ID INTEGER, PEO_ID INTEGER, "
                 "TPT_ID INTEGER, DVS_ID INTEGER, ODS_ID INTEGER, POS_ID INTEGER, PST_ID INTEGER, PSP_ID INTEGER, "
                 "PAY_ID INTEGER, ACR_STATUS CHAR(1), ACR_DATEPAYMENT DATE)",
                 "CREATE TABLE USERS (USU_ID INTEGER NOT NULL PRIMARY KEY)",
                 "CREATE TABLE TYPEOPERATION (TPT_ID INTEGER NOT NULL PRIMARY KEY)",
                 "CREATE TABLE DRIVESALE (DVS_ID INTEGER NOT NULL PRIMARY KEY, PAY_ID INTEGER)",
                 "CREATE TABLE ORDERSALE (ODS_ID INTEGER NOT NULL PRIMARY KEY, PAY_ID INTEGER)",
                 "CREATE TABLE POINTSALEXPAYMENT (POS_ID INTEGER, PST_ID INTEGER, PSP_ID INTEGER, PAY_ID INTEGER)",
                 "CREATE TABLE PAYMENT (PAY_ID INTEGER NOT NULL PRIMARY KEY)",
                 "INSERT INTO USERS (USU_ID) VALUES (1)",
                 "INSERT INTO TYPEOPERATION (TPT_ID) VALUES (1)",
                 "INSERT INTO PAYMENT (PAY_ID) VALUES (1)",
                 "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'Campinas', 'SP')",
                 "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (2, 'Santos', 'SP')",
                 "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_SERIE, TNF_DESCRIPTION) VALUES (1, '55', 1, 'NF-e')",
                 "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_SERIE, TNF_DESCRIPTION) VALUES (2, '58', 3, 'MDF-e')",
                 "INSERT INTO PROVIDERXCITY (PVC_ID, PVC_NUMBER, CIT_ID) VALUES (1, '77', 2)",
                 "INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_STATUS) VALUES (1, 1, 1, 'Contábil Ativa', 'A')",
                 "INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_STATUS) VALUES (2, 1, 1, 'Antiga', 'I')",
                 "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_STATUS) VALUES (888888, 'CONSUMIDOR FINAL', 'A')",
                 "INSERT INTO POSXSETTIGNS (PST_ID, COP_ID, PEO_ID, PST_KEYHARDDISK) VALUES (1, 1, 888888, '1234')",
                 "INSERT INTO POSXSETTIGNS (PST_ID, COP_ID, PEO_ID, PST_KEYHARDDISK) VALUES (2, 2, 888888, '5678')",
                 "INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_TYPE) VALUES (1, '2026-03-02', 'O')",
                 "INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_TYPE) VALUES (2, '2026-03-03', 'O')",
                 "INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_TYPE) VALUES (3, '2026-03-03', 'S')",
                 "INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_TYPE) VALUES (4, '1899-12-30', 'S')",
             })
            db.execute(QString::fromUtf8(ddl));
    }
    // The database path, kept in a function-local static and returned by reference: SetUpTestSuite
    // assigns through it and SetUp reads it later from another fixture object.
    static QString& path()
    {
        static QString p;
        return p;
    }

    // The order matters. The configuration is reset and the log folder set before the module is
    // created, so that nothing from an earlier test reaches it, and the connection must be open
    // before the shared tables can be emptied.
    void SetUp() override
    {
        // Config() is shared by the whole process; without the reset, a switch such as XML set by
        // one test would carry over to the next.
        Config() = TConfig();
        Config().User_Name = "SYSDBA";
        // A new folder per test lets the tests count log lines exactly.
        logFolder = TestEnv::newDir("log");
        SetDayLogFolder(logFolder);
        dm = std::make_unique<TDmConexao>();
        // The module reads the ini at creation; this test folder has none.
        Config().User_Name = "SYSDBA";
        // An assertion, because the deletes below and the test itself need the open connection.
        ASSERT_TRUE(dm->ConnectDataBase(path()));
        // The tests reuse low company and certificate ids, so rows left by an earlier test would
        // break the primary keys.
        SqlConection().execute("DELETE FROM COMPANY");
        SqlConection().execute("DELETE FROM CERTIFYELETRONIC");
    }
    // The module goes first because its datasets work over the shop connection, which is closed
    // after it.
    void TearDown() override
    {
        dm.reset();
        SqlConection().close();
        SetDayLogFolder(QString());
    }

    // Inserts a company from a map of column name to value. COP_ID and COP_STATUS come from the
    // arguments and replace entries of the same name in the map; columns not given stay null,
    // which is how the tests express a missing setting.
    void addCompany(int id, const QVariantMap& values, const char* status = "A")
    {
        QVariantMap row = values;
        row.insert("COP_ID", id);
        row.insert("COP_STATUS", QString::fromLatin1(status));
        // City 1 (Campinas, SP) is the default, so a test names a city only when it needs another
        // one.
        if (!row.contains("CIT_ID"))
            row.insert("CIT_ID", 1);
        // Column names double as parameter names, so the row map can be bound as it is. With no
        // extra values the statement reads INSERT INTO COMPANY (CIT_ID, COP_ID, COP_STATUS) VALUES
        // (:CIT_ID, :COP_ID, :COP_STATUS).
        QStringList cols, marks;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            cols << it.key();
            marks << ":" + it.key();
        }
        SqlConection().execute(QStringLiteral("INSERT INTO COMPANY (%1) VALUES (%2)").arg(cols.join(", "), marks.join(", ")), row);
    }
    // Reads the day's log back as bare messages. A file that cannot be opened gives an empty list,
    // so a test that expects no messages also passes when no log file was written.
    QStringList logLines() const
    {
        QFile f(DayLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        // Lines end in CR LF, and the final one would otherwise yield an empty entry. The first 22
        // characters of a line are cut off so that comparisons start at the message text.
        for (const QString& l : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts))
            out << l.mid(22);
        return out;
    }

    std::unique_ptr<TDmConexao> dm;
    QString logFolder;
};
} // namespace

// Loads three companies in turn through the same module, so each load must replace the filter, the
// mail settings and the nested rows of the one before.
TEST_F(DmConexaoTest, LoadCompanyMailKeepsOneCompanyWithItsDetailsAndOpensThePassword)
{
    addCompany(1, {{"COP_FANTASY", "Loja Um"}, {"COP_EMAIL", "loja@um.com.br"}, {"COP_HOSTEMAIL", "smtp.um.com.br"},
                   {"COP_USEREMAIL", "loja"}, {"COP_PASSWORDEMAIL", ProtectSecret("s3nh@")}, {"COP_PORTEMAIL", "587"},
                   {"COP_AUTHSECURITY", "S"}, {"COP_AUTHTSL", "N"}, {"PVC_ID", 1}});
    // The password is stored here as plain text, unlike that of company 1, to cover both forms.
    addCompany(2, {{"COP_FANTASY", "Loja Dois"}, {"COP_PASSWORDEMAIL", "antiga"}});
    addCompany(3, {{"COP_FANTASY", "Fechada"}}, "I");

    EXPECT_TRUE(dm->LoadCompanyMail(1));
    EXPECT_EQ(dm->cdsCompany->RecordCount(), 1);
    // PVC_ID 1 leads to the provider row whose city is 2, hence Santos, although the company's own
    // city is 1, Campinas.
    EXPECT_EQ(dm->cdsCompany->FieldByName("PROVCITY")->asString(), "Santos - SP");
    EXPECT_EQ(dm->AcbrSend.from, "loja@um.com.br");
    EXPECT_EQ(dm->AcbrSend.fromName, "Loja Um");
    EXPECT_EQ(dm->AcbrSend.password, "s3nh@");
    EXPECT_EQ(dm->AcbrSend.port, "587");
    // With 'S' in COP_AUTHSECURITY and 'N' in COP_AUTHTSL, tls is expected on and ssl off. Keep
    // the two flags different here, so that swapping the columns is noticed.
    EXPECT_TRUE(dm->AcbrSend.tls);
    EXPECT_FALSE(dm->AcbrSend.ssl);
    EXPECT_EQ(dm->AcbrSend.attempts, 3);
    ASSERT_EQ(dm->cdsContador->RecordCount(), 1) << "the active accountant only";
    EXPECT_EQ(dm->cdsContador->FieldByName("COU_NAME")->asString(), "Contábil Ativa");
    // Two terminals are seeded, one of them for company 2, so a count of 1 shows that the nested
    // rows follow the company. The name is found through the terminal's PEO_ID, 888888.
    ASSERT_EQ(dm->cdsCompayPointSale->RecordCount(), 1);
    EXPECT_EQ(dm->cdsCompayPointSale->FieldByName("PEO_NAME")->asString(), "CONSUMIDOR FINAL");

    EXPECT_TRUE(dm->LoadCompanyMail(2));
    EXPECT_EQ(dm->AcbrSend.password, "antiga") << "a password stored in the clear still reads";
    EXPECT_EQ(dm->cdsCompayPointSale->FieldByName("PST_KEYHARDDISK")->asString(), "5678");

    // True means that the rows could be read, not that the company was found; a caller has to look
    // at the dataset to tell.
    EXPECT_TRUE(dm->LoadCompanyMail(3));
    EXPECT_TRUE(dm->cdsCompany->IsEmpty()) << "an inactive company is not among them";
    EXPECT_TRUE(logLines().isEmpty());
}

// The checks run in the order address, host, password, user, and the first gap decides the code.
// The codes follow that order from 1 to 4, with 0 for a complete row.
TEST_F(DmConexaoTest, CheckMailSettingsNamesTheFirstMissingPiece)
{
    // Several rows lack more than one piece to pin down the order: "no host" also has no password
    // and no user, yet must give 2. The password appears both protected and plain, and either form
    // counts as present.
    const struct {
        const char* name;
        QVariantMap values;
        int expected;
    } cases[] = {
        {"nothing", {}, 1},
        {"no address, no host", {{"COP_PASSWORDEMAIL", "x"}, {"COP_USEREMAIL", "u"}}, 1},
        {"no host", {{"COP_EMAIL", "a@b"}}, 2},
        {"no password", {{"COP_EMAIL", "a@b"}, {"COP_HOSTEMAIL", "h"}, {"COP_USEREMAIL", "u"}}, 3},
        {"no user", {{"COP_EMAIL", "a@b"}, {"COP_HOSTEMAIL", "h"}, {"COP_PASSWORDEMAIL", ProtectSecret("p")}}, 4},
        {"complete", {{"COP_EMAIL", "a@b"}, {"COP_HOSTEMAIL", "h"}, {"COP_PASSWORDEMAIL", "p"}, {"COP_USEREMAIL", "u"}}, 0},
    };
    int id = 10;
    for (const auto& c : cases) {
        // Rows pile up within the test, so each case takes the next id, 11 to 16.
        addCompany(++id, c.values);
        // CheckMailSettings looks at the current row, so the company has to be loaded first.
        dm->LoadCompanyMail(id);
        EXPECT_EQ(dm->CheckMailSettings(), c.expected) << c.name;
    }
}

// Uses one NfeSettings object for two companies, to show which values a second load replaces and
// which ones stay.
TEST_F(DmConexaoTest, LoadNfeConfigSetsTheComponentForTheCompany)
{
    // The blanks around the certificate number are deliberate: the serial is expected trimmed, as
    // "00AB12".
    SqlConection().execute("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_PASSWORD, CET_SERIE, CET_PATH, CET_STATUS) "
                           "VALUES (1, ' 00AB12 ', :PW, 'A1', '/certs/loja.pfx', 'A')",
                           {{"PW", ProtectSecret("certpass")}});
    addCompany(1, {{"CET_ID", 1}, {"TNF_ID", 1}, {"COP_SSLLIB", "libOpenSSL"}, {"COP_CRYPTLIB", "cryOpenSSL"},
                   {"COP_HTTPLIB", "httpOpenSSL"}, {"COP_XMLSIGN", "xsLibXml2"}, {"COP_SSLTYPE", "LT_TLSv1_2"},
                   {"COP_PATHXML", "/srv/xml"}, {"COP_DANFE", "PAISAGEM"}, {"COP_MODEEMISSION", "CONTINGÊNCIA"},
                   {"COP_VERSIONNFE", "ve400"}, {"COP_WEBUF", "SP"}, {"COP_WEBENVIRON", "P"}, {"COP_PROXY", "proxy"},
                   {"COP_PORT", "3128"}, {"COP_USER", "px"}, {"COP_PASSWORD", ProtectSecret("pxpass")},
                   {"COP_TIMEOUTNFE", 15000}});
    NfeSettings nfe;
    // Filled in beforehand so that a load without a company picture can be seen to leave the logo
    // alone.
    nfe.logoFile = "/old/logo.bmp";
    // With an empty UF argument the state comes from the company, here SP.
    ASSERT_TRUE(dm->LoadNfeConfig("1", nfe, ""));
    EXPECT_EQ(nfe.libraries.sslLib, SecurityLibraries::libOpenSSL);
    EXPECT_EQ(nfe.libraries.sslType, SecurityLibraries::LT_TLSv1_2);
    EXPECT_EQ(nfe.certificateSerial, "00AB12");
    EXPECT_EQ(nfe.certificateFile, "/certs/loja.pfx");
    EXPECT_EQ(nfe.certificatePassword, "certpass");
    // Saving is switched on by COP_PATHXML being filled, and the same folder is used for the
    // voidings.
    EXPECT_TRUE(nfe.saveFiles && nfe.saveGeneral && nfe.saveWebServices);
    EXPECT_EQ(nfe.pathVoidings, "/srv/xml");
    EXPECT_EQ(nfe.orientation, DanfeOrientation::Landscape);
    EXPECT_EQ(nfe.logoFile, "/old/logo.bmp") << "no company picture: the logo stays";
    EXPECT_EQ(nfe.emissionForm, EmissionForm::Contingency);
    EXPECT_EQ(nfe.uf, "SP");
    EXPECT_EQ(nfe.environment, WebEnvironment::Production);
    EXPECT_EQ(nfe.proxyPassword, "pxpass");
    EXPECT_EQ(nfe.timeout, 15000);

    // Another company: a library name in the wrong case keeps the previous choice; the
    // UF argument wins; no XML folder, no saving.
    addCompany(2, {{"COP_SSLLIB", "libopenssl"}, {"COP_WEBUF", "RJ"}, {"COP_WEBENVIRON", "H"}});
    ASSERT_TRUE(dm->LoadNfeConfig("2", nfe, "MG"));
    EXPECT_EQ(nfe.libraries.sslLib, SecurityLibraries::libOpenSSL);
    EXPECT_EQ(nfe.uf, "MG");
    EXPECT_EQ(nfe.environment, WebEnvironment::Homologation);
    EXPECT_FALSE(nfe.saveFiles);
    // Company 2 has no certificate, so the serial of company 1 must be cleared; otherwise the
    // second company would go on with the first one's certificate.
    EXPECT_TRUE(nfe.certificateSerial.isEmpty());

    // A missing company leaves the dataset empty; the set-up still answers true.
    NfeSettings empty;
    // A caller cannot take true as proof that the company exists. The settings then hold empty
    // values and a timeout of 0, and nothing is logged.
    EXPECT_TRUE(dm->LoadNfeConfig("99", empty, ""));
    EXPECT_TRUE(empty.uf.isEmpty());
    EXPECT_EQ(empty.timeout, 0);
    EXPECT_TRUE(logLines().isEmpty());
}

// Follows the settings from the database rows to a real status call: company and certificate rows
// fill NfeSettings, MakeNfeServiceConfig turns them into the service configuration, and the
// simulated authority answers.
TEST_F(DmConexaoTest, TheCompanyAndCertificateRowsDriveTheWebServices)
{
    SimTestBed bed(TestEnv::newDir("sim"));
    bed.start();
    bed.authority().installAsDefault();
    // Written after SetUp has created the module, so the value reaches caFile only if it is read
    // from the ini later than that. The simulated authority has its own certificate chain, which
    // the client must be told about.
    ASSERT_TRUE(IniFile(IniConfigPath()).writeString("SETTING", "NFECAFILE", bed.pki().caCertPath()));
    // The certificate file and its password come from the simulation, and the password is stored
    // protected, so the call also depends on its being opened correctly.
    SqlConection().execute("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_PASSWORD, CET_SERIE, CET_PATH, CET_STATUS) "
                           "VALUES (1, '01', :PW, 'A1', :PATH, 'A')",
                           {{"PW", ProtectSecret(bed.companyPassword())}, {"PATH", bed.companyPkcs12()}});
    const QString xmlFolder = TestEnv::newDir("xml");
    addCompany(1, {{"CET_ID", 1}, {"COP_WEBUF", "SP"}, {"COP_WEBENVIRON", "H"}, {"COP_SSLLIB", "libOpenSSL"},
                   {"COP_SSLTYPE", "LT_TLSv1_2"}, {"COP_PATHXML", xmlFolder}, {"COP_TIMEOUTNFE", 5000}});
    NfeSettings nfe;
    ASSERT_TRUE(dm->LoadNfeConfig("1", nfe, ""));
    EXPECT_EQ(nfe.caFile, bed.pki().caCertPath());

    NfeWebServices ws(MakeNfeServiceConfig(nfe));
    EXPECT_TRUE(ws.status().inOperation());
    // The folder was created for this test, so the files found in it come from the one status
    // call.
    const QStringList saved = QDir(xmlFolder).entryList(QDir::Files);
    EXPECT_EQ(saved.size(), 2) << "request and answer, in the company's XML folder";
    for (const QString& name : saved) {
        QFile f(QDir(xmlFolder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The saved files stay on disk in the company's folder, so the certificate password must
        // not appear in them.
        EXPECT_FALSE(f.readAll().contains(bed.companyPassword().toUtf8())) << qPrintable(name);
    }
    // The ini file is shared by the tests; left in place, it would be read by the modules created
    // after this one.
    QFile::remove(IniConfigPath());
}

// Covers two causes of failure, an id that is not a number and a secret that cannot be opened.
// Both must come back as false with one log line, not as an exception.
TEST_F(DmConexaoTest, SetUpFailuresAreLoggedWithoutTheSecret)
{
    // Replaces the last six characters of a valid protected text, which keeps its length and its
    // beginning but spoils its content.
    const QString broken = ProtectSecret("topsecret").chopped(6) + "AAAAAA";
    addCompany(1, {{"COP_PASSWORD", broken}});
    NfeSettings nfe;
    // "abc" fails on the company id, before the damaged password of company 1 plays a part.
    EXPECT_FALSE(dm->LoadNfeConfig("abc", nfe, ""));
    EXPECT_FALSE(dm->LoadNfeConfig("1", nfe, ""));
    // The MDF-e set-up reads the same COP_PASSWORD column, so the one damaged value makes it fail
    // as well.
    EXPECT_FALSE(dm->LoadMdfeConfig("1", ""));
    const QStringList lines = logLines();
    // One line per failed call, in call order. The indexes below depend on that, hence the
    // assertion.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Erro ao carregar configurações Nfe[")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("]"));
    EXPECT_TRUE(lines[1].startsWith("Erro ao carregar configurações Nfe["));
    EXPECT_TRUE(lines[2].startsWith("Erro ao carregar configurações MDF-e["));
    // Neither the plain secret nor its damaged stored form may show up in the error text between
    // the brackets.
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains("topsecret"));
        EXPECT_FALSE(l.contains(broken));
    }
}

// The MDF-e set-up takes the emission form and the environment from the COP_MFE columns, but
// shares the XML folder, proxy, timeout and picture with the NF-e.
TEST_F(DmConexaoTest, LoadMdfeConfigTakesItsOwnColumnsAndTheIniXmlSwitch)
{
    // The paired columns hold opposite values, SVCAN against NORMAL and P against H, so reading
    // the NF-e column by mistake gives a wrong result.
    addCompany(1, {{"COP_MFEMODEEMISSION", "SVCAN"}, {"COP_MODEEMISSION", "NORMAL"}, {"COP_MFEWEBENVIRON", "P"},
                   {"COP_WEBENVIRON", "H"}, {"COP_PATHXML", "/srv/xml"}, {"COP_PROXY", "proxy"},
                   {"COP_TIMEOUTNFE", 9000}, {"COP_PICTURE", QByteArray("BMlogo-bytes")}});
    // Saving needs this switch from the ini; it is set directly in Config() because the tests have
    // no ini file.
    Config().XML = "TRUE";
    ASSERT_TRUE(dm->LoadMdfeConfig("1", ""));
    const MdfeSettings& m = dm->AcbrMdfe;
    EXPECT_EQ(m.emissionForm, EmissionForm::SvcAn);
    EXPECT_EQ(m.environment, WebEnvironment::Production);
    EXPECT_TRUE(m.saveFiles);
    EXPECT_EQ(m.pathMdfe, "/srv/xml");
    EXPECT_EQ(m.proxyHost, "proxy");
    EXPECT_EQ(m.timeout, 9000);
    // The picture column is written out as logo.bmp in the program folder and the settings refer
    // to that file. The bytes must arrive unchanged.
    EXPECT_EQ(m.logoFile, ProgramFile("logo.bmp"));
    QFile logo(ProgramFile("logo.bmp"));
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    EXPECT_EQ(logo.readAll(), QByteArray("BMlogo-bytes"));

    // Loads the same settings object again, so saveFiles has to go from true back to false, and
    // the UF argument is taken over as RS.
    Config().XML = "FALSE";
    ASSERT_TRUE(dm->LoadMdfeConfig("1", "RS"));
    EXPECT_FALSE(dm->AcbrMdfe.saveFiles) << "the XML folder alone does not switch saving on";
    EXPECT_EQ(dm->AcbrMdfe.uf, "RS");
}

// Works on the seeded closing rows first, then adds an open title and its closing row to move the
// same day from closed to open and back.
TEST_F(DmConexaoTest, CashHasMovementOnlyForClosingRowsOfARealDay)
{
    // This day has an 'O' row and an 'S' row; the 'S' row is the one that counts.
    EXPECT_TRUE(dm->CashHasMovement(QDate(2026, 3, 3)));
    EXPECT_FALSE(dm->CashHasMovement(QDate(2026, 3, 2))) << "an opening row is no movement";
    EXPECT_FALSE(dm->CashHasMovement(QDate(2026, 3, 4)));
    // The seeded 'S' row on this date would make the answer true if the date were not ruled out.
    EXPECT_FALSE(dm->CashHasMovement(QDate(1899, 12, 30))) << "the zero date, even with rows";

    // A title received that day and not yet closed (another user's) keeps it open.
    SqlConection().execute("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, USU_ID, PEO_ID, TPT_ID, PAY_ID, ACR_STATUS, "
                           "ACR_DATEPAYMENT) VALUES (9, 1, 888888, 1, 1, 'O', '2026-03-03')");
    // The 'S' row is still there, so this shows that one unclosed title outweighs existing closing
    // rows.
    EXPECT_FALSE(dm->CashHasMovement(QDate(2026, 3, 3)));
    // The closing row names the title through ACR_ID 9. That link closes the title, and the day
    // counts as closed again.
    SqlConection().execute("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, ACR_ID, CLC_TYPE) VALUES (5, '2026-03-03', 9, 'Z')");
    EXPECT_TRUE(dm->CashHasMovement(QDate(2026, 3, 3)));
    // SetUp does not empty these two tables, so the added rows are removed here. The seeded
    // closing rows have to stay, which is why that delete names a single id.
    SqlConection().execute("DELETE FROM CLOSINGCASH WHERE CLC_ID = 5");
    SqlConection().execute("DELETE FROM ACCOUNTRECEIVABLE");
}

// The order of the checks is emission form, DANFE type, state, environment, model, certificate.
// Each case fills one more column than the one before, so the warning moves on by one step.
TEST_F(DmConexaoTest, CheckMfeSettingsWarnsOfTheFirstMissingSetting)
{
    // The certificate that the complete case refers to as CET_ID 5. It is inserted here because
    // SetUp empties this table.
    SqlConection().execute("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_STATUS) VALUES (5, 'N1', 'A')");
    const struct {
        const char* name;
        QVariantMap values;
        const char* warning;
    } cases[] = {
        {"nothing", {}, "[MFe] - Forma de Emissão não existente!"},
        {"no DANFE type", {{"COP_MFEMODEEMISSION", "NORMAL"}}, "[MFe] - Tipo de Emissão não existente!"},
        {"no state", {{"COP_MFEMODEEMISSION", "NORMAL"}, {"COP_MFEDANFE", "RETRATO"}}, "[MFe] - Estado de Emissão não existente!"},
        {"no environment",
         {{"COP_MFEMODEEMISSION", "NORMAL"}, {"COP_MFEDANFE", "RETRATO"}, {"COP_MFEWEBUF", "SP"}},
         "[MFe] - Ambiente de Emissão não existente!"},
        {"no model",
         {{"COP_MFEMODEEMISSION", "NORMAL"}, {"COP_MFEDANFE", "RETRATO"}, {"COP_MFEWEBUF", "SP"}, {"COP_MFEWEBENVIRON", "H"}},
         "[MFe] - Modelo de Emissão não existente!"},
        {"no certificate",
         {{"COP_MFEMODEEMISSION", "NORMAL"}, {"COP_MFEDANFE", "RETRATO"}, {"COP_MFEWEBUF", "SP"}, {"COP_MFEWEBENVIRON", "H"},
          {"TNF_MFEID", 2}},
         "[MFe] - Certificado Digital não existente!"},
        {"complete",
         {{"COP_MFEMODEEMISSION", "NORMAL"}, {"COP_MFEDANFE", "RETRATO"}, {"COP_MFEWEBUF", "SP"}, {"COP_MFEWEBENVIRON", "H"},
          {"TNF_MFEID", 2}, {"CET_ID", 5}},
         nullptr},
    };
    int id = 20;
    for (const auto& c : cases) {
        addCompany(++id, c.values);
        // Makes the new company the current row, which CheckMfeSettings reads.
        dm->LoadCompanyMail(id);
        // Asked for every case, even the company with nothing filled in: a kind other than "MFe"
        // is accepted without looking at the columns.
        EXPECT_TRUE(dm->CheckMfeSettings("NFe").ok()) << c.name << ": other kinds pass";
        const Outcome r = dm->CheckMfeSettings("MFe");
        // ok and refused are checked separately, so an outcome that is neither, such as an error,
        // would not pass for a refusal. The complete case must also carry an empty message.
        EXPECT_EQ(r.ok(), c.warning == nullptr) << c.name;
        EXPECT_EQ(r.refused(), c.warning != nullptr) << c.name;
        EXPECT_EQ(r.message, c.warning ? QString::fromUtf8(c.warning) : QString()) << c.name;
    }
}
