/*
 * Opens a statement as a dataset in the constructor and hands out columns of its first row,
 * turning failures into a day-log line and the caller's fallback. A throw while opening leaves
 * m_cds null, which hasRow() tests before it touches the dataset. Both typed readers go through
 * read() and differ only in the field conversion they pass in.
 */
#include "core/lookups/LookupQuery.h"

#include "core/base/DayLog.h"
#include "core/query/NamedQuery.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"

#include <exception>

namespace {

void logFailure(const QString& sql, const QString& message)
{
    WriteLog(QStringLiteral("Erro ao executar query ") + sql + QStringLiteral(" - ") + message);
}

} // namespace

LookupQuery::LookupQuery(DbConnection& connection, const QString& name, const QString& sql, const QVariantMap& params)
    : m_name(name), m_sql(sql)
{
    try {
        m_cds = OpenNamedQuery(&m_owner, connection, name, sql, params);
    } catch (const DataSetError& e) {
        logFailure(sql, e.message());
    } catch (const std::exception& e) {
        logFailure(sql, QString::fromUtf8(e.what()));
    }
}

LookupQuery::~LookupQuery()
{
    FreeNamedQuery(&m_owner, m_name);
}

bool LookupQuery::hasRow() const
{
    return ok() && !m_cds->IsEmpty();
}

template <typename T, typename Read>
T LookupQuery::read(int column, T fallback, Read r)
{
    if (!hasRow())
        return fallback;
    try {
        m_cds->First();
        const DataField* f = m_cds->Fields(column);
        return f->isNull() ? fallback : r(*f);
    } catch (const DataSetError& e) {
        logFailure(m_sql, e.message());
    } catch (const std::exception& e) {
        logFailure(m_sql, QString::fromUtf8(e.what()));
    }
    // Reached only after a caught exception. From here ok() and hasRow() answer false, so later
    // reads return their fallback without touching the dataset.
    m_failed = true;
    return fallback;
}

int LookupQuery::integer(int column, int fallback)
{
    return read(column, fallback, [](const DataField& f) { return f.asInteger(); });
}

Money LookupQuery::money(int column, Money fallback)
{
    return read(column, fallback, [](const DataField& f) { return f.asMoney(); });
}
