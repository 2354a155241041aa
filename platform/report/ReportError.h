#pragma once
// The one error of the report layer: a report that cannot be laid out (unknown field
// or pipeline, bar-code data its symbology refuses) or written (printer missing, PDF
// file that cannot be written). Carries a Portuguese message for the user.

#include <QString>

#include <stdexcept>

class ReportError final : public std::runtime_error
{
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
