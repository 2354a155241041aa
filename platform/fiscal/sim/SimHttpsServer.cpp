/*
 * Serves HTTP/1.1 over TLS with client certificates on a loopback port. start() builds the TLS
 * context, opens the listening socket and launches acceptLoop(), which gives each accepted socket
 * a thread running serve(). That thread shakes hands, then reads requests, calls the handler and
 * writes replies until one side ends the conversation. m_connectionsMutex guards the lists of
 * threads and open sockets, while m_stopping and a pipe tell the threads to finish. The TLS
 * context is released last, because the connection threads use it.
 */
#include "platform/fiscal/sim/SimHttpsServer.h"


#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace {

// Takes a certificate that is only out of its validity period, so that the
// service can refuse it with its own status code, as the authorities do.
int verifyClient(int ok, X509_STORE_CTX* store)
{
    if (ok)
        return 1;
    const int error = X509_STORE_CTX_get_error(store);
    if (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID) {
        // With the error reset, the verification result reads X509_V_OK and the lapse no longer
        // shows there; serve() works it out again from the certificate's dates. Other faults
        // return 0 and end the handshake.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    return 0;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Reports the oldest entry of OpenSSL's error queue and empties the rest, so that a later failure
// on this thread does not give a stale reason.
std::runtime_error tlsError(const char* what)
{
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    ERR_clear_error();
    return std::runtime_error(std::string(what) + ": " + buffer);
}

bool writeAll(SSL* ssl, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const int n = SSL_write(ssl, data.constData() + done, int(data.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One request from the connection; false when the peer closed or sent no HTTP.
bool readRequest(SSL* ssl, QByteArray& pending, SimHttpRequest& request, bool& closeAfter)
{
    char buffer[16384];
    qsizetype headerEnd;
    // One read may bring more than the headers; the surplus stays in pending. Reading stops once
    // pending passes 1 MiB (1 << 20 = 1048576 bytes) in this loop.
    while ((headerEnd = pending.indexOf("\r\n\r\n")) < 0) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, n);
        if (pending.size() > 1 << 20)
            return false;
    }
    const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() < 3)
        return false;
    request.method = start.at(0);
    request.path = start.at(1);
    // The body's size comes from Content-Length alone: without that header, or with a value that
    // is no number, length is 0 and the body is empty.
    qsizetype length = 0;
    closeAfter = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "content-type")
            request.contentType = value;
        else if (name == "connection" && value.toLower() == "close")
            closeAfter = true;
    }
    // Checked before the body is read, so a declared length above 64 MiB (64 << 20 = 67108864
    // bytes) never makes pending grow to it.
    if (length < 0 || length > 64 << 20)
        return false;
    pending.remove(0, headerEnd + 4);
    while (pending.size() < length) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, n);
    }
    request.body = pending.left(length);
    // What follows the body belongs to the next request; serve() hands the same buffer to the next
    // call.
    pending.remove(0, length);
    return true;
}

// Waits, answering nothing, until the client hangs up or the server stops.
void holdUntilClosed(SSL* ssl, int fd, const std::atomic<bool>& stopping)
{
    char buffer[4096];
    while (!stopping.load()) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms limit lets the loop notice stopping on a silent connection; bytes that do
        // arrive are read and thrown away.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        if (SSL_read(ssl, buffer, sizeof buffer) <= 0)
            return;
    }
}

} // namespace

struct SimHttpsServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() { SSL_CTX_free(ctx); }
};

SimHttpsServer::SimHttpsServer(SimTlsFiles files, Handler handler)
    : m_files(std::move(files)), m_handler(std::move(handler))
{
}

SimHttpsServer::~SimHttpsServer()
{
    stop();
}

// Not to be called again before stop(): assigning over a joinable m_acceptThread would terminate
// the process. After a throw, what is still held stays in the members until stop() or the
// destructor releases it.
int SimHttpsServer::start(int port)
{
    // OpenSSL writes to the sockets with write(): a client that hangs up must not
    // end the process that serves it.
    std::signal(SIGPIPE, SIG_IGN);
    m_tls = std::make_unique<Tls>();
    m_tls->ctx = SSL_CTX_new(TLS_server_method());
    if (!m_tls->ctx)
        throw tlsError("SSL_CTX_new");
    SSL_CTX* ctx = m_tls->ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(ctx, m_files.serverCertPath.toLocal8Bit().constData()) != 1)
        throw tlsError("server certificate");
    if (SSL_CTX_use_PrivateKey_file(ctx, m_files.serverKeyPath.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1)
        throw tlsError("server key");
    // These names are sent in the handshake as the acceptable issuers. The stack is freed here on
    // failure and belongs to the context once SSL_CTX_set_client_CA_list has it.
    STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
    for (const QString& ca : m_files.trustedCaPaths) {
        const QByteArray path = ca.toLocal8Bit();
        if (SSL_CTX_load_verify_locations(ctx, path.constData(), nullptr) != 1 ||
            SSL_add_file_cert_subjects_to_stack(names, path.constData()) != 1) {
            sk_X509_NAME_pop_free(names, X509_NAME_free);
            throw tlsError("trusted authority");
        }
    }
    SSL_CTX_set_client_CA_list(ctx, names);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, verifyClient);
    // Resumed sessions keep the client's certificate; OpenSSL refuses them unless
    // the sessions are tied to this server.
    static const unsigned char context[] = "tivra-simulated-authority";
    // The length leaves out the terminating zero: 25 bytes, within OpenSSL's limit of 32.
    SSL_CTX_set_session_id_context(ctx, context, sizeof context - 1);

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket");
    const int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t size = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // A previous stop() left the flag set; unless it is cleared before the thread starts,
    // acceptLoop() would return at once.
    m_stopping = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return m_port;
}

