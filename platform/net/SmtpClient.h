#pragma once
// Sends e-mail to an SMTP server through libcurl: log-in when a user is set, TLS
// either from the first byte (`ssl`, usually port 465) or negotiated with STARTTLS
// (`startTls`, usually 587; also used unasked whenever the server offers it), the
// server's certificate checked against the system's authorities or `caFile`. A
// log-in never goes over a connection without TLS: with a server that offers none
// the send fails saying so, before the user and password are sent. Each send delivers one message to its recipient and its
// copy recipients and is
// tried up to `attempts` times while the failure is one worth retrying. Blocks the
// calling thread (bounded by the time-outs); throws NetError, whose text never
// holds the password. One thread at a time per client.

#include "platform/net/MailMessage.h"

#include <QString>

#include <memory>

struct SmtpSettings {
    QString host;
    int port = 0;          // 0: 465 with ssl, else 25
    QString user;          // empty: no log-in
    QString password;
    bool ssl = false;      // implicit TLS
    bool startTls = false; // STARTTLS, required (else used when offered)
    QString caFile;        // extra authority to trust (a self-signed server)
    int attempts = 3;
    int connectTimeoutSeconds = 30;
    // A transfer that moves no byte for this long is given up.
    int stallTimeoutSeconds = 60;
};

class CurlHandle;

class SmtpClient final
{
public:
    explicit SmtpClient(SmtpSettings settings);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    const SmtpSettings& settings() const { return m_settings; }

    void send(const MailMessage& message);
    // Attempts the last send() made (1 when the first one went through).
    int lastAttempts() const { return m_lastAttempts; }

private:
    void sendOnce(const QByteArray& text, const QString& from, const QStringList& to);

    SmtpSettings m_settings;
    std::unique_ptr<CurlHandle> m_curl;
    int m_lastAttempts = 0;
};
