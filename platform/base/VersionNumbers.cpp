/*
 * Compares versions as parsed integers, so a text that does not parse matches nothing, not even
 * itself.
 */
#include "platform/base/VersionNumbers.h"

#include <QStringList>

std::optional<VersionNumbers> ParseVersion(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    VersionNumbers n{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const QString part = parts[i].trimmed();
        n[size_t(i)] = part.toInt(&ok);
        // toInt accepts a sign, so "-1" converts and has to be refused by its value.
        if (!ok || part.isEmpty() || n[size_t(i)] < 0)
            return std::nullopt;
    }
    return n;
}

bool SameVersion(const QString& a, const QString& b)
{
    const std::optional<VersionNumbers> x = ParseVersion(a);
    const std::optional<VersionNumbers> y = ParseVersion(b);
    return x && y && *x == *y;
}
