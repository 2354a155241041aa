/*
 * Turns a company's stored fiscal settings into the client configuration of the web-service layer.
 * MakeMdfeServiceConfig copies its record into an NfeSettings and joins the NF-e path with model
 * 58. The two-argument MakeNfeServiceConfig opens the certificate and hands it to the
 * three-argument one, which fills in the rest. OpenNfeCertificate keeps one opened file
 * certificate in a static variable behind a mutex, shared between calls and threads. A missing
 * certificate setting or address table leaves as a FiscalServiceError.
 */
#include "core/conexao/NfeServiceSettings.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "platform/base/IniFile.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/Pkcs11Token.h"
#include "platform/fiscal/ws/FiscalServiceError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

QString ConfiguredPkcs11Module()
{
    return IniFile(IniConfigPath()).readString(QStringLiteral("SETTING"), QStringLiteral("NFEPKCS11"));
}

// The match is case-sensitive: "AM" gives -4 * 3600 = -14400, while an unknown or empty state
// falls through to the last line and gets -10800.
int StateUtcOffsetSeconds(const QString& uf)
{
    if (uf == QLatin1String("AC"))
        return -5 * 3600;
    for (const char* s : {"AM", "RO", "RR", "MT", "MS"})
        if (uf == QLatin1String(s))
            return -4 * 3600;
    return -3 * 3600;
}

NfeSecurityChoice MapSecurityLibraries(const SecurityLibraries& libraries)
{
    NfeSecurityChoice c;
    QString versions;
    // Only LT_TLSv1_2 sets both ends of the range. The other types keep the default TlsPolicy, so
    // that default decides what they get.
    switch (libraries.sslType) {
    case SecurityLibraries::LT_TLSv1_2:
        c.tls = TlsPolicy{TlsVersion::Tls12, TlsVersion::Tls12};
        versions = QStringLiteral("TLS 1.2");
        break;
    case SecurityLibraries::LT_all:
        versions = QStringLiteral("TLS 1.2 ou superior");
        break;
    default:
        // SSL 2 and 3 and TLS 1.0 and 1.1 are broken, and SSH is no TLS version:
        // the authorities' servers take TLS 1.2, so that is the floor.
        versions = QStringLiteral("TLS 1.2 ou superior (%1 não é oferecido)")
                       .arg(SecurityLibraries::sslTypeName(libraries.sslType));
        break;
    }
    // The stored library names are settings of another platform: whatever they say,
    // the same libraries do the work here, and the label says so in plain words.
    c.description = QStringLiteral("Conexão segura: %1. Comunicação, criptografia e assinatura feitas sempre por "
                                   "OpenSSL, libcurl e xmlsec1, qualquer que seja a biblioteca escolhida acima.")
                        .arg(versions);
    return c;
}

std::shared_ptr<const SigningCertificate> OpenNfeCertificate(const NfeSettings& settings)
{
    using Kind = FiscalServiceError::Kind;
    try {
        // The file wins over the serial number: with certificateFile set, neither the serial nor
        // the PKCS#11 module is looked at.
        if (!settings.certificateFile.isEmpty()) {
            // The last A1 file opened stays open while the file and the password are
            // the same: every fiscal call would otherwise decrypt it again.
            struct Opened {
                QString path;
                qint64 size = -1;
                QDateTime modified;
                // A digest is enough to notice a changed password, so the static record need not
                // hold the clear text.
                QByteArray passwordDigest;
                std::shared_ptr<const SigningCertificate> certificate;
            };
            static QMutex guard;
            static Opened last;
            // Held through the opening as well, so two threads asking for the same file decrypt it
            // once: the second waits and then finds it in last.
            const QMutexLocker lock(&guard);
            const QFileInfo file(settings.certificateFile);
            const QByteArray digest =
                QCryptographicHash::hash(settings.certificatePassword.toUtf8(), QCryptographicHash::Sha256);
            // A certificate renewed under the same file name shows by its size or modification
            // time and is opened again.
            if (last.certificate && last.path == file.absoluteFilePath() && last.size == file.size() &&
                last.modified == file.lastModified() && last.passwordDigest == digest)
                return last.certificate;
            auto opened = std::make_shared<const SigningCertificate>(
                CertificateStore::openPkcs12(settings.certificateFile, settings.certificatePassword));
            // Reached only when the opening did not throw, so a wrong password leaves the earlier
            // entry in place. Certificates already handed out live on through their shared_ptr
            // after being replaced here.
            last = {file.absoluteFilePath(), file.size(), file.lastModified(), digest, opened};
            return opened;
        }
        if (settings.certificateSerial.isEmpty())
            throw FiscalServiceError(Kind::Certificate, QStringLiteral("Certificado Digital não informado para a empresa"));
        if (settings.pkcs11Module.isEmpty())
            throw FiscalServiceError(Kind::Certificate,
                                     QStringLiteral("Certificado A3 %1: módulo PKCS#11 não configurado "
                                                    "([SETTING] NFEPKCS11 do Zafiranta.ini)")
                                         .arg(settings.certificateSerial));
        // The device is opened on each call that gets here; nothing is kept in last as it is for a
        // file.
        const Pkcs11Token token(settings.pkcs11Module);
        return std::make_shared<const SigningCertificate>(token.open(settings.certificateSerial, settings.certificatePassword));
    } catch (const FiscalError& e) {
        throw FiscalServiceError(Kind::Certificate, e.message());
    }
}

