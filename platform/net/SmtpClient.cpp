/*
 * Turns one message into MIME text and hands it to libcurl, repeating the transfer while the
 * failure may pass. send() builds the text and the recipient list and owns the retry loop;
 * sendOnce() sets up and runs a single transfer on the client's one curl handle. The two meet in
 * NetError: its transient flag, set from the curl code, tells the loop whether to pause and try
 * again or to let the error out.
 */
#include "platform/net/SmtpClient.h"

#include "platform/net/CurlHandle.h"
#include "platform/net/NetError.h"

#include <QThread>

#include <curl/curl.h>

#include <cstring>

namespace {

// Read position in the message text, which it borrows. Each sendOnce() makes its own, so a retry
// starts again at byte 0.
struct Reader {
    const QByteArray* data;
    qsizetype offset = 0;
};

// Called by libcurl whenever it wants more of the message. With 100000 bytes of text and room for
// 65536, the calls return 65536, then 34464, then 0, which ends the upload.
size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Reader*>(user);
    const size_t room = size * count;
    const size_t left = size_t(r->data->size() - r->offset);
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, r->data->constData() + r->offset, n);
    r->offset += qsizetype(n);
    return n;
}

// A refused log-in, a certificate that does not verify or a server without TLS will
// fail the same way again (and a log-in tried over and over may lock the account);
// anything else the server or the network did gets another attempt.
bool isTransient(CURLcode code)
{
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_READ_ERROR:
        return false;
    default:
        return true;
    }
}

} // namespace

SmtpClient::SmtpClient(SmtpSettings settings) : m_settings(std::move(settings)), m_curl(std::make_unique<CurlHandle>()) {}

// Defined here because the unique_ptr needs the complete CurlHandle to delete it, and the header
// only declares that class.
SmtpClient::~SmtpClient() = default;

void SmtpClient::send(const MailMessage& message)
{
    // A send that fails before its first attempt reports 0, not the count of the send before.
    m_lastAttempts = 0;
    if (m_settings.host.trimmed().isEmpty())
        throw NetError(QStringLiteral("servidor de e-mail não informado"));
    // Built once, outside the loop: each attempt sends the same bytes and date, and an error in
    // the message itself leaves at once without a retry.
    const QByteArray text = BuildMimeMessage(message);
    const int attempts = m_settings.attempts > 0 ? m_settings.attempts : 1;
    for (int attempt = 1;; ++attempt) {
        m_lastAttempts = attempt;
        try {
            QStringList recipients{message.to.trimmed()};
            for (const QString& copy : message.cc)
                recipients << copy.trimmed();
            sendOnce(text, message.fromAddress.trimmed(), recipients);
            return;
        } catch (const NetError& e) {
            // With 3 attempts, transient failures 1 and 2 go on to the pause and the third is
            // rethrown unchanged.
            if (!e.isTransient() || attempt >= attempts)
                throw;
        }
        QThread::msleep(300);
    }
}

void SmtpClient::sendOnce(const QByteArray& text, const QString& from, const QStringList& to)
{
    CURL* c = m_curl->get();
    // The handle outlives this call, but the reader and the recipient list do not, so the options
    // are set anew for each attempt.
    m_curl->reset();
    // 587 is not among the defaults: a server that takes STARTTLS there needs the port set.
    const int port = m_settings.port > 0 ? m_settings.port : (m_settings.ssl ? 465 : 25);
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(m_settings.ssl ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    m_settings.host.trimmed())
                               .arg(port)
                               .toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Without TLS from the first byte the connection is upgraded with STARTTLS
    // whenever the server offers it; it is required when asked for and whenever a
    // log-in would follow, so that no user and password cross the wire in clear.
    const bool logIn = !m_settings.user.isEmpty();
    if (!m_settings.ssl)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(m_settings.startTls || logIn ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    const QByteArray ca = m_settings.caFile.toLocal8Bit();
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray mailFrom = '<' + from.toLatin1() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    // libcurl keeps only the pointer to this list, so it must live until perform() has returned.
    // It is freed right after that, before either throw.
    curl_slist* recipients = nullptr;
    for (const QString& address : to) {
        const QByteArray rcpt = '<' + address.toLatin1() + '>';
        recipients = curl_slist_append(recipients, rcpt.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    Reader reader{&text};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &reader);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(text.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(m_settings.connectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_settings.stallTimeoutSeconds));
    // Together with the next option this gives up when the speed stays under 1 byte per second for
    // the whole stall time. A slow but moving transfer has no overall limit.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(m_settings.stallTimeoutSeconds));

    const int code = m_curl->perform();
    curl_slist_free_all(recipients);
    // Raised without the transient flag, so send() does not retry it.
    if (code == CURLE_USE_SSL_FAILED)
        throw NetError(QStringLiteral("O servidor de e-mail %1 não oferece conexão segura (SSL ou STARTTLS), por isso o "
                                      "usuário e a senha não foram enviados. Ative SSL ou TLS na configuração de e-mail, "
                                      "na porta que o servidor usa para conexões seguras (465 ou 587).")
                           .arg(m_settings.host.trimmed()));
    if (code != CURLE_OK)
        throw NetError(m_curl->errorText(code, m_settings.password), isTransient(CURLcode(code)));
}
