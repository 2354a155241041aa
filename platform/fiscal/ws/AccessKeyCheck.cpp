/*
 * Computes the check digit and compares it with a key's last character; -1 for malformed input
 * makes AccessKeyValid refuse.
 */
#include "platform/fiscal/ws/AccessKeyCheck.h"

int AccessKeyDigit(const QString& first43)
{
    if (first43.size() != 43)
        return -1;
    int sum = 0;
    int weight = 2;
    for (int i = 42; i >= 0; --i) {
        const QChar c = first43.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        sum += (c.unicode() - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    // A rest of 3 gives 8; rests 0 and 1 would give two-digit results.
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

bool AccessKeyValid(const QString& key)
{
    if (key.size() != 44)
        return false;
    const int digit = AccessKeyDigit(key.left(43));
    return digit >= 0 && key.at(43) == QLatin1Char(char('0' + digit));
}
