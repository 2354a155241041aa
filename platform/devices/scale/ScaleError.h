#pragma once
// The one error of the scale layer: settings that name no usable scale, a scale
// that cannot be activated, a line that fails while reading. Its text is shown to
// the operator as it is (the day log prefixes it, "Erro ao ativar Balança ...").

#include <QString>

#include <stdexcept>

class ScaleError final : public std::runtime_error
{
public:
    explicit ScaleError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
