#pragma once
// Exact arithmetic on scaled integers for the money helpers: products of two amounts
// need more than 64 bits before they are rounded back, and every rounding has to be
// the one the rule names. Shared by the money type and the money helpers.

#include "platform/base/Money.h"

#include <QString>

#include <cstdint>

namespace scaled {

__extension__ typedef __int128 Wide;

// n / d with the named rounding; d must not be 0 (either sign is fine).
Wide divRound(Wide n, Wide d, Rounding r);
Wide pow10(int n);
bool fitsInt64(Wide v);

// Decimal digits of a non-negative value, with "." between groups of three.
QString groupedDigits(Wide v);

} // namespace scaled
