/*
 * The constructor makes everything a POST needs once: the loopback server, the client certificate,
 * the body on disk and the complete curl argument list. post() then only starts curl with that
 * list.
 */
#include "bench/support/BareSoapPost.h"

#include "platform/fiscal/sim/SimHttpsServer.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

BareSoapPost::BareSoapPost(SimTestBed& bed, const QString& dir, const QByteArray& contentType, const QByteArray& body)
{
    // The handler reads m_reply at each request, so setReply() can follow construction.
    m_server = std::make_unique<SimHttpsServer>(bed.config().tls, [this](const SimHttpRequest&) {
        SimHttpReply r;
        r.body = m_reply;
        return r;
    });
    const int port = m_server->start();
    const TestIssuedCertificate cert = bed.pki().issue(QStringLiteral("curl-client"));
    const QString file = QDir(dir).filePath(QStringLiteral("envelope.xml"));
    QFile f(file);
    // A short write counts as a failure too, since curl would otherwise send a truncated body.
    if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        std::exit(1);
    }
    f.close();
    // --data-binary sends the file byte for byte, where --data would drop its line breaks.
    m_args = QStringList{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--output"),
                         QStringLiteral("/dev/null"), QStringLiteral("--cacert"), bed.pki().caCertPath(),
                         QStringLiteral("--cert"), cert.certPath, QStringLiteral("--key"), cert.keyPath,
                         QStringLiteral("-H"), QString::fromUtf8("Content-Type: " + contentType),
                         QStringLiteral("--data-binary"), QLatin1Char('@') + file,
                         QStringLiteral("https://127.0.0.1:%1/bare").arg(port)};
}

BareSoapPost::~BareSoapPost()
{
    // Stopped while m_reply, which the handler reads, still exists.
    m_server->stop();
}

void BareSoapPost::post() const
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), m_args);
    // A curl that cannot start or runs past 30 seconds ends here too.
    if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
}
