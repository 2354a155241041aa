/*
 * Answers one JSON version query and hands out zip packages over HTTP or HTTPS, on a thread that
 * owns the sockets and the database connection. A connection carries one request: serve() collects
 * its head, answer() picks a registered fault, the version query or a package, and the socket
 * closes after the reply. start() blocks the owner until the thread reports a port or an error.
 * While the service runs, both threads touch the faults and the request counts, under one mutex.
 */
#include "updater/service/UpdateService.h"

#include "platform/db/DbConnection.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/crypto.h>

namespace {

// Both the largest single read from a package and the level of unsent bytes below which sendFile()
// reads more, so a large package is not queued whole in memory.
constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kMaxRequestHead = 16 * 1024;

// One canned reply. Redirect uses status and location, Status uses status alone, and Truncated
// uses fileName and bytes.
struct Fault {
    enum Kind { Redirect, Status, Truncated } kind = Status;
    int status = 500;
    QString location;
    QString fileName;
    qint64 bytes = 0;
};

// A code without a case gets "Error", so addStatus(path, 503) goes out as "HTTP/1.1 503 Error".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

// The text in extra must hold complete header lines, each with its own CRLF, because the blank
// line that ends the head follows it directly.
QByteArray head(int status, const QByteArray& type, qint64 length, const QByteArray& extra = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

QByteArray jsonError(const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
}

// CRYPTO_memcmp takes the same time wherever the bytes differ. It reads the given length from both
// buffers, so the sizes must be equal before it is called.
bool sameSecret(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Dates go out in ISO form whatever the locale, an invalid variant becomes an empty string, and
// other types, such as the version numbers, go out as trimmed text.
QString columnText(const QVariant& v)
{
    if (!v.isValid())
        return QString();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString().trimmed();
}

} // namespace

class UpdateService::Server final : public QThread
{
public:
    explicit Server(UpdateServiceSettings s) : settings(std::move(s)) {}

    UpdateServiceSettings settings;
    // Released once on each way out of the start-up in run(). This orders the writes to
    // startError, port and tls before the owner's reads of them.
    QSemaphore ready;
    QString startError;
    quint16 port = 0;
    bool tls = false;

    mutable QMutex mutex;
    QMap<QString, Fault> faults;
    QMap<QString, int> counts;

    // A second fault for the same path replaces the first. Nothing removes a fault once it has
    // matched, so it answers later GETs of that path too.
    void addFault(const QString& path, const Fault& fault)
    {
        QMutexLocker lock(&mutex);
        faults.insert(path, fault);
    }

protected:
    // Releases ready only when the service is listening or has failed. A failure stores its text
    // in startError before the release and returns without entering the event loop.
    void run() override
    {
        tls = !settings.certificateFile.isEmpty() && !settings.privateKeyFile.isEmpty();
        std::unique_ptr<QTcpServer> server;
        try {
            db.open(dbParams());
        } catch (const DbError& e) {
            startError = e.message();
            ready.release();
            return;
        }
        if (tls) {
            auto ssl = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            const QList<QSslCertificate> chain = QSslCertificate::fromPath(settings.certificateFile);
            QFile keyFile(settings.privateKeyFile);
            keyFile.open(QIODevice::ReadOnly);
            const QByteArray keyPem = keyFile.readAll();
            // QSslKey must be told the algorithm, so the PEM text is read once and tried as an
            // elliptic-curve key, then as RSA.
            QSslKey key(keyPem, QSsl::Ec);
            if (key.isNull())
                key = QSslKey(keyPem, QSsl::Rsa);
            if (chain.isEmpty() || key.isNull()) {
                startError = QStringLiteral("certificado ou chave ilegível");
                ready.release();
                return;
            }
            config.setLocalCertificateChain(chain);
            config.setPrivateKey(key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            server = std::move(ssl);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        // The context object was created in this thread, so the handler and the queries it leads
        // to run here and not in the owner's thread. The loop is needed because several
        // connections can be waiting by the time it runs.
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this, s = server.get()] {
            while (QTcpSocket* socket = s->nextPendingConnection())
                serve(socket);
        });
        if (!server->listen(QHostAddress::LocalHost, settings.port)) {
            startError = server->errorString();
            ready.release();
            return;
        }
        // With port 0 in the settings the system picks the port, so the real one is read back.
        port = server->serverPort();
        ready.release();
        exec();
        // The client sockets are children of the server and go with it. That must happen in this
        // thread, and before the database their handlers query is closed.
        server.reset();
        db.close();
    }

private:
    DbConnectionParams dbParams() const
    {
        DbConnectionParams p;
        p.database = settings.databasePath;
        p.user = settings.databaseUser;
        p.password = settings.databasePassword;
        return p;
    }

    void serve(QTcpSocket* socket)
    {
        // An empty, not null, text until the request is answered; null afterwards.
        auto* buffer = new QByteArray("");
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        const auto read = [this, socket, buffer] {
            if (buffer->isNull())
                return; // answered already
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                // abort() can emit disconnected at once, which deletes the buffer, so nothing may
                // touch it after this.
                if (buffer->size() > kMaxRequestHead)
                    socket->abort();
                return;
            }
            const QByteArray request = buffer->left(end);
            *buffer = QByteArray();
            // The buffer is already null here, because answer() may close the socket and free it,
            // and bytes that arrive later must not start a second answer.
            answer(socket, request);
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, read);
        // A request that came with the end of the TLS handshake is already waiting.
        if (socket->bytesAvailable() > 0)
            read();
    }

    void count(const QString& path)
    {
        QMutexLocker lock(&mutex);
        ++counts[path];
    }

    static void send(QTcpSocket* socket, const QByteArray& bytes)
    {
        socket->write(bytes);
        socket->disconnectFromHost();
    }

    // The order of the checks matters: a malformed request line gives 400, another method than GET
    // 405, then come the faults, the two real routes and 404. A fault on a real path therefore
    // hides it, but only for GET.
    void answer(QTcpSocket* socket, const QByteArray& request)
    {
        const QList<QByteArray> lines = request.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 3) {
            const QByteArray body = jsonError(QStringLiteral("pedido inválido"));
            send(socket, head(400, "application/json", body.size()) + body);
            return;
        }
        QByteArray authorization;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            // The header name matches in any case, but the value is cut from the unchanged line
            // because Base64 depends on case. 14 is the length of "authorization:".
            if (line.toLower().startsWith("authorization:"))
                authorization = line.mid(14).trimmed();
        }
        const QUrl url(QString::fromLatin1(first[1]));
        const QString path = url.path();
        // Counts by path without the query string. Refused methods and faults are counted too,
        // while a malformed request line is not.
        count(path);
        if (first[0] != "GET") {
            const QByteArray body = jsonError(QStringLiteral("método não aceito"));
            send(socket, head(405, "application/json", body.size()) + body);
            return;
        }
        Fault fault;
        bool faulty = false;
        {
            QMutexLocker lock(&mutex);
            faulty = faults.contains(path);
            if (faulty)
                fault = faults.value(path);
        }
        if (faulty) {
            answerFault(socket, fault);
            return;
        }
        if (path == QLatin1String("/v1/versao-requerida")) {
            answerVersion(socket, url, authorization);
            return;
        }
        if (path.startsWith(QLatin1String("/pacotes/"))) {
            const QString name = path.mid(9);
            const QString file = packageFile(name);
            if (file.isEmpty()) {
                const QByteArray body = jsonError(QStringLiteral("pacote não encontrado"));
                send(socket, head(404, "application/json", body.size()) + body);
                return;
            }
            sendFile(socket, file, -1);
            return;
        }
        const QByteArray body = jsonError(QStringLiteral("não encontrado"));
        send(socket, head(404, "application/json", body.size()) + body);
    }

    // The name must be a single path component: separators and a leading dot, which covers "..",
    // are refused to keep the lookup in the package folder. An empty result stands for a refused
    // name as well as a missing file.
    QString packageFile(const QString& name) const
    {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || name.startsWith(QLatin1Char('.')))
            return QString();
        const QString file = settings.packageFolder + QLatin1Char('/') + name;
        return QFileInfo(file).isFile() ? file : QString();
    }

    void answerFault(QTcpSocket* socket, const Fault& f)
    {
        if (f.kind == Fault::Redirect) {
            send(socket, head(f.status, "text/plain", 0, "Location: " + f.location.toUtf8() + "\r\n"));
        } else if (f.kind == Fault::Truncated) {
            sendFile(socket, packageFile(f.fileName), f.bytes);
        } else {
            const QByteArray body = jsonError(QStringLiteral("falha simulada"));
            send(socket, head(f.status, "application/json", body.size()) + body);
        }
    }

    void answerVersion(QTcpSocket* socket, const QUrl& url, const QByteArray& authorization)
    {
        const QByteArray expected =
            "Basic " + (settings.user.toUtf8() + ':' + settings.password.toUtf8()).toBase64();
        // Without a configured user each request is refused; otherwise an empty account would
        // accept the encoding of a bare ":".
        if (settings.user.isEmpty() || !sameSecret(authorization, expected)) {
            const QByteArray body = jsonError(QStringLiteral("acesso negado"));
            send(socket, head(401, "application/json", body.size(), "WWW-Authenticate: Basic realm=\"TivraUpdate\"\r\n")
                             + body);
            return;
        }
        const QUrlQuery query(url);
        const QString document = query.queryItemValue(QStringLiteral("documento"), QUrl::FullyDecoded);
        const QString software = query.queryItemValue(QStringLiteral("software"), QUrl::FullyDecoded);
        if (document.isEmpty() || software.isEmpty()) {
            const QByteArray body = jsonError(QStringLiteral("documento e software são obrigatórios"));
            send(socket, head(400, "application/json", body.size()) + body);
            return;
        }
        QJsonArray rows;
        try {
            // An unknown document, an inactive customer or a different product code gives no rows,
            // and the reply is then 200 with an empty "rows" array, not an error. Values are read
            // by index, so the column order here must match names below.
            const DbResult r = db.query(QStringLiteral(
                "SELECT SFTVER.SOFTVER_MAJOR, SFTVER.SOFTVER_MINOR, SFTVER.SOFTVER_RELEASE, SFTVER.SOFTVER_BUILD, "
                "       SFTVER.SOFTVER_RELEASEDATE, SFTVER.SOFTVER_URL "
                "  FROM CUSTOMERXSOFTWARE CXS "
                " INNER JOIN CUSTOMER CUST ON CUST.CUST_ID = CXS.CUST_ID AND CUST.CUST_STATUS = 'A' "
                " INNER JOIN SOFTWAREVERSION SFTVER ON SFTVER.SOFTVER_ID = CXS.SOFTVER_ID_REQUIRED "
                " INNER JOIN SOFTWARE SOFT ON SOFT.SOFT_ID = SFTVER.SOFT_ID AND SOFT.SOFT_CODE = :SOFT_CODE "
                " WHERE CUST.CUST_DOC = :CUST_DOC"),
                {{QStringLiteral("SOFT_CODE"), software}, {QStringLiteral("CUST_DOC"), document}});
            static const char* const names[] = {"SOFTVER_MAJOR",       "SOFTVER_MINOR", "SOFTVER_RELEASE",
                                                "SOFTVER_BUILD",       "SOFTVER_RELEASEDATE", "SOFTVER_URL"};
            for (int row = 0; row < r.rowCount(); ++row) {
                QJsonObject o;
                for (int col = 0; col < 6; ++col)
                    o.insert(QLatin1String(names[col]), columnText(r.value(row, col)));
                rows.append(o);
            }
        } catch (const DbError& e) {
            const QByteArray body = jsonError(e.message());
            send(socket, head(500, "application/json", body.size()) + body);
            return;
        }
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact);
        send(socket, head(200, "application/json", body.size()) + body);
    }

    // Streams the file in chunks as the socket drains; `limit` >= 0 cuts it short
    // after that many bytes while announcing the whole length.
    void sendFile(QTcpSocket* socket, const QString& path, qint64 limit)
    {
        // The socket owns the file, and the file is the context of the pump connections, so both
        // end with the socket.
        auto* file = new QFile(path, socket);
        if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
            const QByteArray body = jsonError(QStringLiteral("pacote não encontrado"));
            send(socket, head(404, "application/json", body.size()) + body);
            return;
        }
        socket->write(head(200, "application/zip", file->size()));
        auto sent = std::make_shared<qint64>(0);
        // Fills the socket until kChunk bytes are waiting, then leaves and resumes when some have
        // gone out. With a limit of 300000 it writes 262144 bytes, then 37856, and then wants
        // nothing more and closes. A negative limit runs to the end of the file.
        const auto pump = [socket, file, limit, sent] {
            while (socket->bytesToWrite() < kChunk) {
                qint64 want = kChunk;
                if (limit >= 0)
                    want = qMin(want, limit - *sent);
                const QByteArray data = want > 0 ? file->read(want) : QByteArray();
                if (data.isEmpty()) {
                    // Closing before the announced length is what a cut transfer looks like.
                    socket->disconnectFromHost();
                    return;
                }
                *sent += data.size();
                socket->write(data);
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, file, pump);
        // Over TLS the bytes reach the network only after encryption, so this signal also wakes a
        // pump that stopped at a full buffer.
        if (auto* ssl = qobject_cast<QSslSocket*>(socket))
            QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, file, pump);
        pump();
    }

    DbConnection db;
};

