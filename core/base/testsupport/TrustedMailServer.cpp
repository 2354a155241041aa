/*
 * Sets up a local SMTP server script for mail tests and reads back what it received. A fresh
 * certificate is written into the ini's [EMAIL] section and passed to the script with its key, so
 * both sides name the same one. Mails come back from the JSON files in `out`.
 */
#include "core/base/testsupport/TrustedMailServer.h"

#include "core/base/Config.h"
#include "platform/base/IniFile.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

QStringList TrustedMailServerArguments(const QString& out)
{
    QString key;
    const QString cert = LocalServer::makeCertificate(TestEnv::newDir(QStringLiteral("smtp-cert")), &key);
    if (cert.isEmpty())
        return {};
    IniFile ini(IniConfigPath());
    ini.load();
    if (!ini.writeString(QStringLiteral("EMAIL"), QStringLiteral("CERTIFICADOSCA"), cert))
        return {};
    return {QStringLiteral("--out"), out, QStringLiteral("--mode"), QStringLiteral("offered"),
            QStringLiteral("--cert"), cert, QStringLiteral("--key"), key};
}

std::unique_ptr<LocalServer> StartTrustedMailServer(const QString& out, const QStringList& extra)
{
    const QStringList secure = TrustedMailServerArguments(out);
    // An empty list means the certificate or the ini entry could not be made; callers get a null
    // pointer and must check it.
    if (secure.isEmpty())
        return nullptr;
    return std::make_unique<LocalServer>(
        QStringLiteral("smtp_server.py"),
        secure + QStringList{QStringLiteral("--user"), QStringLiteral("loja@exemplo.com.br"), QStringLiteral("--password"),
                             QStringLiteral("Mail-S3nha"), QStringLiteral("--lifetime"), QStringLiteral("60")}
            + extra);
}

QList<QJsonObject> ReceivedMails(const QString& out)
{
    QList<QJsonObject> found;
    // Sorted by file name, so the order does not hang on the file system.
    for (const QString& name : QDir(out).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(out + QLatin1Char('/') + name);
        // An unreadable file is skipped, but one with malformed JSON still adds an empty object.
        if (file.open(QIODevice::ReadOnly))
            found << QJsonDocument::fromJson(file.readAll()).object();
    }
    return found;
}
