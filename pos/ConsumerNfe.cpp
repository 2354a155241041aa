/*
 * Turns the terminal's settings row into a ready NFC-e setup and tests the authority's service
 * with it. ConfigureConsumerNfe gathers the row, the secrets and the ini file into NfeSettings,
 * refuses a missing CSC or certificate before a certificate is opened, then checks expiry and
 * owner. A certificate file goes through openA1, whose process-wide cache is shared under a mutex;
 * one known only by serial is left to MakeNfeServiceConfig. Standard and fiscal exceptions during
 * configuration become failures with a day-log line.
 */
#include "pos/ConsumerNfe.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/helpers/DocumentChecks.h"
#include "platform/base/IniFile.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "pos/TDmBasicEcf.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>

namespace {

// A proxy column holding "0" is no value.
QString proxyValue(const QString& text)
{
    const QString t = text.trimmed();
    return t == QLatin1String("0") ? QString() : t;
}

QString expiryText(const QDate& expiry)
{
    return QStringLiteral("Certificado com Validade Expirada [ ") + expiry.toString(QStringLiteral("dd/MM/yyyy")) +
           QStringLiteral(" ]");
}


// The terminal's A1 certificate stays open between sales: opening a PKCS#12 file
// is most of a configuration's time. A changed file, path or password opens it
// again.
struct OpenedCertificate {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    // Enough to notice a changed password without keeping its clear text here.
    QByteArray passwordDigest;
    // Null while the cache is empty, and in a result whose file has expired.
    std::shared_ptr<const SigningCertificate> certificate;
    QDate expiry;
};

QByteArray digestOf(const QString& password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

OpenedCertificate& certificateCache()
{
    // Hold certificateCacheLock for as long as the returned reference is used.
    static OpenedCertificate cache;
    return cache;
}

QMutex& certificateCacheLock()
{
    static QMutex lock;
    return lock;
}

// The expiry of the company's certificate in the file (not of the authorities it
// may carry), and the certificate opened when it is still valid on `today`.
OpenedCertificate openA1(const NfeSettings& s, const QDate& today)
{
    const QFileInfo file(s.certificateFile);
    // The file's time and size are read before it is opened. If it is replaced meanwhile, the
    // entry carries the old stamp and the next call opens the file again.
    OpenedCertificate c{s.certificateFile, file.lastModified(), file.size(), digestOf(s.certificatePassword), {}, {}};
    {
        QMutexLocker locked(&certificateCacheLock());
        const OpenedCertificate& cached = certificateCache();
        // The certificate test keeps an empty cache from matching. A hit is returned without
        // looking at today, so a certificate that expired while cached is caught only by the
        // caller's date check.
        if (cached.certificate && cached.path == c.path && cached.modified == c.modified && cached.size == c.size &&
            cached.passwordDigest == c.passwordDigest) {
            c.certificate = cached.certificate;
            c.expiry = cached.expiry;
            return c;
        }
    }
    // The latest date wins among certificates carrying a CNPJ: with a renewed pair ending
    // 31/01/2025 and 31/01/2026, the expiry is 31/01/2026. If none carries one, the expiry stays
    // null and the file is still opened below.
    for (const CertificateInfo& info : CertificateStore::listPkcs12(s.certificateFile, s.certificatePassword))
        if (info.hasCnpj() && (c.expiry.isNull() || info.validUntil.toLocalTime().date() > c.expiry))
            c.expiry = info.validUntil.toLocalTime().date();
    // The last day itself still counts as valid. An expired file returns with its date but no
    // certificate, and is not cached.
    if (c.expiry.isValid() && today > c.expiry)
        return c;
    c.certificate = OpenNfeCertificate(s);
    // The lock is not held during the slow opening, so two threads may both open the file and the
    // later one's entry stays. If opening throws, the previous entry is kept.
    QMutexLocker locked(&certificateCacheLock());
    certificateCache() = c;
    return c;
}

} // namespace

QString EmissionTypeOfMode(const QString& mode)
{
    static const struct {
        const char* text;
        const char* tpEmis;
    } modes[] = {{"NORMAL", "1"}, {"CONTINGÊNCIA", "2"}, {"SVCAN", "6"}, {"DPEC", "4"}, {"FSDA", "5"}, {"OFF LINE", "9"}};
    // The match is exact, case included, and the table is read as UTF-8 because of the accented
    // text.
    for (const auto& m : modes)
        if (mode == QString::fromUtf8(m.text))
            return QString::fromLatin1(m.tpEmis);
    return QString();
}

QString DanfeTypeOfSetting(const QString& text)
{
    // The position in the array is the code returned, so the order must not change: "NFC-e" is at
    // index 4 and gives "4".
    static const char* const types[] = {"SEM GERACAO", "RETRATO", "PAISAGEM", "SIMPLIFICADO", "NFC-e", "MSG ELETRONICA"};
    for (int i = 0; i < int(std::size(types)); ++i)
        if (text == QString::fromLatin1(types[i]))
            return QString::number(i);
    return QString();
}

OutcomeWith<ConsumerNfeSetup> ConfigureConsumerNfe(const TDmBasicEcf& ecf, const QString& companyId, const QString& uf,
                                                   const QString& mode, const QDate& today)
{
    Q_UNUSED(companyId);
    auto row = [&ecf](const char* column) { return ecf.Setting(column).trimmed(); };
    ConsumerNfeSetup setup;
    try {
        if (!ecf.HasTerminal())
            return Outcome::Failure(QStringLiteral("Terminal não Cadastrado !"));
        const TerminalSecrets& secrets = ecf.Secrets();

        NfeSettings s;
        s.libraries.setAll(row("COP_SSLLIB"), row("COP_CRYPTLIB"), row("COP_HTTPLIB"), row("COP_XMLSIGN"),
                           row("COP_SSLTYPE"));
        s.setVersion(row("PST_VERSIONNFCE"));
        s.certificateSerial = row("CET_NUMBER");
        // Only A1 fills the file path; any other kind leaves it empty, which later selects the
        // branch that works from the serial.
        if (row("CET_SERIE") == QLatin1String("A1"))
            s.certificateFile = row("CET_PATH");
        s.certificatePassword = secrets.certificatePassword;
        s.pkcs11Module = ConfiguredPkcs11Module();

        setup.saveXml = Config().XML == QLatin1String("TRUE");
        setup.xmlFolder = row("COP_PATHXML");
        // Saving needs both the ini setting and a folder; setup.saveXml alone stays true when the
        // folder is empty.
        s.saveFiles = s.saveGeneral = s.saveWebServices = setup.saveXml && !setup.xmlFolder.isEmpty();
        s.pathEvents = s.pathNfe = s.pathVoidings = s.pathGeneral = setup.xmlFolder;

        setup.mode = mode.isEmpty() ? row("PST_MFEMODEEMISSION") : mode;
        // An unknown mode text leaves tpEmis at its default "1", while setup.mode keeps the text
        // as given.
        if (const QString t = EmissionTypeOfMode(setup.mode); !t.isEmpty())
            setup.tpEmis = t;
        SetEmissionForm(setup.mode, s.emissionForm);

        s.uf = uf.isEmpty() ? row("CIT_UF") : uf;
        // Blank or non-numeric text converts to 0, which selects production; only a non-zero
        // number selects homologation.
        s.environment = row("PST_NFCLOCATION").toInt() == 0 ? WebEnvironment::Production : WebEnvironment::Homologation;
        s.proxyHost = proxyValue(row("PST_REDPROXY"));
        s.proxyPort = proxyValue(row("PST_REDPORT"));
        s.proxyUser = proxyValue(row("PST_REDPUSER"));
        s.proxyPassword = proxyValue(secrets.proxyPassword);
        const int timeout = row("PST_TIMEOUTNFCE").toInt();
        // Zero, blank or unreadable text takes the default time-out.
        s.timeout = timeout != 0 ? timeout : NfeServiceConfig::kDefaultTimeoutMs;
        const IniFile ini(IniConfigPath());
        s.caFile = ini.readString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"));
        s.endpointFile = ini.readString(QStringLiteral("SETTING"), QStringLiteral("NFEENDPOINTS"));

        setup.receiptPrinterModel = row("PST_SATMODELPRINT").toInt();
        setup.danfe = setup.receiptPrinterModel > 0 ? ConsumerNfeSetup::Danfe::ReceiptPrinter
                                                    : ConsumerNfeSetup::Danfe::ReportForm;
        if (const QString t = DanfeTypeOfSetting(row("PST_MFEDANFE")); !t.isEmpty())
            setup.tpImp = t;

        setup.cscId = row("PST_IDKEYCERTIFY");
        setup.csc = secrets.consumerSecurityCode.trimmed();
        if (setup.cscId.isEmpty() || setup.csc.isEmpty())
            return Outcome::Refusal(QStringLiteral("PST_KEYCERTIFY"),
                                    QStringLiteral("CSC (Código de Segurança do Contribuinte) e seu identificador não "
                                                   "informados no terminal: a NFC-e não pode ser emitida."));
        // Either a serial or a file is enough to go on.
        if (s.certificateSerial.isEmpty() && s.certificateFile.isEmpty())
            return Outcome::Refusal(QStringLiteral("CET_ID"),
                                    QStringLiteral("Certificado Digital não informado para o terminal."));

        // The expiry is told as such, with its date, before the certificate is opened
        // for signing (which refuses an expired one without saying when).
        std::shared_ptr<const SigningCertificate> certificate;
        if (!s.certificateFile.isEmpty()) {
            const OpenedCertificate opened = openA1(s, today);
            setup.certificateExpiry = opened.expiry;
            // Null when the file has expired; the date check below then returns before the choice
            // of MakeNfeServiceConfig overload sees it.
            certificate = opened.certificate;
        } else if (const QDate stored = QDate::fromString(row("CET_VALIDATE").left(10), Qt::ISODate); stored.isValid()) {
            // Without a file, the date stored in the row is used, cut to its first ten characters:
            // "2026-01-31 00:00:00" gives 31/01/2026. Unreadable text leaves the expiry null until
            // the certificate itself is at hand.
            setup.certificateExpiry = stored;
        }
        if (setup.certificateExpiry.isValid() && today > setup.certificateExpiry)
            return Outcome::Refusal(QStringLiteral("CET_VALIDATE"), expiryText(setup.certificateExpiry));

        setup.service = certificate ? MakeNfeServiceConfig(s, 65, certificate) : MakeNfeServiceConfig(s, 65);
        const CertificateInfo& info = setup.service.certificate->info();
        // Reached with a null date when neither the file nor the row gave one; the check that
        // follows is for this case.
        if (setup.certificateExpiry.isNull())
            setup.certificateExpiry = info.validUntil.toLocalTime().date();
        if (today > setup.certificateExpiry)
            return Outcome::Refusal(QStringLiteral("CET_VALIDATE"), expiryText(setup.certificateExpiry));
        const QString company = OnlyDigits(row("COP_DOC"));
        // The first eight digits of a CNPJ identify the company and the next four the branch, so a
        // certificate of 12345678/0001 may sign for 12345678/0002. A certificate without a CNPJ
        // fails the comparison too, and the message says so.
        if (info.cnpj.left(8) != company.left(8))
            return Outcome::Refusal(QStringLiteral("CET_ID"),
                                    QStringLiteral("O Certificado Digital do terminal é de outro CNPJ [%1]: a NFC-e "
                                                   "da empresa [%2] não pode ser assinada.")
                                        .arg(info.cnpj.isEmpty() ? QStringLiteral("sem CNPJ") : info.cnpj, company));
        return {Outcome::Success(), std::move(setup)};
    } catch (const FiscalServiceError& e) {
        WriteLog(QStringLiteral("Erro ao carregar configurações Nfe[") + e.message() + QLatin1Char(']'));
        return Outcome::Failure(QStringLiteral("Erro ao carregar configurações Nfe"), e.message());
    } catch (const FiscalError& e) {
        WriteLog(QStringLiteral("Erro ao carregar configurações Nfe[") + e.message() + QLatin1Char(']'));
        return Outcome::Failure(QStringLiteral("Erro ao carregar configurações Nfe"), e.message());
    } catch (const std::exception& e) {
        // Other standard exceptions end in the same failure text, with what() as the detail, so
        // the caller gets an Outcome and not a throw.
        WriteLog(QStringLiteral("Erro ao carregar configurações Nfe[") + QString::fromUtf8(e.what()) + QLatin1Char(']'));
        return Outcome::Failure(QStringLiteral("Erro ao carregar configurações Nfe"), QString::fromUtf8(e.what()));
    }
}

Outcome TestConsumerNfeService(const TDmBasicEcf& ecf)
{
    // The empty mode makes the test use the terminal's own emission mode, and every refusal of a
    // real configuration applies here as well.
    const OutcomeWith<ConsumerNfeSetup> setup =
        ConfigureConsumerNfe(ecf, QString::number(ecf.CompanyId()), ecf.Setting("CIT_UF").trimmed(), QString());
    if (!setup.ok())
        return setup;
    try {
        NfeWebServices ws(setup.value.service);
        const ServiceStatusResult status = ws.status();
        if (status.inOperation())
            return Outcome::Notice(QStringLiteral("WebServer Ativo"));
        return Outcome::Notice(status.status.text());
    } catch (const FiscalServiceError& e) {
        // A service that cannot be reached is also told as a notice, with the error's own text.
        // Only this exception type is handled here; others pass to the caller.
        return Outcome::Notice(e.message());
    }
}
