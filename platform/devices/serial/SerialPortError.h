#pragma once
// The one error of the serial layer: a port name that maps to no device, a port
// that cannot be opened or refuses its settings, a line that fails while in use.
// Its text is shown to the operator as it is.

#include <QString>

#include <stdexcept>

class SerialPortError final : public std::runtime_error
{
public:
    explicit SerialPortError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
