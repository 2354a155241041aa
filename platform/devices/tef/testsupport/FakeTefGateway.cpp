/*
 * Runs a separate gateway process on a scratch folder, so that TEF client code can be tested over
 * real files. start() writes the script and passes the process the same request and response
 * folders that settings() gives the client. What the process received is read back from a record
 * file, which can be done after stop() too.
 */
#include "platform/devices/tef/testsupport/FakeTefGateway.h"

#include "platform/base/TivraError.h"

#include <QDir>
#include <QFile>

FakeTefGateway::FakeTefGateway(const QString& folder, TefGateway gateway) : m_folder(folder), m_gateway(gateway)
{
    QDir().mkpath(folder);
}

FakeTefGateway::~FakeTefGateway()
{
    stop();
}

TefSettings FakeTefGateway::settings() const
{
    TefSettings s = TefSettings::defaults(m_gateway, m_folder);
    s.statusWaitSeconds = 2;
    s.responseWaitSeconds = 3;
    return s;
}

void FakeTefGateway::start(const QStringList& script)
{
    // QProcess does not start a second program while one is running.
    stop();
    const TefSettings s = settings();
    const QString scriptPath = m_folder + QStringLiteral("/roteiro.txt");
    QFile f(scriptPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TivraError(QStringLiteral("Roteiro do TEF não gravado: %1").arg(scriptPath));
    f.write(script.join(QLatin1Char('\n')).toUtf8());
    f.close();
    m_process.start(QStringLiteral(TIVRA_FAKE_TEF_GATEWAY),
                    {s.requestFolder, s.responseFolder, m_folder + QStringLiteral("/registro.txt"), scriptPath});
    if (!m_process.waitForStarted(5000))
        throw TivraError(QStringLiteral("Gerenciador TEF de teste não iniciou: %1").arg(m_process.errorString()));
}

void FakeTefGateway::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A process may ignore terminate(), so it is killed after three seconds; the second wait lets
    // QProcess see it end.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool FakeTefGateway::running() const
{
    return m_process.state() == QProcess::Running;
}

QStringList FakeTefGateway::records() const
{
    QFile f(m_folder + QStringLiteral("/registro.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList FakeTefGateway::recordsOf(const QString& header) const
{
    QStringList out;
    // The added space keeps a header from matching a longer one that begins with it.
    for (const QString& r : records())
        if (r.startsWith(header + QLatin1Char(' ')))
            out << r;
    return out;
}
