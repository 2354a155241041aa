#pragma once
// HTTP and HTTPS GET over libcurl: a small answer read into memory (with Basic
// authentication and compression), or a file downloaded with progress, cancel and
// redirects followed by hand. The server's certificate is always verified (the
// system's store, or a CA file of the caller's); only http and https are spoken; a
// redirect never leads from https down to http and the chain is bounded. One client
// per thread at a time; failures throw NetError, whose text never holds the password.

#include "platform/net/NetError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class CurlHandle;

struct HttpClientOptions {
    // Basic authentication when the user is not empty.
    QString user;
    QString password;
    // A PEM bundle of trusted authorities instead of the system's store.
    QString caFile;
    int connectTimeoutMs = 3000;
    // The whole transfer; 0 lets it run as long as data keeps coming.
    int timeoutMs = 0;
    // Redirects followed by download(); get() follows none.
    int maxRedirects = 5;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QString contentType;
};

class HttpClient final
{
public:
    struct DownloadHooks {
        // Each redirect target, before it is fetched.
        std::function<void(const QString& url)> redirected;
        // The answer that carries the file arrived; its length (-1 when unknown).
        std::function<void(qint64 total)> started;
        // Bytes so far and expected (-1 when unknown); false stops the transfer.
        std::function<bool(qint64 received, qint64 total)> progress;
    };

    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // One GET, its answer whatever the status (a 3xx is returned, not followed). At
    // most `maxBody` bytes are kept; a longer answer is an error.
    HttpResponse get(const QString& url, qint64 maxBody = 1 << 20);

    // Writes the body of `url` (after redirects) into `filePath`, replacing the file.
    // A status other than 2xx, a transfer cut short, a stop through the progress hook
    // or a file that cannot be written throws, and the file is removed. Returns the
    // address the file finally came from.
    QString download(const QString& url, const QString& filePath, const DownloadHooks& hooks = {});

private:
    void prepare(const QString& url);

    HttpClientOptions m_options;
    std::unique_ptr<CurlHandle> m_curl;
};
