/*
 * Runs a python server script as a child process for as long as the object lives. The constructor
 * blocks until the script prints a line "PORT n" on its standard output, and the destructor ends
 * the process. Nothing is thrown: when the script cannot start, ends early or stays silent, the
 * port remains 0, which is what started() tests.
 */
#include "platform/net/tests/LocalServer.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

QString python()
{
    // The Debian interpreter holds the Debian server modules; another one on the
    // PATH may not.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

} // namespace

LocalServer::LocalServer(const QString& script, const QStringList& arguments)
{
    m_process.setProgram(python());
    m_process.setArguments(QStringList{QStringLiteral(TIVRA_NET_SERVERS_DIR "/") + script} + arguments);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    const QDeadlineTimer deadline(15000);
    QByteArray out;
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // Output may arrive with half a line, so the wait is followed by a fresh look for a
        // complete one.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            continue;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                // "PORT 40123" gives 40123; text that is no number gives 0 and counts as not
                // started.
                m_port = line.mid(5).toInt();
                return;
            }
        }
    }
}

LocalServer::~LocalServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The script gets 3 seconds to end on request before it is killed.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString LocalServer::errors()
{
    // Reading empties the buffer, so a second call returns only what was written since.
    return QString::fromUtf8(m_process.readAllStandardError());
}

QString LocalServer::makeCertificate(const QString& dir, QString* keyPath)
{
    const QString cert = dir + QStringLiteral("/cert.pem");
    const QString key = dir + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return QString();
    if (keyPath)
        *keyPath = key;
    return cert;
}
