// The company's NF-e settings turned into the web-service client's: the stored
// library names mapped to the one stack the system has, the certificate opened
// from the certificate row, and the rest of the settings carried over.
#include "core/conexao/NfeServiceSettings.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include <QFile>
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Every case must come out with a minimum of TLS 1.2, whatever the stored name. Only LT_TLSv1_2
// also sets a maximum; LT_all and the names that are not offered leave it open, and the latter are
// named in the description so the user learns that the stored choice was not taken.
TEST(NfeServiceSettings, SslTypesBecomeATlsPolicyWithTls12AsTheFloor)
{
    const struct {
        const char* name;
        // No value means no upper limit, which is what LT_all and the names that are not offered
        // have to produce.
        std::optional<TlsVersion> maximum;
        const char* says;
    } cases[] = {
        {"LT_TLSv1_2", TlsVersion::Tls12, "Conexão segura: TLS 1.2."},
        {"LT_all", std::nullopt, "Conexão segura: TLS 1.2 ou superior."},
        {"LT_SSLv2", std::nullopt, "LT_SSLv2 não é oferecido"},
        {"LT_SSLv3", std::nullopt, "LT_SSLv3 não é oferecido"},
        {"LT_TLSv1", std::nullopt, "LT_TLSv1 não é oferecido"},
        {"LT_TLSv1_1", std::nullopt, "LT_TLSv1_1 não é oferecido"},
        {"LT_SSHv2", std::nullopt, "LT_SSHv2 não é oferecido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecurityLibraries libs;
        // The name must be accepted first: a rejected one would leave the mapping to work on
        // something other than the case under test.
        ASSERT_TRUE(libs.setSslType(QString::fromLatin1(c.name)));
        // A stored library name is set so that the check for its absence from the description has
        // something to find.
        libs.setSslLib(QStringLiteral("libWinCrypt"));
        const NfeSecurityChoice choice = MapSecurityLibraries(libs);
        EXPECT_EQ(choice.tls.minimum, TlsVersion::Tls12);
        EXPECT_EQ(choice.tls.maximum, c.maximum);
        EXPECT_TRUE(choice.description.contains(QString::fromUtf8(c.says))) << qPrintable(choice.description);
        // Told in Portuguese: what does the work, not the stored library names.
        EXPECT_TRUE(choice.description.contains(QLatin1String("OpenSSL, libcurl e xmlsec1"))) << qPrintable(choice.description);
        EXPECT_FALSE(choice.description.contains(QLatin1String("libWinCrypt"))) << qPrintable(choice.description);
    }
}

TEST(NfeServiceSettings, TheSettingsRecordBecomesTheClientsSettings)
{
    // The bed supplies a PKCS#12 file, its password and the CNPJ it was issued for, so the opened
    // certificate can be checked against known data.
    SimTestBed bed(TestEnv::newDir(QStringLiteral("settings-pki")));
    NfeSettings s;
    s.certificateFile = bed.companyPkcs12();
    s.certificatePassword = bed.companyPassword();
    s.uf = QStringLiteral("MG");
    s.environment = WebEnvironment::Production;
    s.emissionForm = EmissionForm::SvcAn;
    s.proxyHost = QStringLiteral("proxy.loja");
    // The port is kept as text in the settings and has to arrive as the number 3128 in the
    // transport.
    s.proxyPort = QStringLiteral("3128");
    s.proxyUser = QStringLiteral("px");
    s.proxyPassword = QStringLiteral("pxpass");
    s.timeout = 15000;
    s.caFile = QStringLiteral("/etc/loja/icp-brasil.pem");
    s.pathGeneral = QStringLiteral("/srv/xml");
    const NfeServiceConfig c = MakeNfeServiceConfig(s, 65);
    EXPECT_EQ(c.model, 65);
    EXPECT_EQ(c.uf, QStringLiteral("MG"));
    EXPECT_EQ(c.environment, TaxEnvironment::Production);
    EXPECT_EQ(c.route, EmissionRoute::Contingency);
    // Stops the test here when there is no certificate, because the next check dereferences it.
    ASSERT_TRUE(c.certificate);
    EXPECT_EQ(c.certificate->info().cnpj, bed.companyCnpj());
    EXPECT_EQ(c.transport.proxyPort, 3128);
    EXPECT_EQ(c.transport.proxyPassword, QStringLiteral("pxpass"));
    EXPECT_EQ(c.transport.caFile, QStringLiteral("/etc/loja/icp-brasil.pem"));
    EXPECT_EQ(c.effectiveTimeoutMs(), 15000);
    EXPECT_TRUE(c.exchangeFolder.isEmpty()) << "the messages are saved only when the company asks";
    EXPECT_TRUE(c.log);

    // The same record is changed in three fields and mapped again. The folder now comes through,
    // since pathGeneral was already set but unused while saving was off; a timeout of 0 gives way
    // to the default; and the normal emission form leaves the contingency route.
    s.saveWebServices = true;
    s.timeout = 0;
    s.emissionForm = EmissionForm::Normal;
    const NfeServiceConfig saving = MakeNfeServiceConfig(s);
    EXPECT_EQ(saving.exchangeFolder, QStringLiteral("/srv/xml"));
    EXPECT_EQ(saving.effectiveTimeoutMs(), NfeServiceConfig::kDefaultTimeoutMs);
    EXPECT_EQ(saving.route, EmissionRoute::Normal);
}

// [SETTING] NFEENDPOINTS points a homologation client at another address table (the
// simulated authority's, as its server program writes it); production refuses it.
TEST(NfeServiceSettings, AnEndpointTableSettingReroutesHomologationOnly)
{
    SimTestBed bed(TestEnv::newDir(QStringLiteral("endpoints")));
    bed.start();
    const QString table = TestEnv::newDir(QStringLiteral("endpoints-file")) + QStringLiteral("/endpoints.csv");
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bed.authority().endpoints()->toCsv());
    // Closing writes out what QFile still buffers; the settings are read from this path just
    // below, through another handle.
    file.close();
    NfeSettings s;
    s.certificateFile = bed.companyPkcs12();
    s.certificatePassword = bed.companyPassword();
    s.uf = QStringLiteral("PR");
    s.caFile = bed.pki().caCertPath();
    s.endpointFile = table;
    NfeWebServices ws(MakeNfeServiceConfig(s));
    EXPECT_TRUE(ws.status().inOperation());

    // Only the environment changes, and the table is still the one that worked above, so the
    // refusal can come from nothing but production.
    s.environment = WebEnvironment::Production;
    EXPECT_THROW(MakeNfeServiceConfig(s), FiscalServiceError);
    // Back to homologation, so that this second refusal is due to the table file that does not
    // exist and not to the environment.
    s.environment = WebEnvironment::Homologation;
    s.endpointFile = table + QStringLiteral(".none");
    EXPECT_THROW(MakeNfeServiceConfig(s), FiscalServiceError);
}

