/*
 * Turns log-in, listing, folder and upload requests into curl transfers on a handle kept between
 * calls, so the logged-in control connection can be reused. An operation builds its URL, has
 * prepare() wipe the previous options and set the common ones, adds its own, then runs. The
 * current folder is only a string held here, m_dir: connect() fills it from the server's log-in
 * folder, changeDir() replaces it once the server has accepted the new one, and relative names are
 * joined to it. A failed listing is reported by its result, while the other operations throw.
 */
#include "platform/net/FtpClient.h"

#include "platform/net/CurlHandle.h"
#include "platform/net/NetError.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

namespace {

size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

size_t readFile(char* buffer, size_t size, size_t count, void* user)
{
    // 0 tells curl that the file has ended, so a read error (-1) must become the abort code
    // instead of a count.
    const qint64 n = static_cast<QFile*>(user)->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t done)
{
    const auto* progress = static_cast<const FtpClient::Progress*>(user);
    if (*progress)
        (*progress)(qint64(done), qint64(total));
    return 0;
}

// Names of a folder, one per line, as NLST gives them (some servers prefix the folder).
QStringList listedNames(const QByteArray& listing)
{
    QStringList names;
    for (const QByteArray& raw : listing.split('\n')) {
        // Trimming drops the "\r" that splitting on "\n" leaves: "/in/a.txt\r" ends up as "a.txt".
        QString name = QString::fromUtf8(raw).trimmed();
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            name = name.mid(slash + 1);
        if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    return names;
}

QString withoutSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')) && path.size() > 1)
        path.chop(1);
    return path;
}

} // namespace

FtpClient::FtpClient(FtpSettings settings) : m_settings(std::move(settings)), m_curl(std::make_unique<CurlHandle>()) {}

FtpClient::~FtpClient() = default;

// With m_dir "/home/x", "in/" gives "/home/x/in", "/in" stays "/in", and an empty name or "."
// gives "/home/x". Before connect() m_dir is empty and the root stands in for it.
QString FtpClient::resolve(const QString& name) const
{
    const QString n = withoutSlashes(name.trimmed());
    if (n.startsWith(QLatin1Char('/')))
        return n;
    const QString base = m_dir.isEmpty() ? QStringLiteral("/") : m_dir;
    if (n.isEmpty() || n == QLatin1String("."))
        return base;
    return base.endsWith(QLatin1Char('/')) ? base + n : base + QLatin1Char('/') + n;
}

QByteArray FtpClient::urlFor(const QString& path, bool folder) const
{
    // Paths are absolute: the URL's path starts with an encoded "/", so curl enters
    // the folder from the server's root whatever folder the cached connection is in.
    QList<QByteArray> parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << QUrl::toPercentEncoding(part);
    // "/in/a b" as a folder becomes "%2Fin/a%20b/"; the closing slash makes curl treat the last
    // part as a folder, not a file. The root gets no second slash.
    QByteArray encoded = "%2F" + parts.join('/');
    if (folder && !parts.isEmpty())
        encoded += '/';
    return "ftp://" + QUrl::toPercentEncoding(m_settings.host.trimmed(), ".-:[]") + ':' +
           QByteArray::number(m_settings.port > 0 ? m_settings.port : 21) + '/' + encoded;
}

