// The certificate registration without a window: what a file or device lists for the
// selection, what an A1 save refuses (each with its message, nothing written), the
// password at rest, the logical delete, and "Atualizar configuração padrão".
#include "registrations/CertifyRegistration.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/tests/CertificateFiles.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "core/base/Config.h"
#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/testsupport/TestSoftHsm.h"

#include <QDate>

namespace {

using R = RegistrationResult;

// Fixture for the certificate tests. save() fills a new record field by field and saves it through
// the module, so a test needs only to vary path, password, serial or kind. The registration and
// the listing functions are exercised separately: the listing tests go from ListCertificates to
// CertificateChoiceRows and touch no table, while the save tests read CERTIFYELETRONIC afterwards.
class Certificates : public RegistrationsFixture
{
protected:
    static const CertificateFiles& files() { return CertificateFiles::get(); }

    // A new certificate with every field the checks ask for.
    R save(RegistrationModule& m, const QString& path, const QString& password, const QString& serial,
           const QString& kind = QStringLiteral("a1"))
    {
        // Opens a new record before the SetValue calls. A refused save leaves the caller to call
        // Cancel() before using the same module again.
        m.StartInsert();
        m.SetValue("CET_PATH", path);
        // The password is handed over already protected, so the save has to unprotect it before it
        // can open the file.
        m.SetValue("CET_PASSWORD", ProtectSecret(password));
        // The default kind is lower case, so the "A1" read back in
        // AValidA1IsSavedWithItsPasswordProtectedAndItsKindInCapitals comes from the module.
        m.SetValue("CET_SERIE", kind);
        m.SetValue("CET_NUMBER", serial);
        // The typed validity lies a year ahead, so the "expired" case is refused for the dates
        // inside the file and not for this field.
        m.SetValue("CET_VALIDATE", QDate::currentDate().addYears(1));
        return m.Save();
    }
};

TEST_F(Certificates, TheSelectionListsTheCertificatesWithACnpjFromModernAndLegacyFiles)
{
    for (const QString& file : {files().modern, files().legacy}) {
        SCOPED_TRACE(file.toStdString());
        const QList<CertificateInfo> list = ListCertificates("A1", file, files().password);
        // ASSERT rather than EXPECT, because list[0] and rows[0] are read below and would be out
        // of range on an empty list.
        ASSERT_EQ(list.size(), 2) << "the company's certificate and its issuer";
        const QList<QStringList> rows = CertificateChoiceRows(list);
        ASSERT_EQ(rows.size(), 1) << "the issuer carries no CNPJ";
        EXPECT_EQ(rows[0][0], files().serial);
        EXPECT_EQ(rows[0][1], "EMPRESA TESTE LTDA:11222333000181");
        EXPECT_EQ(rows[0][2], files().cnpj);
        // The choice row shows the end of validity in local time, so the expected text is
        // converted the same way before it is formatted.
        EXPECT_EQ(rows[0][3], list[0].validUntil.toLocalTime().toString("dd/MM/yyyy hh:mm:ss"));
        EXPECT_EQ(rows[0][4], "AC TIVRA TESTE v5");
        // The serial is looked up in lower case to show that the search ignores case. The result
        // is compared by address: it points into the list passed in, so that list must outlive it.
        EXPECT_EQ(FindCertificate(list, files().serial.toLower()), &list[0]);
    }
    EXPECT_TRUE(CertificateChoiceRows(ListCertificates("A1", files().withoutCnpj, files().password)).isEmpty());
}

TEST_F(Certificates, AnA1SaveRefusesWhatCannotSignWithAClearMessageAndWritesNothing)
{
    // The first five cases leave the serial empty, so they are refused for the path, the password
    // or what the file holds. The last one has a good file and password, and only its serial fails
    // to match.
    const struct {
        const char* name;
        QString path;
        QString password;
        QString serial;
        QString message; // the beginning of it
    } cases[] = {
        {"missing file", files().pki->directory() + "/nenhum.pfx", files().password, QString(),
         "Arquivo do certificado não encontrado"},
        {"not pkcs12", files().notPkcs12, files().password, QString(), "O arquivo texto.pfx não é um certificado A1"},
        {"wrong password", files().modern, QStringLiteral("errada"), QString(), "Senha do certificado inválida"},
        {"expired", files().expired, files().password, QString(), "Certificado com Validade Expirada"},
        {"without cnpj", files().withoutCnpj, files().password, QString(), "Certificado sem CNPJ"},
        {"serial not in the file", files().modern, files().password, QStringLiteral("0BADCAFE"),
         "O arquivo " + files().modern + " não contém o certificado de número de série 0BADCAFE"},
    };
    // One module serves all cases, which is why each round ends with Cancel(): the refused record
    // is still open and the next StartInsert() needs it gone.
    RegistrationModule m(CertifyRegistration(DmBasic()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const R r = save(m, c.path, c.password, c.serial);
        EXPECT_EQ(r.kind, R::Refused);
        // Even a wrong password or an unknown serial is reported on the path field.
        EXPECT_EQ(r.field, "CET_PATH");
        EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
        // contains() answers true for an empty string, so each case needs a password that is not
        // empty for this check to mean anything.
        EXPECT_FALSE(r.message.contains(c.password)) << "the password never reaches a message";
        m.Cancel();
    }
    EXPECT_EQ(count("CERTIFYELETRONIC"), 0);
}

TEST_F(Certificates, AValidA1IsSavedWithItsPasswordProtectedAndItsKindInCapitals)
{
    // Keys are drawn as the next value of the sequence: from 4 the first save gets 5 and the
    // second 6. The checks and the delete below rely on that 5.
    setSequence("CET_ID", 4);
    RegistrationModule m(CertifyRegistration(DmBasic()));
    for (const QString& file : {files().modern, files().legacy}) {
        const R r = save(m, file, files().password, files().serial);
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
    }
    // Ordered by key, so row 0 is the certificate from the modern file, saved first.
    const DbResult rows = db.query("SELECT CET_ID, CET_SERIE, CET_PASSWORD, CET_STATUS FROM CERTIFYELETRONIC ORDER BY CET_ID");
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, 0).toInt(), 5);
    EXPECT_EQ(rows.value(0, 1).toString(), "A1");
    EXPECT_TRUE(IsProtectedSecret(rows.value(0, 2).toString()));
    // A single UnprotectSecret gives the clear password back, so the save did not protect the
    // already protected value a second time.
    EXPECT_EQ(UnprotectSecret(rows.value(0, 2).toString()), files().password);
    EXPECT_EQ(rows.value(0, 3).toString(), "A");

