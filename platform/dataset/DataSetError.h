#pragma once
// The one error type the dataset layer throws: a message for the user (Portuguese,
// shown after "Erro ao ..." by the forms) and, when it came from the database, the
// server's error code. what() is the message in UTF-8.

#include "platform/base/TivraError.h"

#include <QString>

class DataSetError final : public TivraError
{
public:
    explicit DataSetError(const QString& message, int code = 0) : TivraError(message), m_code(code) {}
    // Database error code (Firebird's ISC code); 0 when the dataset raised it itself.
    int code() const { return m_code; }

private:
    int m_code;
};