NfeServiceConfig MakeNfeServiceConfig(const NfeSettings& settings, int model)
{
    // The certificate is opened before the rest is looked at, so its error comes ahead of one
    // about the address table.
    return MakeNfeServiceConfig(settings, model, OpenNfeCertificate(settings));
}

NfeServiceConfig MakeNfeServiceConfig(const NfeSettings& settings, int model,
                                      std::shared_ptr<const SigningCertificate> certificate)
{
    NfeServiceConfig c;
    c.model = model;
    c.uf = settings.uf;
    c.environment = settings.environment == WebEnvironment::Production ? TaxEnvironment::Production
                                                                        : TaxEnvironment::Homologation;
    // Only SVCAN changes the route; CONTINGÊNCIA, DPEC and FSDA take the normal one here.
    c.route = settings.emissionForm == EmissionForm::SvcAn ? EmissionRoute::Contingency : EmissionRoute::Normal;
    c.certificate = std::move(certificate);
    c.transport.caFile = settings.caFile;
    c.transport.tls = MapSecurityLibraries(settings.libraries).tls;
    c.transport.proxyHost = settings.proxyHost;
    // Text that is not a number, the empty one included, gives port 0.
    c.transport.proxyPort = settings.proxyPort.toInt();
    c.transport.proxyUser = settings.proxyUser;
    c.transport.proxyPassword = settings.proxyPassword;
    c.timeoutMs = settings.timeout;
    if (settings.saveWebServices)
        c.exchangeFolder = settings.pathGeneral;
    c.log = [](const QString& line) { WriteLog(line); };
    if (!settings.endpointFile.isEmpty()) {
        // Tested before the file is touched, so a production set-up with a table configured is
        // refused even if that file does not exist.
        if (c.environment == TaxEnvironment::Production)
            throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                     QStringLiteral("[SETTING] NFEENDPOINTS só vale em homologação: retire-o para "
                                                    "emitir em produção"));
        QFile file(settings.endpointFile);
        if (!file.open(QIODevice::ReadOnly))
            throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                     QStringLiteral("Tabela de endereços da NF-e não encontrada: %1")
                                         .arg(settings.endpointFile));
        c.endpoints = std::make_shared<const EndpointTable>(EndpointTable::fromCsv(file.readAll()));
    }
    return c;
}

NfeServiceConfig MakeMdfeServiceConfig(const MdfeSettings& settings)
{
    // One way to the authority: the MDF-e's settings travel as the NF-e's do.
    NfeSettings nfe;
    nfe.libraries = settings.libraries;
    nfe.certificateSerial = settings.certificateSerial;
    nfe.certificateFile = settings.certificateFile;
    nfe.certificatePassword = settings.certificatePassword;
    nfe.pkcs11Module = settings.pkcs11Module;
    nfe.saveWebServices = settings.saveWebServices;
    nfe.pathGeneral = settings.pathGeneral;
    // The MDF-e's own emission form is not carried over, so its route is the normal one whatever
    // the company column says.
    nfe.emissionForm = EmissionForm::Normal;
    nfe.uf = settings.uf;
    nfe.environment = settings.environment;
    nfe.proxyHost = settings.proxyHost;
    nfe.proxyPort = settings.proxyPort;
    nfe.proxyUser = settings.proxyUser;
    nfe.proxyPassword = settings.proxyPassword;
    nfe.timeout = settings.timeout;
    nfe.caFile = settings.caFile;
    nfe.endpointFile = settings.endpointFile;
    return MakeNfeServiceConfig(nfe, 58);
}
