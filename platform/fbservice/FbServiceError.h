#pragma once
// The one error of the services layer: a services-manager call that failed (no
// manager, refused log-in, an action the server ended with an error) or an action
// that did not run to its end. Carries the server's formatted message and its gds
// codes; never a password. Value type.

#include "platform/base/TivraError.h"

#include <QString>

#include <cstdint>
#include <vector>

class FbServiceError final : public TivraError
{
public:
    explicit FbServiceError(QString message, std::vector<std::int64_t> codes = {});

    const std::vector<std::int64_t>& codes() const { return m_codes; }
    bool hasCode(std::int64_t gdsCode) const;

private:
    std::vector<std::int64_t> m_codes;
};