void FtpClient::prepare(const QByteArray& url)
{
    CURL* c = m_curl->get();
    // Must come first: it drops the upload, quote and no-body options of the call before, along
    // with pointers to that call's local variables.
    m_curl->reset();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.isEmpty() ? "anonymous" : user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    if (!m_settings.passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(m_settings.connectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_settings.stallTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, long(m_settings.stallTimeoutSeconds) * 1000L);
    // Staying below 1 byte per second for the stall time ends the transfer: with the default, 50
    // seconds of silence. No limit is set on the whole duration, so a slow but moving upload can
    // finish.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(m_settings.stallTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
}

void FtpClient::run(const QString& what)
{
    const int code = m_curl->perform();
    if (code != CURLE_OK) {
        // Connection, time-out, send and receive failures are marked transient; a refused log-in
        // or command is not.
        const bool transient = code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT ||
                               code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR;
        throw NetError(what + QStringLiteral(": ") + m_curl->errorText(code, m_settings.password), transient);
    }
}

void FtpClient::connect()
{
    if (m_settings.host.trimmed().isEmpty())
        throw NetError(QStringLiteral("servidor FTP não informado"));
    m_connected = false;
    m_dir.clear();
    // The URL without a path stays in the log-in folder, whose path the server tells.
    prepare("ftp://" + QUrl::toPercentEncoding(m_settings.host.trimmed(), ".-:[]") + ':' +
            QByteArray::number(m_settings.port > 0 ? m_settings.port : 21) + '/');
    curl_easy_setopt(m_curl->get(), CURLOPT_NOBODY, 1L);
    run(QStringLiteral("Erro ao conectar FTP ") + m_settings.host.trimmed());
    char* entry = nullptr;
    curl_easy_getinfo(m_curl->get(), CURLINFO_FTP_ENTRY_PATH, &entry);
    // The entry path belongs to the curl handle, so it is copied. One that does not start with "/"
    // is replaced by the root, which keeps m_dir absolute.
    m_dir = entry && *entry == '/' ? withoutSlashes(QString::fromUtf8(entry)) : QStringLiteral("/");
    m_connected = true;
}

void FtpClient::disconnect() noexcept
{
    // A new handle closes the cached control connection (QUIT) with the old one.
    try {
        m_curl = std::make_unique<CurlHandle>();
    } catch (...) {
    }
    m_connected = false;
    m_dir.clear();
}

bool FtpClient::nameList(const QString& folder, QStringList& names)
{
    names.clear();
    QByteArray listing;
    prepare(urlFor(resolve(folder), true));
    curl_easy_setopt(m_curl->get(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(m_curl->get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(m_curl->get(), CURLOPT_WRITEDATA, &listing);
    // Uses perform() rather than run() so that a curl failure is not thrown. False covers a
    // time-out as well as a missing folder, and names is then empty.
    if (m_curl->perform() != CURLE_OK)
        return false;
    names = listedNames(listing);
    return true;
}

void FtpClient::makeDir(const QString& folder)
{
    const QString path = resolve(folder);
    if (path.isEmpty() || path == QLatin1String("/"))
        throw NetError(QStringLiteral("Erro ao criar diretório FTP: nome vazio"));
    // Quote commands run before curl changes folder, so the folder goes by its whole path.
    prepare(urlFor(QStringLiteral("/"), true));
    const QByteArray command = "MKD " + path.toUtf8();
    // curl keeps only the pointer to this list, so it must live until run() ends and be freed on
    // both ways out.
    curl_slist* quote = curl_slist_append(nullptr, command.constData());
    curl_easy_setopt(m_curl->get(), CURLOPT_QUOTE, quote);
    curl_easy_setopt(m_curl->get(), CURLOPT_NOBODY, 1L);
    try {
        run(QStringLiteral("Erro ao criar diretório FTP ") + path);
    } catch (...) {
        curl_slist_free_all(quote);
        throw;
    }
    curl_slist_free_all(quote);
}

void FtpClient::changeDir(const QString& folder)
{
    const QString path = resolve(folder);
    prepare(urlFor(path, true));
    curl_easy_setopt(m_curl->get(), CURLOPT_NOBODY, 1L);
    run(QStringLiteral("Erro ao entrar no diretório FTP ") + path);
    // Reached only when run() did not throw, so a refused folder leaves the old one current.
    m_dir = path;
}

void FtpClient::put(const QString& localFile, const QString& remoteName)
{
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw NetError(QStringLiteral("não foi possível ler ") + localFile);
    // Taken once here, this size is both what curl is told to send and what the count sent is
    // compared with: 900 of 1000 bytes is an error.
    const qint64 size = file.size();
    const QString name = remoteName.isEmpty() ? QFileInfo(localFile).fileName() : remoteName;
    prepare(urlFor(resolve(name), false));
    CURL* c = m_curl->get();
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readFile);
    curl_easy_setopt(c, CURLOPT_READDATA, &file);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &m_progress);
    if (m_progress)
        m_progress(0, size);
    run(QStringLiteral("Erro ao enviar ") + name);
    curl_off_t sent = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
    if (qint64(sent) != size)
        throw NetError(QStringLiteral("Erro ao enviar %1: %2 de %3 bytes enviados").arg(name).arg(qint64(sent)).arg(size));
}