UpdateService::UpdateService(UpdateServiceSettings settings) : m_server(std::make_unique<Server>(std::move(settings))) {}

UpdateService::~UpdateService()
{
    stop();
}

// Blocks until run() has released ready. On failure the thread is already leaving run(), and it is
// waited for so that the object can be destroyed afterwards.
bool UpdateService::start(QString* error)
{
    m_server->start();
    m_server->ready.acquire();
    if (!m_server->startError.isEmpty()) {
        m_server->wait();
        if (error)
            *error = m_server->startError;
        return false;
    }
    return true;
}

void UpdateService::stop()
{
    // Does nothing when the thread never started or has ended, so an explicit stop() before the
    // destructor is fine. wait() returns after run() has closed the server and the database.
    if (m_server->isRunning()) {
        m_server->quit();
        m_server->wait();
    }
}

quint16 UpdateService::port() const
{
    return m_server->port;
}

QString UpdateService::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_server->tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

QString UpdateService::packageUrl(const QString& fileName) const
{
    return baseUrl() + QStringLiteral("/pacotes/") + fileName;
}

void UpdateService::addRedirect(const QString& path, const QString& location, int status)
{
    Fault f;
    f.kind = Fault::Redirect;
    f.status = status;
    f.location = location;
    m_server->addFault(path, f);
}

