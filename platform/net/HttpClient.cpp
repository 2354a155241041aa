/*
 * Fetches a URL over curl either into memory or into a file, both through one reused handle and
 * the same write callback. Each request gets a Transfer on the caller's stack: the callbacks
 * record in it what they received and why they stopped, and get() or download() reads it after
 * perform() to explain a failure better than the curl code does. get() hands back whatever status
 * arrived; download() makes one request per hop, checks each redirect itself and accepts only a
 * 2xx. The configured credentials are sent by get() alone.
 */
#include "platform/net/HttpClient.h"

#include "platform/net/CurlHandle.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

namespace {

// 300 and 304 are left out, so download() ends on them as errors.
bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// curl holds plain pointers to this object, so it must outlive perform(); the next prepare() drops
// them.
struct Transfer {
    CURL* curl = nullptr;
    QFile* file = nullptr;    // download: the target; get: null
    QByteArray body;          // get: the answer; download: an error page, cut short
    qint64 maxBody = 0;
    bool tooLong = false;
    bool cancelled = false;
    bool started = false;
    QString writeError;
    const HttpClient::DownloadHooks* hooks = nullptr;

    long status() const
    {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    qint64 expected() const
    {
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return qint64(length);
    }
};

// Returning fewer bytes than offered makes curl fail the transfer; writeError or tooLong then
// holds the real reason. A redirect or error body never reaches the file, because only a 2xx
// status takes the first branch.
size_t onWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const long status = t->status();
    if (t->file && status >= 200 && status < 300) {
        if (!t->started) {
            t->started = true;
            if (t->hooks && t->hooks->started)
                t->hooks->started(t->expected());
        }
        if (t->file->write(data, qint64(n)) != qint64(n)) {
            t->writeError = t->file->errorString();
            return 0;
        }
        return n;
    }
    // Error pages of a download and whole answers of get() are kept in memory, within
    // a bound.
    const qint64 limit = t->file ? 4096 : t->maxBody;
    if (t->body.size() + qint64(n) > limit) {
        if (!t->file) {
            t->tooLong = true;
            return 0;
        }
        // An error page is cut, yet n is returned so that the transfer ends normally and the HTTP
        // status gets reported: with 4000 bytes held, a chunk of 1000 adds 96.
        t->body.append(data, qsizetype(limit - t->body.size()));
        return n;
    }
    t->body.append(data, qsizetype(n));
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    // Stays silent until body bytes of a 2xx answer have come, so bytes of redirects and error
    // pages are not reported as progress.
    if (!t->started || !t->hooks || !t->hooks->progress)
        return 0;
    if (!t->hooks->progress(qint64(now), t->expected())) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

QString schemeOf(const QString& url)
{
    return QUrl(url).scheme().toLower();
}

} // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : m_options(std::move(options)), m_curl(std::make_unique<CurlHandle>())
{
}

HttpClient::~HttpClient() = default;

void HttpClient::prepare(const QString& url)
{
    // An address without a scheme yields an empty one and is refused too. download() comes through
    // here for each hop, so redirect targets meet the same check.
    const QString scheme = schemeOf(url);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw NetError(QStringLiteral("Endereço não suportado: %1").arg(url));
    m_curl->reset();
    CURL* c = m_curl->get();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caFile.isEmpty()) {
        const QByteArray ca = QFile::encodeName(m_options.caFile);
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m_options.timeoutMs));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TivraUpdate");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onWrite);
}

HttpResponse HttpClient::get(const QString& url, qint64 maxBody)
{
    prepare(url);
    CURL* c = m_curl->get();
    Transfer t;
    t.curl = c;
    t.maxBody = maxBody;
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    const QByteArray user = m_options.user.toUtf8();
    const QByteArray password = m_options.password.toUtf8();
    if (!m_options.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const int code = m_curl->perform();
    if (code != CURLE_OK) {
        // The curl code says only that writing failed, so the flag is checked first to name the
        // real cause.
        if (t.tooLong)
            throw NetError(QStringLiteral("Resposta longa demais de %1").arg(url));
        const bool transient = code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT
            || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING;
        throw NetError(m_curl->errorText(code, m_options.password), transient);
    }
    HttpResponse r;
    r.status = int(t.status());
    r.body = std::move(t.body);
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (type)
        r.contentType = QString::fromLatin1(type);
    return r;
}

QString HttpClient::download(const QString& url, const QString& filePath, const DownloadHooks& hooks)
{
    QString current = url;
    QFile file(filePath);
    // The text is built before this runs, so a file.errorString() in it still describes the step
    // that failed, not the close or removal.
    const auto failWith = [&](const QString& text) -> NetError {
        file.close();
        file.remove();
        return NetError(text);
    };
    for (int hop = 0;; ++hop) {
        prepare(current);
        CURL* c = m_curl->get();
        // Every answer starts the file anew: a redirect's own body never stays in it.
        file.close();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw failWith(QStringLiteral("%1: %2").arg(filePath, file.errorString()));
        Transfer t;
        t.curl = c;
        t.file = &file;
        t.hooks = &hooks;
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        const int code = m_curl->perform();
        if (t.cancelled)
            throw failWith(QStringLiteral("Transferência interrompida"));
        if (!t.writeError.isEmpty())
            throw failWith(QStringLiteral("%1: %2").arg(filePath, t.writeError));
        if (code != CURLE_OK)
            throw failWith(m_curl->errorText(code, m_options.password));
        const long status = t.status();
        if (isRedirect(status)) {
            char* target = nullptr;
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
            const QString next = target ? QString::fromUtf8(target) : QString();
            if (next.isEmpty())
                throw failWith(QStringLiteral("HTTP %1 sem destino em %2").arg(status).arg(current));
            // With the default of 5, hops 0 to 4 may redirect and the answer to hop 5 must be
            // final: six requests at most.
            if (hop >= m_options.maxRedirects)
                throw failWith(QStringLiteral("Redirecionamentos demais a partir de %1").arg(url));
            // Compared with the current hop, not the first: http may move up to https, but from
            // there on a target must be https.
            if (schemeOf(current) == QLatin1String("https") && schemeOf(next) != QLatin1String("https"))
                throw failWith(QStringLiteral("Redirecionamento recusado de %1 para %2").arg(current, next));
            if (hooks.redirected)
                hooks.redirected(next);
            current = next;
            continue;
        }
        if (status < 200 || status >= 300)
            throw failWith(QStringLiteral("HTTP %1 ao baixar %2").arg(status).arg(current));
        // QFile buffers its writes, so a full disk may show only now; without this check a short
        // file would be returned as complete.
        if (!file.flush())
            throw failWith(QStringLiteral("%1: %2").arg(filePath, file.errorString()));
        file.close();
        return current;
    }
}
