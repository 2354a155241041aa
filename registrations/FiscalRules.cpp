/*
 * Chooses one fiscal rule with a SELECT whose conditions grow with the criteria given, and copies
 * rules between companies through a stored procedure. FiscalRuleSelection adds each condition
 * together with its parameter, so the returned text and the caller's `params` belong together.
 * FindFiscalRule wraps that text as a subquery and reads the chosen row. The copy runs in one
 * transaction, with a count of the target's usable rules on either side of it.
 */
#include "registrations/FiscalRules.h"

#include "core/base/DayLog.h"
#include "platform/db/DbConnection.h"

#include <QStringList>
#include <QVariantMap>

namespace {

// ":F0, :F1..." for a list of finalities, bound as the texts the column holds.
QString finalityList(const QList<int>& finalities, const QString& prefix, QVariantMap& params)
{
    // With the prefix RULE_F, finalities 1 and 15 give ":RULE_F0, :RULE_F1" and the parameters
    // RULE_F0 = "1" and RULE_F1 = "15". The wanted and the excluded list pass different prefixes
    // so that their names do not collide in one map.
    QStringList names;
    for (int i = 0; i < finalities.size(); ++i) {
        const QString name = prefix + QString::number(i);
        names << QLatin1Char(':') + name;
        params.insert(name, QString::number(finalities[i]));
    }
    return names.join(QStringLiteral(", "));
}

// A null status counts as active, the same test FiscalRuleSelection applies to a rule.
int usableRules(DbTransaction& tx, int company)
{
    return tx.query(QStringLiteral("SELECT COUNT(*) FROM ITEMFIGUREAUDITING WHERE COP_ID = :COP "
                                   "AND (IFG_STATUS IS NULL OR IFG_STATUS = 'A')"),
                    {{QStringLiteral("COP"), company}})
        .value(0, 0)
        .toInt();
}

} // namespace

QString FiscalRuleSelection(const FiscalRuleCriteria& c, QVariantMap& params, const QString& figureColumn)
{
    // `figureColumn` goes into the text itself, not into a parameter, which ties the subquery to
    // the caller's current row; it must be a column name from the caller's statement, not a value.
    QString sql = QStringLiteral(
        "SELECT FIRST 1 IFG2.IFG_ID FROM ITEMFIGUREAUDITING IFG2 "
        "INNER JOIN FIGUREAUDITING FGA2 ON FGA2.FGA_ID = IFG2.FGA_ID "
        "INNER JOIN CODEFISCOOPERATION CFO2 ON CFO2.CFO_ID = IFG2.CFO_ID "
        "WHERE IFG2.FGA_ID = %1 AND (FGA2.FGA_STATUS IS NULL OR FGA2.FGA_STATUS = 'A') "
        "AND (IFG2.IFG_STATUS IS NULL OR IFG2.IFG_STATUS = 'A')")
                      .arg(figureColumn.isEmpty() ? QStringLiteral(":RULE_FGA") : figureColumn);
    // Bound only when its placeholder is in the text, so the map holds no parameter the statement
    // lacks.
    if (figureColumn.isEmpty())
        params.insert(QStringLiteral("RULE_FGA"), c.figureId);
    if (c.companyId) {
        // Compared, not looked up: a company's index holds nearly every rule.
        sql += QStringLiteral(" AND IFG2.COP_ID + 0 = :RULE_COP");
        params.insert(QStringLiteral("RULE_COP"), c.companyId);
    }
    if (!c.origin.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND IFG2.IFG_UFHOME = :RULE_ORIGIN");
        params.insert(QStringLiteral("RULE_ORIGIN"), c.origin.trimmed().toUpper());
    }
    if (!c.destination.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND IFG2.IFG_DESTINATION = :RULE_DESTINATION");
        params.insert(QStringLiteral("RULE_DESTINATION"), c.destination.trimmed().toUpper());
    }
    if (!c.finalities.isEmpty())
        sql += QStringLiteral(" AND IFG2.IFG_FINALITY IN (%1)")
                   .arg(finalityList(c.finalities, QStringLiteral("RULE_F"), params));
    // In SQL a null compared by NOT IN is neither true nor false and the row would drop out, so a
    // rule without a finality is kept explicitly.
    if (!c.excludedFinalities.isEmpty())
        sql += QStringLiteral(" AND (IFG2.IFG_FINALITY IS NULL OR IFG2.IFG_FINALITY NOT IN (%1))")
                   .arg(finalityList(c.excludedFinalities, QStringLiteral("RULE_X"), params));
    if (c.operationTypeId) {
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM ITEMTYPEOPERATION ITP WHERE ITP.TPT_ID = :RULE_TPT "
                              "AND ITP.CFO_ID = IFG2.CFO_ID AND (ITP.ITP_STATUS IS NULL OR ITP.ITP_STATUS = 'A'))");
        params.insert(QStringLiteral("RULE_TPT"), c.operationTypeId);
    }
    // Sorted, not walked through the key's index: the figure's few rules come by its
    // own index, not by reading every rule in key order until one matches.
    return sql + QStringLiteral(" ORDER BY IFG2.IFG_ID + 0");
}

