/*
 * Answers a company's active parameters from memory, reading them all in one query the first time
 * that company is asked for.
 */
#include "core/params/CompanyParameters.h"

#include "core/base/DayLog.h"
#include "core/sql/LookupStatements.h"
#include "platform/db/DbError.h"

QString CompanyParameters::value(const QString& code, int companyId)
{
    // Code " abc " of company 3 is kept as "ABC|3"; the bare "|3" marks the company as loaded.
    const QString suffix = QLatin1Char('|') + QString::number(companyId);
    if (!m_values.contains(suffix)) {
        QString sql = QStringLiteral("SELECT SP_CODE, SP_VALUE FROM SYSTEMPARAMETERSXCOMP "
                                     "WHERE SP_TYPE IN ('BACKOFFICE', 'ZAFIRANTA') AND SP_STATUS = 'A'");
        QVariantMap params;
        if (companyId > 0) {
            sql += QStringLiteral(" AND COP_ID = :COP");
            params.insert(QStringLiteral("COP"), companyId);
        }
        // Later rows win: the lowest company's row of a code is read last.
        sql += QStringLiteral(" ORDER BY COP_ID DESC");
        try {
            const DbResult rows = m_lookups.query(sql, params);
            for (int i = 0; i < rows.rowCount(); ++i)
                m_values.insert(rows.value(i, 0).toString().trimmed().toUpper() + suffix, rows.value(i, 1).toString());
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao executar query SYSTEMPARAMETERSXCOMP - ") + e.message());
            return QString();
        }
        // Set only after the query succeeded, so a failed read is tried again at the next call,
        // while a company without rows is not queried twice.
        m_values.insert(suffix, QString());
    }
    return m_values.value(code.trimmed().toUpper() + suffix);
}
