#pragma once
// The one error of the receipt-printer layer: a port that cannot be opened or
// written, a bad port text or model. Its text is shown to the operator as it is.

#include <QString>

#include <stdexcept>

class PosPrinterError final : public std::runtime_error
{
public:
    explicit PosPrinterError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
