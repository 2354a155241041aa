/*
 * Looks up a data step by name in two tables and runs it, turning an unknown name or an exception
 * into a log line. The engine's own two steps share one pattern: StepHasWork asks the Firebird
 * system tables whether the result already exists and whether the needed columns do, and only then
 * is the schema changed through the context. The object a step creates is also the mark that it is
 * done, so a step that failed before creating it is tried again on the next run.
 */
#include "schema/SchemaDataSteps.h"

#include "schema/catalogue/DataSteps.h"

#include <QStringList>

#include <exception>

namespace {

const SchemaDataStepEntry kEngineDataSteps[] = {
    {"CreateStockAccountView", &CreateStockAccountView},
    {"UniqueActiveNcmCodes", &UniqueActiveNcmCodes},
};

} // namespace

SchemaDataStep FindDataStep(const QString& name)
{
    // The catalogue is searched first, so its entry wins over an engine step of the same name. The
    // count, not the array, sets the limit, and an entry with a null name is passed over. Names
    // must match in case.
    for (int i = 0; i < kCatalogueDataStepCount; ++i)
        if (kCatalogueDataSteps[i].name && name == QLatin1String(kCatalogueDataSteps[i].name))
            return kCatalogueDataSteps[i].step;
    for (const SchemaDataStepEntry& e : kEngineDataSteps)
        if (name == QLatin1String(e.name))
            return e.step;
    return nullptr;
}

void RunDataStep(SchemaContext& ctx, const QString& name)
{
    const SchemaDataStep step = FindDataStep(name);
    if (!step) {
        ctx.log(QStringLiteral("Passo de dados não disponível: %1").arg(name));
        return;
    }
    try {
        step(ctx);
    } catch (const std::exception& e) {
        ctx.log(QStringLiteral("Erro ao executar %1( %2)").arg(name, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ctx.log(QStringLiteral("Erro ao executar %1( )").arg(name));
    }
}

namespace {

// A step is done once `doneWhenFound` finds a row, and can run only on a database
// whose `table` has every one of `columns`.
bool StepHasWork(SchemaContext& ctx, const QString& doneWhenFound, const QString& table, const QStringList& columns)
{
    bool ok = false;
    const auto done = ctx.rows(doneWhenFound, {}, &ok);
    // A query that failed counts as no work, since nothing is then known about the database.
    if (!ok || !done.isEmpty())
        return false;
    QVariantMap params{{QStringLiteral("T"), table}};
    QStringList names;
    // Three columns give the placeholders :C0, :C1, :C2 with their names bound as values. The
    // count found must equal the list's size, so a name listed twice would keep the step from ever
    // running.
    for (int i = 0; i < columns.size(); ++i) {
        names << QStringLiteral(":C%1").arg(i);
        params.insert(QStringLiteral("C%1").arg(i), columns.at(i));
    }
    const auto found = ctx.rows(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                               "AND RDB$FIELD_NAME IN (%1)")
                                    .arg(names.join(QStringLiteral(", "))),
                                params, &ok);
    return ok && !found.isEmpty() && found.first().value(0).toInt() == columns.size();
}

} // namespace

void CreateStockAccountView(SchemaContext& ctx)
{
    if (!StepHasWork(ctx, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PRODUCTXSTOCKACCOUNT'"),
                     QStringLiteral("PRODUCTXSTOCK"), {QStringLiteral("PRD_ID"), QStringLiteral("PRS_QTDE"), QStringLiteral("PRS_STATUS")}))
        return;
    ctx.run(QStringLiteral("CREATE VIEW PRODUCTXSTOCKACCOUNT (PRD_ID, STOK_ACCT) AS "
                           "SELECT PRD_ID, PRS_QTDE FROM PRODUCTXSTOCK WHERE PRS_STATUS = 'A'"));
}

void UniqueActiveNcmCodes(SchemaContext& ctx)
{
    if (!StepHasWork(ctx, QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TRIBUTEXPRODUCT_NCM_ACTIVE'"),
                     QStringLiteral("TRIBUTEXPRODUCT"), {QStringLiteral("TBT_ID"), QStringLiteral("TBT_NCM"), QStringLiteral("TBT_STATUS")}))
        return;
    // The newest active row of a code stays active whatever order the rows are
    // visited in, so the others all find it.
    if (!ctx.run(QStringLiteral("UPDATE TRIBUTEXPRODUCT T SET T.TBT_STATUS = 'I' WHERE COALESCE(T.TBT_STATUS, 'A') = 'A' "
                                "AND EXISTS (SELECT 1 FROM TRIBUTEXPRODUCT K WHERE K.TBT_NCM = T.TBT_NCM "
                                "AND COALESCE(K.TBT_STATUS, 'A') = 'A' AND K.TBT_ID > T.TBT_ID)")))
        return;
    // This must follow the update, because a unique index cannot be built while two active rows
    // share a code. With ids 5 and 9 on one code, 5 has been made inactive and 9 kept. Inactive
    // rows get a NULL key, which Firebird lets repeat; a NULL status counts as active.
    ctx.run(QStringLiteral("CREATE UNIQUE INDEX TRIBUTEXPRODUCT_NCM_ACTIVE ON TRIBUTEXPRODUCT "
                           "COMPUTED BY (IIF(COALESCE(TBT_STATUS, 'A') = 'A', TBT_NCM, NULL))"));
}
