#pragma once
// The one error type the dataset layer throws: a message for the user (Portuguese,
// shown after "Erro ao ..." by the forms) and, when it came from the database, the
// server's error code. what() is the message in UTF-8.

#include <QString>

#include <stdexcept>

class DataSetError final : public std::runtime_error
{
public:
    explicit DataSetError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {
    }
    const QString& message() const { return m_message; }
    // Database error code (Firebird's ISC code); 0 when the dataset raised it itself.
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};
