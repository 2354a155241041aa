#include "platform/fbservice/FbServiceError.h"

#include <algorithm>

FbServiceError::FbServiceError(QString message, std::vector<std::int64_t> codes)
    : m_message(std::move(message)), m_codes(std::move(codes)), m_what(m_message.toUtf8())
{
}

bool FbServiceError::hasCode(std::int64_t gdsCode) const
{
    return std::find(m_codes.begin(), m_codes.end(), gdsCode) != m_codes.end();
}