void UpdateService::addStatus(const QString& path, int status)
{
    Fault f;
    f.status = status;
    m_server->addFault(path, f);
}

// The path is the route that gets the cut reply and fileName the package whose bytes are sent, so
// the two need not match. An unknown fileName gives a 404.
void UpdateService::addTruncated(const QString& path, const QString& fileName, qint64 bytes)
{
    Fault f;
    f.kind = Fault::Truncated;
    f.fileName = fileName;
    f.bytes = bytes;
    m_server->addFault(path, f);
}

// Gives 0 for a path that was not requested. The lock is needed because the service thread may be
// adding to the map.
int UpdateService::requests(const QString& path) const
{
    QMutexLocker lock(&m_server->mutex);
    return m_server->counts.value(path);
}

// The order matters: REFERENCES needs the table it names to exist, so CUSTOMERXSOFTWARE comes
// last. That table has no key of its own, so a customer can have several required versions, and
// the version query returns a row for each match.
void UpdateService::CreateTables(DbConnection& db)
{
    for (const char* ddl : {
             "CREATE TABLE CUSTOMER (CUST_ID INTEGER NOT NULL PRIMARY KEY, CUST_DOC VARCHAR(20) NOT NULL, "
             "CUST_STATUS CHAR(1) DEFAULT 'A' NOT NULL)",
             "CREATE TABLE SOFTWARE (SOFT_ID INTEGER NOT NULL PRIMARY KEY, SOFT_CODE VARCHAR(20) NOT NULL)",
             "CREATE TABLE SOFTWAREVERSION (SOFTVER_ID INTEGER NOT NULL PRIMARY KEY, "
             "SOFT_ID INTEGER NOT NULL REFERENCES SOFTWARE (SOFT_ID), SOFTVER_MAJOR INTEGER NOT NULL, "
             "SOFTVER_MINOR INTEGER NOT NULL, SOFTVER_RELEASE INTEGER NOT NULL, SOFTVER_BUILD INTEGER NOT NULL, "
             "SOFTVER_RELEASEDATE DATE, SOFTVER_URL VARCHAR(500))",
             "CREATE TABLE CUSTOMERXSOFTWARE (CUST_ID INTEGER NOT NULL REFERENCES CUSTOMER (CUST_ID), "
             "SOFTVER_ID_REQUIRED INTEGER NOT NULL REFERENCES SOFTWAREVERSION (SOFTVER_ID))",
         })
        db.executeDirect(QString::fromLatin1(ddl));
}
