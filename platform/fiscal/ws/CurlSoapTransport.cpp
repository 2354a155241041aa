/*
 * Posts SOAP requests over HTTPS through one curl handle kept for the object's lifetime. Each post
 * clears the handle's options, sets them afresh, runs the transfer and sorts a failure into
 * NotSent or AnswerLost, the distinction that tells the caller whether the authority may have
 * acted. An HTTP error status is not a failure here: it is returned with the body. As calls share
 * the handle, two posts on one object must not overlap.
 */
#include "platform/fiscal/ws/CurlSoapTransport.h"

#include "platform/fiscal/ws/FiscalServiceError.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>
#include <new>

namespace {

using Kind = FiscalServiceError::Kind;

void globalInit()
{
    // Global initialisation has to come before the first handle; call_once makes objects
    // constructed at the same time on several threads wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl hands over the body in pieces, so this may run many times per answer. Returning a count
// other than the one received would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// Puts the client's certificate, chain and key into the TLS context curl builds
// for the connection; the key never passes through a file (and an A3 key never
// leaves its device).
CURLcode installCertificate(CURL*, void* sslContext, void* self)
{
    const auto* certificate = static_cast<const SigningCertificate*>(self);
    // An error here ends the handshake before any of the request is written, so post reports
    // NotSent.
    return certificate->useInTls(static_cast<SSL_CTX*>(sslContext)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

long curlVersion(TlsVersion v)
{
    switch (v) {
    case TlsVersion::Tls10: return CURL_SSLVERSION_TLSv1_0;
    case TlsVersion::Tls11: return CURL_SSLVERSION_TLSv1_1;
    case TlsVersion::Tls12: return CURL_SSLVERSION_TLSv1_2;
    case TlsVersion::Tls13: return CURL_SSLVERSION_TLSv1_3;
    }
    return CURL_SSLVERSION_TLSv1_2;
}

long curlMaxVersion(const std::optional<TlsVersion>& v)
{
    if (!v)
        return CURL_SSLVERSION_MAX_DEFAULT;
    switch (*v) {
    case TlsVersion::Tls10: return CURL_SSLVERSION_MAX_TLSv1_0;
    case TlsVersion::Tls11: return CURL_SSLVERSION_MAX_TLSv1_1;
    case TlsVersion::Tls12: return CURL_SSLVERSION_MAX_TLSv1_2;
    case TlsVersion::Tls13: return CURL_SSLVERSION_MAX_TLSv1_3;
    }
    return CURL_SSLVERSION_MAX_DEFAULT;
}

// In TLS 1.3 the server judges the client's certificate after the client has
// finished its part of the handshake, so the refusal (an alert) may come back
// after the request was written. The server read nothing of it: the handshake
// never completed on its side.
bool handshakeRefused(const QString& text)
{
    // Fragments of OpenSSL's alert texts, which reach post through curl's error buffer. The
    // comparison is case-sensitive; an alert worded otherwise is not recognised, and once bytes
    // were uploaded it counts as AnswerLost, the cautious outcome.
    static const char* const alerts[] = {"alert certificate required", "alert bad certificate",
                                         "alert unknown ca",           "alert certificate expired",
                                         "alert certificate revoked",  "alert certificate unknown",
                                         "alert unsupported certificate", "alert handshake failure",
                                         "alert protocol version",     "alert access denied",
                                         "alert insufficient security"};
    for (const char* a : alerts) {
        if (text.contains(QLatin1String(a)))
            return true;
    }
    return false;
}

QString scrub(QString text, const QString& secret)
{
    // Replacing an empty text would insert the stars between all characters.
    if (secret.isEmpty())
        return text;
    text.replace(secret, QStringLiteral("***"));
    // The password may also appear in URL form: p@ss as p%40ss.
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("***"));
    return text;
}

} // namespace

CurlSoapTransport::CurlSoapTransport(TransportSettings settings, std::shared_ptr<const SigningCertificate> certificate)
    : m_settings(std::move(settings)), m_certificate(std::move(certificate))
{
    globalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw std::bad_alloc();
}

CurlSoapTransport::~CurlSoapTransport()
{
    curl_easy_cleanup(m_curl);
}

SoapResponse CurlSoapTransport::post(const SoapRequest& request)
{
    CURL* c = m_curl;
    // The previous call's options point to its local buffers, so they go first. Reset keeps open
    // connections and cached TLS sessions, which the next request can reuse.
    curl_easy_reset(c);
    char errorBuffer[CURL_ERROR_SIZE + 1] = {};
    QByteArray answer;
    const QByteArray url = request.url.toUtf8();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl keeps only the pointer, so the body must stay unchanged until the transfer ends. The
    // explicit size below spares it from measuring up to the first zero byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    // Zero or less becomes 30 seconds, because curl reads a total timeout of 0 as no limit. The
    // total includes connecting, so the connect limit only needs to equal it.
    const long timeout = request.timeoutMs > 0 ? request.timeoutMs : 30000;
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeout);

    struct curl_slist* headers = nullptr;
    const QByteArray contentType = "Content-Type: " + request.contentType;
    headers = curl_slist_append(headers, contentType.constData());
    // A header with nothing after the colon is removed. Otherwise curl may announce a larger body
    // with "Expect: 100-continue" and wait for the server's go-ahead before sending it.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the server's certificate carries the host name of the URL.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // The minimum and the maximum occupy separate bits of one option, hence the OR.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, curlVersion(m_settings.tls.minimum) | curlMaxVersion(m_settings.tls.maximum));
    const QByteArray caFile = m_settings.caFile.toLocal8Bit();
    // Without a file of its own, the transport keeps curl's default authorities.
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    if (m_certificate && !m_certificate->isNull()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, installCertificate);
        // The option takes a plain void pointer, hence the cast; installCertificate turns it back
        // to const. m_certificate keeps the object alive during the transfer.
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, const_cast<SigningCertificate*>(m_certificate.get()));
    }

    // A host "proxy" with port 3128 gives "proxy:3128"; with port 0 the host stands alone.
    const QByteArray proxy = m_settings.proxyHost.isEmpty()
                                 ? QByteArray()
                                 : (m_settings.proxyHost + (m_settings.proxyPort > 0
                                                                ? QLatin1Char(':') + QString::number(m_settings.proxyPort)
                                                                : QString()))
                                       .toUtf8();
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData()); // "" switches the environment's proxy off
    const QByteArray proxyUser = m_settings.proxyUser.toUtf8();
    const QByteArray proxyPassword = m_settings.proxyPassword.toUtf8();
    if (!proxy.isEmpty() && !proxyUser.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }

    const CURLcode code = curl_easy_perform(c);
    // The list is not copied by curl and may be freed only after the transfer.
    curl_slist_free_all(headers);
    // Stays 0 when no response status arrived.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);

    // A refused connection leaves 0 bytes and status 0: NotSent. A timeout after 2000 uploaded
    // bytes, with no alert in the text, is AnswerLost, and so is a failure after a status arrived,
    // whatever the byte count.
    if (code != CURLE_OK) {
        QString text = QString::fromUtf8(curl_easy_strerror(code));
        const QString detail = QString::fromUtf8(errorBuffer).trimmed();
        if (!detail.isEmpty() && detail != text)
            text += QStringLiteral(": ") + detail;
        // Must come before the text enters an exception, whose message may be shown or logged.
        text = scrub(text, m_settings.proxyPassword);
        // Nothing of the body left: the authority cannot have seen the request. Once
        // any of it went out, what the authority did is unknown until it is asked.
        if ((uploaded <= 0 && status == 0) || (status == 0 && handshakeRefused(text)))
            throw FiscalServiceError(Kind::NotSent,
                                     QStringLiteral("Falha de comunicação com %1 (não enviado): %2")
                                         .arg(QUrl(request.url).host(), text));
        throw FiscalServiceError(Kind::AnswerLost,
                                 QStringLiteral("Sem resposta de %1 após o envio; a situação do documento deve ser "
                                                "consultada: %2")
                                     .arg(QUrl(request.url).host(), text));
    }
    return SoapResponse{int(status), answer};
}
