#pragma once
// The baseline of the fiscal round-trip benchmarks: a bare HTTPS POST of fixed
// request bytes by the curl command-line tool, with a client certificate of the
// test bed's authority, to a server on loopback that only answers fixed answer
// bytes; a new connection per POST. Not thread-safe; exits the program when curl
// fails.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class SimHttpsServer;
class SimTestBed;

class BareSoapPost final
{
public:
    BareSoapPost(SimTestBed& bed, const QString& dir, const QByteArray& contentType, const QByteArray& body);
    ~BareSoapPost();

    // The answer the server gives; set it before the first post().
    void setReply(const QByteArray& reply) { m_reply = reply; }
    bool hasReply() const { return !m_reply.isEmpty(); }
    void post() const;

private:
    QByteArray m_reply;
    std::unique_ptr<SimHttpsServer> m_server;
    QStringList m_args;
};
