/*
 * Declares how a certificate record is checked and written, and supplies the list, pick and test
 * functions for certificates. For an A1 record the save rule unprotects the stored password and
 * hands path, password and serial number to CheckA1Certificate, which reads the file and reports a
 * refusal as text. ListCertificates throws instead, so its callers must catch FiscalError.
 * UpdateDefaultSecurityLibraries stands apart: it writes to the company table.
 */
#include "registrations/CertifyRegistration.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/SecretProtection.h"
#include "core/conexao/SecurityLibraries.h"
#include "core/search/SearchKinds.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/Pkcs11Token.h"

RegistrationDeclaration CertifyRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("CertifyEletronic");
    basic.Declare(d, basic.sqqCertifyEletronic);
    d.keyField = d.sequence = QStringLiteral("CET_ID");
    d.search = {QStringLiteral("Consulta Certificados"), skCertify};
    d.inactiveField = QStringLiteral("CET_STATUS");
    d.checks = {
        RequireText(QStringLiteral("CET_PATH"), QStringLiteral("O campo Certificado deve ser preenchido!")),
        RequireText(QStringLiteral("CET_SERIE"), QStringLiteral("O campo Série deve ser preenchido!")),
        RequireText(QStringLiteral("CET_VALIDATE"), QStringLiteral("O campo Validade deve ser preenchido!")),
        Rule(QStringLiteral("CET_PATH"),
             [](RegistrationModule& m) {
                 // Kinds other than A1 pass without touching a file. The value is normalised here
                 // too, so " a1 " is tested like "A1".
                 if (m.Text(QStringLiteral("CET_SERIE")).trimmed().toUpper() != QLatin1String("A1"))
                     return QString();
                 bool opened = true;
                 const QString password = UnprotectSecret(m.Text(QStringLiteral("CET_PASSWORD")), &opened);
                 // Stops before the file is opened, so an unreadable stored password is not
                 // reported as a wrong one.
                 if (!opened)
                     return QStringLiteral("A senha do certificado não pôde ser lida; informe-a novamente.");
                 // Path and number are trimmed, but the password goes through untouched because
                 // spaces can belong to it.
                 return CheckA1Certificate(m.Text(QStringLiteral("CET_PATH")).trimmed(), password,
                                           m.Text(QStringLiteral("CET_NUMBER")).trimmed());
             }),
    };
    d.beforeWrite = [](RegistrationModule& m) {
        // An earlier version kept the password in the clear; it is written protected.
        const QString stored = m.Text(QStringLiteral("CET_PASSWORD"));
        // The IsProtectedSecret test keeps a password from being protected twice when a record is
        // saved again; an empty one stays empty.
        if (!stored.isEmpty() && !IsProtectedSecret(stored))
            m.SetValue(QStringLiteral("CET_PASSWORD"), ProtectSecret(stored));
        m.SetValue(QStringLiteral("CET_SERIE"), m.Text(QStringLiteral("CET_SERIE")).trimmed().toUpper());
    };
    return d;
}

QList<CertificateInfo> ListCertificates(const QString& kind, const QString& path, const QString& password)
{
    // Anything but A3, an empty kind included, is read as a PKCS#12 file; for A3 the path and
    // password are ignored.
    if (kind.trimmed().toUpper() != QLatin1String("A3"))
        return CertificateStore::listPkcs12(path, password);
    const QString module = ConfiguredPkcs11Module();
    if (module.isEmpty())
        throw FiscalError(FiscalErrorKind::CertificateDevice,
                          QStringLiteral("Módulo PKCS#11 dos certificados A3 não configurado ([SETTING] NFEPKCS11 do Zafiranta.ini)"));
    return Pkcs11Token(module).listCertificates();
}

QList<QStringList> CertificateChoiceRows(const QList<CertificateInfo>& certificates)
{
    QList<QStringList> rows;
    for (const CertificateInfo& c : certificates) {
        // Rows can be fewer than certificates, so a row's index is no index into the list; go back
        // through the serial number in the first column.
        if (!c.hasCnpj())
            continue;
        rows << QStringList{c.serialNumber, c.subjectName, c.cnpj,
                            c.validUntil.toLocalTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), c.issuerName};
    }
    return rows;
}

// The result points into the caller's list and is valid only while that list lives unchanged. Only
// the argument is trimmed, and the first match wins.
const CertificateInfo* FindCertificate(const QList<CertificateInfo>& certificates, const QString& serialNumber)
{
    for (const CertificateInfo& c : certificates)
        if (c.serialNumber.compare(serialNumber.trimmed(), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString CheckA1Certificate(const QString& path, const QString& password, const QString& serialNumber, const QDateTime& now)
{
    try {
        const QList<CertificateInfo> certificates = CertificateStore::listPkcs12(path, password);
        // With no serial number the first certificate is taken; the isEmpty test is needed because
        // first() must not be called on an empty list.
        const CertificateInfo* chosen = serialNumber.isEmpty() ? (certificates.isEmpty() ? nullptr : &certificates.first())
                                                               : FindCertificate(certificates, serialNumber);
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is left
        // alone.
        if (!chosen)
            return QStringLiteral("O arquivo %1 não contém o certificado de número de série %2").arg(path, serialNumber);
        // The call's only way to refuse is to throw; the catch below turns a FiscalError into the
        // returned message.
        CertificateStore::checkUsable(*chosen, now);
        return QString();
    } catch (const FiscalError& e) {
        return e.message();
    }
}

bool UpdateDefaultSecurityLibraries(DbConnection& connection)
{
    const SecurityLibraries l = SecurityLibraries::systemDefaults();
    // There is no WHERE clause, so the choices of all companies are overwritten. The libraries are
    // stored by name, not by enum value.
    return OpenQuery(connection,
                     QStringLiteral("UPDATE COMPANY SET COP_SSLLIB = :SSL, COP_CRYPTLIB = :CRYPT, COP_HTTPLIB = :HTTP, "
                                    "COP_XMLSIGN = :SIGN, COP_SSLTYPE = :SSLTYPE"),
                     {{QStringLiteral("SSL"), SecurityLibraries::sslLibName(l.sslLib)},
                      {QStringLiteral("CRYPT"), SecurityLibraries::cryptLibName(l.cryptLib)},
                      {QStringLiteral("HTTP"), SecurityLibraries::httpLibName(l.httpLib)},
                      {QStringLiteral("SIGN"), SecurityLibraries::xmlSignName(l.xmlSign)},
                      {QStringLiteral("SSLTYPE"), SecurityLibraries::sslTypeName(l.sslType)}});
}
