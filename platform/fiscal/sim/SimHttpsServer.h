#pragma once
// The HTTPS side of the simulated authority: listens on a loopback port, demands a
// client certificate issued by one of its trusted authorities (an expired one gets
// through the handshake so that the service can answer with its own status code,
// as the real authorities do), reads one HTTP/1.1 request at a time per connection
// and hands it to the handler, which decides the answer and how it goes out (sent,
// held until the client gives up, or the connection dropped after the request was
// taken). Connections run on threads of their own; the handler must be safe to call
// from several at once. start() throws std::runtime_error when the certificates or
// the port cannot be used; stop() (also the destructor) closes every connection and
// joins the threads. Starting one makes the process ignore SIGPIPE.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct SimHttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
    // The client's certificate (DER) and whether its chain verified; `expired` when
    // the only fault was its validity period.
    QByteArray clientCertificateDer;
    bool clientCertificateExpired = false;
};

struct SimHttpReply {
    enum class Delivery {
        Send, // the answer goes out
        Hold, // nothing is answered until the client hangs up (a time-out)
        Drop, // the connection is closed at once, with no answer
    };
    int status = 200;
    QByteArray contentType = "application/soap+xml; charset=utf-8";
    QByteArray body;
    Delivery delivery = Delivery::Send;
};

struct SimTlsFiles {
    QString serverCertPath; // PEM
    QString serverKeyPath;  // PEM
    QStringList trustedCaPaths; // PEM, the authorities whose client certificates are taken
};

class SimHttpsServer final
{
public:
    using Handler = std::function<SimHttpReply(const SimHttpRequest&)>;

    SimHttpsServer(SimTlsFiles files, Handler handler);
    ~SimHttpsServer();
    SimHttpsServer(const SimHttpsServer&) = delete;
    SimHttpsServer& operator=(const SimHttpsServer&) = delete;

    // Listens on 127.0.0.1 at `port` (0: a free one) and returns the port.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }
    // Requests taken so far (a request counts once its whole body was read).
    int requestCount() const { return m_requests.load(); }

private:
    struct Tls;
    void acceptLoop();
    void serve(int fd);
    void reapFinished();

    SimTlsFiles m_files;
    Handler m_handler;
    std::unique_ptr<Tls> m_tls;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::thread m_acceptThread;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_connectionsMutex;
    std::vector<Connection> m_connections;
    std::vector<int> m_openFds;
};
