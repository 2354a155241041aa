#pragma once
// What the posting benchmarks share: SYSDBA parameters of a scratch embedded
// database brought to the current schema, amounts in centavos, the median of the
// rounds and the exit of a run that cannot go on. Part of tivra_bench_shop, over the schema library.

#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbConnectionParams.h"
#include "schema/SchemaProcedures.h"
#include "schema/SchemaSession.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaUpgrade.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// The middle figure of the rounds.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    }
}

// An empty database at `path` with every table and procedure of the current schema.
inline void CreateSchemaDatabase(const QString& path, ForcedWrites forcedWrites = ForcedWrites::On)
{
    QString error;
    Check(CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error, forcedWrites),
          "cannot create the database");
    DbConnection db(Params(path));
    SchemaSession session(db);
    RunSchemaSteps(session, SchemaStepList::builtIn());
    RunSchemaSteps(session, SchemaStepList::builtIn());
    CreateProcedures(session);
}

} // namespace ShopBench