void SimHttpsServer::acceptLoop()
{
    while (!m_stopping.load()) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Small TLS records (session tickets, then the answer) must not wait for the
        // client's delayed acknowledgement.
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        // Held until the connection is recorded, so a thread that finishes at once waits at the
        // end of serve() until both lists are complete.
        std::lock_guard lock(m_connectionsMutex);
        if (m_stopping.load()) {
            ::close(fd);
            return;
        }
        reapFinished();
        // Recorded before the thread exists, so serve() can count on finding its descriptor to
        // remove.
        m_openFds.push_back(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_connections.push_back(Connection{std::thread([this, fd, done] {
                                               serve(fd);
                                               *done = true;
                                           }),
                                           done});
    }
}

// Called with m_connectionsMutex held. A set flag means serve() has returned and no longer needs
// that mutex, so the join cannot deadlock. Finished threads stay in m_connections until the next
// connection arrives or stop() runs.
void SimHttpsServer::reapFinished()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void SimHttpsServer::serve(int fd)
{
    SSL* ssl = SSL_new(m_tls->ctx);
    SSL_set_fd(ssl, fd);
    bool clean = false;
    if (SSL_accept(ssl) == 1) {
        QByteArray der;
        bool expired = false;
        // Read from the certificate itself: a resumed session runs no verification.
        if (X509* peer = SSL_get1_peer_certificate(ssl)) {
            // Covers both ends of the validity period: X509_cmp_current_time is negative for a
            // time already past and positive for one to come, so a notBefore of tomorrow also sets
            // the flag.
            expired = X509_cmp_current_time(X509_get0_notAfter(peer)) < 0 ||
                      X509_cmp_current_time(X509_get0_notBefore(peer)) > 0;
            unsigned char* out = nullptr;
            const int length = i2d_X509(peer, &out);
            if (length > 0)
                der = QByteArray(reinterpret_cast<const char*>(out), length);
            OPENSSL_free(out);
            X509_free(peer);
        }
        QByteArray pending;
        while (!m_stopping.load()) {
            SimHttpRequest request;
            bool closeAfter = false;
            if (!readRequest(ssl, pending, request, closeAfter))
                break;
            request.clientCertificateDer = der;
            request.clientCertificateExpired = expired;
            // Counted before the handler runs, so dropped, held and failed requests are included.
            ++m_requests;
            SimHttpReply reply;
            // Handlers may throw only types derived from std::exception: another type would leave
            // the thread function and terminate the process.
            try {
                reply = m_handler(request);
            } catch (const std::exception& e) {
                reply.status = 500;
                reply.contentType = "text/plain; charset=utf-8";
                reply.body = QByteArray("simulated authority: ") + e.what();
            }
            if (reply.delivery == SimHttpReply::Delivery::Drop)
                break;
            if (reply.delivery == SimHttpReply::Delivery::Hold) {
                holdUntilClosed(ssl, fd, m_stopping);
                break;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) +
                              "\r\nContent-Type: " + reply.contentType +
                              "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                              (closeAfter ? "\r\nConnection: close" : "") + "\r\n\r\n";
            if (!writeAll(ssl, head + reply.body))
                break;
            if (closeAfter) {
                clean = true;
                break;
            }
        }
    }
    // close_notify goes out only after an answer that announced the close. After Drop the client
    // sees the stream cut off instead.
    if (clean)
        SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
    // The descriptor leaves the list and is closed under one lock; otherwise stop() could shut
    // down a number the system had already given to another socket. SSL_free does not close it, as
    // SSL_set_fd passes no ownership.
    std::lock_guard lock(m_connectionsMutex);
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
}

// Must not be called from a handler, because it joins the thread the handler runs on.
void SimHttpsServer::stop()
{
    if (m_listenFd < 0)
        return;
    m_stopping = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakePipe[1], &wake, 1);
    // Joined first, so that no connection is added after the sweep below. There is no thread to
    // join when start() failed after opening the listening socket.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<Connection> connections;
    {
        std::lock_guard lock(m_connectionsMutex);
        // Shutting down wakes threads blocked in a read without closing descriptors that serve()
        // still owns.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        // Moved out so that the joins run without the mutex, which each serve() needs to finish.
        connections.swap(m_connections);
    }
    for (Connection& c : connections)
        c.thread.join();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
    m_tls.reset();
}