    // An A3 device is not opened at the save: the back office need not hold it.
    EXPECT_TRUE(save(m, "/dev/token", "1234", "ABCD", "A3").ok());

    // Deleting keeps the row, inactive.
    ASSERT_EQ(m.Load(5).kind, R::Done);
    ASSERT_TRUE(m.Delete().ok());
    EXPECT_EQ(value("SELECT CET_STATUS FROM CERTIFYELETRONIC WHERE CET_ID = 5").toString(), "I");
}

// Each round fills the three required fields and then sets one of them to a null QVariant, so
// exactly one is empty. No password is set either, yet the message is the one of the empty field:
// required fields are looked at before the file is opened with its password.
TEST_F(Certificates, ARequiredFieldLeftEmptyRefusesInOrder)
{
    const struct {
        const char* field;
        const char* message;
    } cases[] = {
        {"CET_PATH", "O campo Certificado deve ser preenchido!"},
        {"CET_SERIE", "O campo Série deve ser preenchido!"},
        {"CET_VALIDATE", "O campo Validade deve ser preenchido!"},
    };
    RegistrationModule m(CertifyRegistration(DmBasic()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        m.StartInsert();
        m.SetValue("CET_PATH", files().modern);
        m.SetValue("CET_SERIE", "A1");
        m.SetValue("CET_VALIDATE", QDate::currentDate());
        m.SetValue(c.field, QVariant());
        const R r = m.Save();
        EXPECT_EQ(r.kind, R::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        m.Cancel();
    }
}

TEST_F(Certificates, TheDefaultConfigurationGivesEveryCompanyTheLibrariesThisSystemUses)
{
    // One company already names another library and the other is inactive and names none. Both
    // must end with the same values, because LIST(DISTINCT ...) folds equal rows into one entry
    // and would show differing ones separated by a comma.
    exec("INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_SSLLIB, COP_STATUS) VALUES (1, 'A', 1, 'libCapicom', 'A')");
    exec("INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (2, 'B', 2, 'I')");
    ASSERT_TRUE(UpdateDefaultSecurityLibraries(db));
    EXPECT_EQ(value("SELECT LIST(DISTINCT COP_SSLLIB || ' ' || COP_CRYPTLIB || ' ' || COP_HTTPLIB || ' ' || COP_XMLSIGN || ' ' || "
                    "COP_SSLTYPE) FROM COMPANY")
                  .toString(),
              "libOpenSSL cryOpenSSL httpOpenSSL xsXmlSec LT_all");
}

TEST_F(Certificates, AnA3SelectionListsTheDevicesOfTheConfiguredModule)
{
    // Without a module in the configuration the listing throws instead of returning an empty list,
    // and the message names the setting to fill in. ADD_FAILURE is reached only if nothing was
    // thrown.
    try {
        ListCertificates("A3", QString(), QString());
        ADD_FAILURE() << "no module configured";
    } catch (const FiscalError& e) {
        EXPECT_TRUE(e.message().contains("NFEPKCS11")) << e.message().toStdString();
    }
    // The skip stands after the check above, so the unconfigured case is tested on machines
    // without softhsm2 too.
    if (!TestSoftHsm::available())
        GTEST_SKIP() << "softhsm2 is not installed";
    TestCertificateOptions o;
    const TestIssuedCertificate token = files().pki->issue("token", o);
    TestSoftHsm hsm(TestEnv::newDir("softhsm"), token, "4321");
    // The listing takes no module argument: it finds the library through this setting, so it has
    // to be written before the call.
    ASSERT_TRUE(IniFile(IniConfigPath()).writeString("SETTING", "NFEPKCS11", TestSoftHsm::modulePath()));
    const QList<QStringList> rows = CertificateChoiceRows(ListCertificates("A3", QString(), QString()));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], token.serialNumber);
    EXPECT_EQ(rows[0][2], "11222333000181");
    // The setting lives in a file, not in the fixture object. Left in place, it would give a later
    // test that reads the same file a configured module.
    ASSERT_TRUE(IniFile(IniConfigPath()).writeString("SETTING", "NFEPKCS11", QString()));
}

} // namespace
