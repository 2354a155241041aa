/*
 * Passes the message to TivraError and keeps the kind beside it.
 */
#include "core/helpers/HelperError.h"

HelperError::HelperError(Kind kind, QString message)
    : TivraError(std::move(message)), m_kind(kind)
{
}
