/*
 * Wraps one curl easy handle, setting the error buffer and signal option again after each reset,
 * and turns a failure code into text with the given secret masked.
 */
#include "platform/net/CurlHandle.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>
#include <new>

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlHandle::CurlHandle()
{
    globalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw std::bad_alloc();
    reset();
}

CurlHandle::~CurlHandle()
{
    curl_easy_cleanup(m_curl);
}

void CurlHandle::reset()
{
    curl_easy_reset(m_curl);
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
}

int CurlHandle::perform()
{
    // curl may fail without writing any detail, so a text left by an earlier transfer would
    // otherwise join this one's error.
    m_errorBuffer[0] = '\0';
    return int(curl_easy_perform(m_curl));
}

QString CurlHandle::errorText(int code, const QString& secret) const
{
    QString text = QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    const QString detail = QString::fromUtf8(m_errorBuffer).trimmed();
    if (!detail.isEmpty() && detail != text)
        text += QStringLiteral(": ") + detail;
    return ScrubSecret(text, secret);
}

QString ScrubSecret(QString text, const QString& secret)
{
    // Replacing an empty string would insert asterisks throughout the text.
    if (secret.isEmpty())
        return text;
    text.replace(secret, QStringLiteral("***"));
    // A password "p@ss" appears in a URL as "p%40ss", so both forms are masked.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (encoded != secret)
        text.replace(encoded, QStringLiteral("***"));
    return text;
}
