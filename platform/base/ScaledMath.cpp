/*
 * Does the 128-bit steps behind exact money arithmetic: dividing with a chosen rounding, scaling,
 * checking the range and printing. divRound rounds the magnitude and puts the sign back last, so
 * each mode treats -n as the mirror of n.
 */
#include "platform/base/ScaledMath.h"

#include <limits>

namespace scaled {

Wide divRound(Wide n, Wide d, Rounding r)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const bool neg = n < 0;
    const Wide an = neg ? -n : n;
    Wide q = an / d;
    const Wide rem = an % d;
    if (rem != 0) {
        switch (r) {
        case Rounding::Truncate:
            break;
        case Rounding::Up:
            ++q;
            break;
        case Rounding::HalfUp:
            if (rem * 2 >= d)
                ++q;
            break;
        case Rounding::HalfEven:
            // A tie goes up only from an odd quotient: 5/2 stays 2, 7/2 becomes 4.
            if (rem * 2 > d || (rem * 2 == d && (q % 2) == 1))
                ++q;
            break;
        }
    }
    return neg ? -q : q;
}

Wide pow10(int n)
{
    Wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

bool fitsInt64(Wide v)
{
    return v >= Wide(std::numeric_limits<std::int64_t>::min())
        && v <= Wide(std::numeric_limits<std::int64_t>::max());
}

QString groupedDigits(Wide v)
{
    char buf[64];
    int n = 0;
    do {
        // n counts the dots too, so they fall at 3, 7, 11; 1234567 is stored as 765.432.1 and
        // reversed below.
        if (n > 0 && n % 4 == 3)
            buf[n++] = '.';
        buf[n++] = char('0' + int(v % 10));
        v /= 10;
    } while (v > 0);
    QString out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = QLatin1Char(buf[n - 1 - i]);
    return out;
}

} // namespace scaled