// Each case must fail with the Certificate kind and a message that points at the cause: the
// password, the module setting or the certificate not given. The message must not repeat the
// password or PIN, as it may be shown or logged.
TEST(NfeServiceSettings, CertificatesThatCannotBeOpenedAreTypedErrorsWithoutThePassword)
{
    SimTestBed bed(TestEnv::newDir(QStringLiteral("cert-pki")));
    NfeSettings wrongPassword;
    wrongPassword.certificateFile = bed.companyPkcs12();
    wrongPassword.certificatePassword = QStringLiteral("senha-errada-42");
    // With a serial number and no file, the settings describe a certificate held on a device,
    // which needs a module to reach it.
    NfeSettings a3WithoutModule;
    a3WithoutModule.certificateSerial = QStringLiteral("00AB12");
    a3WithoutModule.certificatePassword = QStringLiteral("pin-1234");
    NfeSettings none;
    const struct {
        const char* name;
        NfeSettings settings;
        const char* says;
    } cases[] = {
        {"A1 with a wrong password", wrongPassword, "senha"},
        {"A3 without a PKCS#11 module", a3WithoutModule, "NFEPKCS11"},
        {"no certificate at all", none, "não informado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            OpenNfeCertificate(c.settings);
            // Reached only when nothing was thrown. The failure is recorded without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "the certificate must not open";
        } catch (const FiscalServiceError& e) {
            EXPECT_EQ(e.kind(), FiscalServiceError::Kind::Certificate);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says), Qt::CaseInsensitive)) << qPrintable(e.message());
            // Every string contains the empty string, so the case without a password would fail
            // this check for no reason; it looks for a control character instead, which no message
            // should hold.
            EXPECT_FALSE(e.message().contains(c.settings.certificatePassword.isEmpty() ? QStringLiteral("\x01")
                                                                                        : c.settings.certificatePassword));
        }
    }
}

} // namespace

namespace {

// Opening twice with the same file and password must give the very same certificate, while a
// change in either must lead to a new opening. The comparisons are between the returned handles,
// not between the certificates' contents.
TEST(NfeServiceSettings, TheKeptCertificateFollowsItsFileAndPassword)
{
    SimTestBed first(TestEnv::newDir(QStringLiteral("kept-a")));
    // The second bed gets its own CNPJ, so the two certificates can be told apart once one has
    // replaced the other.
    SimTestBed second(TestEnv::newDir(QStringLiteral("kept-b")), QStringLiteral("33000167000101"));
    const QString path = TestEnv::newDir(QStringLiteral("kept-file")) + QStringLiteral("/empresa.pfx");
    ASSERT_TRUE(QFile::copy(first.companyPkcs12(), path));
    NfeSettings s;
    s.certificateFile = path;
    s.certificatePassword = first.companyPassword();
    const auto opened = OpenNfeCertificate(s);
    EXPECT_EQ(OpenNfeCertificate(s), opened);

    // Another password is checked again, never answered from what is kept.
    NfeSettings wrong = s;
    // The path stays the same, so the password is the only difference from the opening that
    // succeeded.
    wrong.certificatePassword = QStringLiteral("senha-errada-42");
    EXPECT_THROW(OpenNfeCertificate(wrong), FiscalServiceError);

    // The file replaced by another company's certificate is opened again.
    ASSERT_TRUE(QFile::remove(path));
    // QFile::copy does not overwrite an existing file, hence the removal just before.
    ASSERT_TRUE(QFile::copy(second.companyPkcs12(), path));
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    const auto replaced = OpenNfeCertificate(s);
    EXPECT_NE(replaced, opened);
    // The first handle is still read after the replacement: opening the new file must not disturb
    // a certificate someone already holds.
    EXPECT_NE(replaced->info().cnpj, opened->info().cnpj);
}

} // namespace
