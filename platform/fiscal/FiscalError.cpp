/*
 * Hands the message to TivraError and keeps kind and field.
 */
#include "platform/fiscal/FiscalError.h"

FiscalError::FiscalError(FiscalErrorKind kind, const QString& message, const QString& field)
    : TivraError(message), m_kind(kind), m_field(field)
{
}
