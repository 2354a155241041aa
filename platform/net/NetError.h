#pragma once
// The one error of the mail and FTP clients: what went wrong, in a text fit to show
// the user and write to the day log. It never holds a password: the clients take
// the secret out of every text they raise. Value type.

#include "platform/base/TivraError.h"

#include <QString>

class NetError final : public TivraError
{
public:
    // `transient` marks failures worth another attempt (no answer, refused or
    // dropped connection, a server's temporary refusal); a bad address or an
    // unreadable file is not.
    explicit NetError(QString message, bool transient = false)
        : TivraError(std::move(message)), m_transient(transient)
    {
    }

    bool isTransient() const { return m_transient; }

private:
    bool m_transient;
};
