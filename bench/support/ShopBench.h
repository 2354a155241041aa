#pragma once
// What the posting benchmarks share: SYSDBA parameters of a scratch embedded
// database, amounts in centavos, and the exit of a run that cannot go on.

#include "platform/base/Money.h"
#include "platform/db/DbConnectionParams.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace ShopBench {

inline DbConnectionParams Params(const QString& path)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

inline Money Cents(qint64 c)
{
    return Money::fromScaled(c, 2);
}

inline void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    }
}

} // namespace ShopBench
