#include "core/params/SystemParameters.h"

#include "core/base/DayLog.h"
#include "core/params/ParameterSeeding.h"
#include "core/params/ParameterSession.h"
#include "core/params/SystemParameterCatalogue.h"
#include "core/sql/SqlRoutines.h"
#include "platform/db/DbConnection.h"

#include <exception>

namespace {

// The back office's side: statements through the shared SQL routines, queries
// logged as the named queries log them.
class ConnectionSession final : public ParameterSession
{
public:
    explicit ConnectionSession(DbConnection& connection) : m_db(connection) {}

    bool run(const QString& sql, const QVariantMap& params) override { return OpenQuery(m_db, sql, params); }

    QList<QVariantList> rows(const QString& sql, const QVariantMap& params, bool* ok) override
    {
        QList<QVariantList> out;
        try {
            const DbResult r = m_db.query(sql, params);
            out.reserve(r.rowCount());
            for (int i = 0; i < r.rowCount(); ++i) {
                const auto row = r.row(i);
                out.append(QVariantList(row.begin(), row.end()));
            }
            *ok = true;
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao executar query %1 - %2").arg(sql, e.message()));
            *ok = false;
        }
        return out;
    }

private:
    DbConnection& m_db;
};

} // namespace

void SeedSystemParameters(DbConnection& connection)
{
    ConnectionSession session(connection);
    SeedSystemParameterRows(session, kSystemParameterCount);
}

QString GetSystemParameter(DbConnection& connection, const QString& code, const QString& companyId)
{
    QString sql = QStringLiteral(
        "SELECT SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE SP_TYPE IN (UPPER('BackOffice'), UPPER('Zafiranta')) "
        "AND SP_STATUS = 'A' AND SP_CODE = UPPER(CAST(:CODE AS VARCHAR(20)))");
    QVariantMap params{{QStringLiteral("CODE"), code}};
    const QString company = companyId.trimmed();
    if (!company.isEmpty()) {
        sql += QStringLiteral(" AND COP_ID = :COP");
        params.insert(QStringLiteral("COP"), company);
    }
    // Without a company any company's row will do; the lowest id makes it the same
    // one every time.
    sql += QStringLiteral(" ORDER BY COP_ID");
    try {
        // Read on every sale and document: the two statement forms stay prepared.
        const DbResult r = connection.prepareOnce(sql).query(params);
        return r.isEmpty() ? QString() : r.value(0, 0).toString();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao executar query %1 - %2").arg(sql, e.message()));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro - %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return QString();
}
