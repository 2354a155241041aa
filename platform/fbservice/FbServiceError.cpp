/*
 * Builds the error from a message and gds codes; hasCode() searches them linearly, false when
 * there are none.
 */
#include "platform/fbservice/FbServiceError.h"

#include <algorithm>

FbServiceError::FbServiceError(QString message, std::vector<std::int64_t> codes)
    : TivraError(std::move(message)), m_codes(std::move(codes))
{
}

bool FbServiceError::hasCode(std::int64_t gdsCode) const
{
    return std::find(m_codes.begin(), m_codes.end(), gdsCode) != m_codes.end();
}
