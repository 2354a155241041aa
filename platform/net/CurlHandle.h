#pragma once
// Private to platform/net: one libcurl easy handle with its error buffer, reset
// between transfers but kept (with the connection it caches) for the owner's life.
// Not for use outside this folder.

#include <QByteArray>
#include <QString>

typedef void CURL;

class CurlHandle final
{
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return m_curl; }
    // Options back to their defaults; the cached connection stays.
    void reset();
    // Runs the transfer; 0 (CURLE_OK) or the curl code, with errorText() set.
    int perform();
    // The curl text of the last failure with the detail the error buffer held, and
    // `secret` (a password) removed wherever it appears.
    QString errorText(int code, const QString& secret) const;

private:
    CURL* m_curl = nullptr;
    char m_errorBuffer[256 + 1] = {};
};

// Removes every occurrence of a secret (and its URL-encoded form) from a text.
QString ScrubSecret(QString text, const QString& secret);