std::optional<FiscalRule> FindFiscalRule(DbConnection& connection, const FiscalRuleCriteria& c)
{
    QVariantMap params;
    const QString sql = QStringLiteral(
                            "SELECT IFG.IFG_ID, IFG.CFO_ID, CFO.CFO_CODE, IFG.IFG_FINALITY, IFG.IFG_OPERATION, "
                            "IFG.IFG_CSOSN, IFG.IFG_ALIQUOTA FROM ITEMFIGUREAUDITING IFG "
                            "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID WHERE IFG.IFG_ID = (") +
                        FiscalRuleSelection(c, params) + QLatin1Char(')');
    // With no match the subquery yields NULL, which no IFG_ID equals, so the result is empty
    // rather than a row of nulls.
    const DbResult r = connection.query(sql, params);
    if (r.isEmpty())
        return std::nullopt;
    FiscalRule rule;
    rule.id = r.value(0, 0).toInt();
    rule.cfopId = r.value(0, 1).toInt();
    rule.cfopCode = r.value(0, 2).toString().trimmed();
    // The column holds the finality as text, so it is trimmed and converted; a null or a text that
    // is no number becomes 0.
    rule.finality = r.value(0, 3).toString().trimmed().toInt();
    rule.cst = r.value(0, 4).toString().trimmed();
    rule.csosn = r.value(0, 5).toInt();
    rule.icmsRate = r.value(0, 6).isValid() ? r.value(0, 6).value<Money>() : Money();
    return rule;
}

int CloneFiscalFigure(DbConnection& connection, int source, int target, QString* error)
{
    try {
        DbTransaction tx = connection.begin();
        // Both counts are taken in the procedure's own transaction, so the second sees its rows
        // before the commit: 120 before and 135 after answer 15. An answer of 0 is a success with
        // nothing to copy, so a caller tests for a negative result to find a failure.
        const int before = usableRules(tx, target);
        tx.execute(QStringLiteral("EXECUTE PROCEDURE SP_FIGURECLONE(:SOURCE, :TARGET)"),
                   {{QStringLiteral("SOURCE"), source}, {QStringLiteral("TARGET"), target}});
        const int after = usableRules(tx, target);
        tx.commit();
        return after - before;
    } catch (const DbError& e) {
        // A DbError from the begin, a count, the procedure or the commit ends here. `error` is
        // written in this case alone; after a success it still holds what the caller had in it.
        WriteLog(QStringLiteral("ERRO AO EXECUTAR SP_FIGURECLONE( ") + e.message() + QStringLiteral(")"));
        if (error)
            *error = e.message();
        return -1;
    }
}
