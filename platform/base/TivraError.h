#pragma once
// The common base of the system's exceptions. Every error type of the layers and
// modules derives from it, so that a handler guard, a routine that answers false or a
// test can catch one type and still read the text meant for the user: message() is
// that text as it stands (Portuguese where the system wrote it, the server's or the
// library's otherwise), what() the same in UTF-8 plus any detail for the day log
// (a statement, for one). Thrown as is for failures that need no type of their own.
// Value type; copying is cheap; nothing here throws.

#include <QByteArray>
#include <QString>

#include <exception>

class TivraError : public std::exception
{
public:
    explicit TivraError(QString message);

    const char* what() const noexcept override { return m_what.constData(); }
    const QString& message() const { return m_message; }

protected:
    // For types whose what() carries more than the message.
    void setDetail(const QString& detail);

private:
    QString m_message;
    QByteArray m_what;
};

// The text meant for the user of any exception: a TivraError's message(), else what().
QString ErrorMessage(const std::exception& e);
