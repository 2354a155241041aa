#include "platform/fiscal/FiscalError.h"

FiscalError::FiscalError(FiscalErrorKind kind, const QString& message, const QString& field)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_field(field)
{
}
