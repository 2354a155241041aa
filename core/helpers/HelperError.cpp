#include "core/helpers/HelperError.h"

HelperError::HelperError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(m_message.toUtf8())
{
}
