#pragma once
// The one error of the mail and FTP clients: what went wrong, in a text fit to show
// the user and write to the day log. It never holds a password: the clients take
// the secret out of every text they raise. Value type.

#include <QByteArray>
#include <QString>

#include <exception>

class NetError final : public std::exception
{
public:
    // `transient` marks failures worth another attempt (no answer, refused or
    // dropped connection, a server's temporary refusal); a bad address or an
    // unreadable file is not.
    explicit NetError(QString message, bool transient = false)
        : m_message(std::move(message)), m_transient(transient), m_what(m_message.toUtf8())
    {
    }

    const char* what() const noexcept override { return m_what.constData(); }
    const QString& message() const { return m_message; }
    bool isTransient() const { return m_transient; }

private:
    QString m_message;
    bool m_transient;
    QByteArray m_what;
};
