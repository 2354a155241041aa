#pragma once
// Test helper: a server of the tests' own (a python script of tests/servers) on
// 127.0.0.1, started on a free port that it reports, and stopped when the object
// goes. Every server also ends by itself after its lifetime, so a crashed test
// leaves nothing running.

#include <QProcess>
#include <QString>
#include <QStringList>

class LocalServer final
{
public:
    // Runs tests/servers/<script> with the arguments; waits up to 15 s for its port.
    LocalServer(const QString& script, const QStringList& arguments);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool started() const { return m_port > 0; }
    int port() const { return m_port; }
    // What the server wrote to its error output (why it did not start).
    QString errors();

    // A self-signed certificate for 127.0.0.1 in `dir` (openssl); its path, the key's
    // in *keyPath. Empty on failure.
    static QString makeCertificate(const QString& dir, QString* keyPath);

private:
    QProcess m_process;
    int m_port = 0;
};
