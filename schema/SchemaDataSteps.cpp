#include "schema/SchemaDataSteps.h"

#include "schema/catalogue/DataSteps.h"

#include <exception>

namespace {

const SchemaDataStepEntry kEngineDataSteps[] = {
    {"CreateStockAccountView", &CreateStockAccountView},
    {"UniqueActiveNcmCodes", &UniqueActiveNcmCodes},
};

} // namespace

SchemaDataStep FindDataStep(const QString& name)
{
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

void CreateStockAccountView(SchemaContext& ctx)
{
    bool ok = false;
    const auto have = ctx.rows(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PRODUCTXSTOCKACCOUNT'"),
                               {}, &ok);
    if (!ok || !have.isEmpty())
        return;
    const auto ledger = ctx.rows(QStringLiteral(
                                     "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'PRODUCTXSTOCK' "
                                     "AND RDB$FIELD_NAME IN ('PRD_ID', 'PRS_QTDE', 'PRS_STATUS')"),
                                 {}, &ok);
    if (!ok || ledger.isEmpty() || ledger.first().value(0).toInt() != 3)
        return;
    ctx.run(QStringLiteral("CREATE VIEW PRODUCTXSTOCKACCOUNT (PRD_ID, STOK_ACCT) AS "
                           "SELECT PRD_ID, PRS_QTDE FROM PRODUCTXSTOCK WHERE PRS_STATUS = 'A'"));
}

void UniqueActiveNcmCodes(SchemaContext& ctx)
{
    bool ok = false;
    const auto index = ctx.rows(QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'TRIBUTEXPRODUCT_NCM_ACTIVE'"), {}, &ok);
    if (!ok || !index.isEmpty())
        return;
    const auto columns = ctx.rows(QStringLiteral(
                                      "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TRIBUTEXPRODUCT' "
                                      "AND RDB$FIELD_NAME IN ('TBT_ID', 'TBT_NCM', 'TBT_STATUS')"),
                                  {}, &ok);
    if (!ok || columns.isEmpty() || columns.first().value(0).toInt() != 3)
        return;
    // The newest active row of a code stays active whatever order the rows are
    // visited in, so the others all find it.
    if (!ctx.run(QStringLiteral("UPDATE TRIBUTEXPRODUCT T SET T.TBT_STATUS = 'I' WHERE COALESCE(T.TBT_STATUS, 'A') = 'A' "
                                "AND EXISTS (SELECT 1 FROM TRIBUTEXPRODUCT K WHERE K.TBT_NCM = T.TBT_NCM "
                                "AND COALESCE(K.TBT_STATUS, 'A') = 'A' AND K.TBT_ID > T.TBT_ID)")))
        return;
    ctx.run(QStringLiteral("CREATE UNIQUE INDEX TRIBUTEXPRODUCT_NCM_ACTIVE ON TRIBUTEXPRODUCT "
                           "COMPUTED BY (IIF(COALESCE(TBT_STATUS, 'A') = 'A', TBT_NCM, NULL))"));
}
