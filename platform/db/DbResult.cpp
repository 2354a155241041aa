/*
 * Stores a result as one flat list of values with its columns beside it, and finds columns by
 * name.
 */
#include "platform/db/DbResult.h"

#include "platform/db/DbError.h"

DbResult::DbResult(QList<DbColumn> columns, QList<QVariant> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
    // The values must fill whole rows: with 3 columns, 12 values make 4 rows, while 13 trip the
    // assertion.
    Q_ASSERT(m_columns.isEmpty() ? m_values.isEmpty() : m_values.size() % m_columns.size() == 0);
}

int DbResult::columnIndex(QStringView name) const
{
    // Callers mostly write the names as the server returns them.
    for (int i = 0; i < m_columns.size(); ++i)
        if (QStringView(m_columns[i].name) == name)
            return i;
    // Runs only after no exact match was found, so an exact name wins over an earlier one that
    // differs in case.
    for (int i = 0; i < m_columns.size(); ++i)
        if (QStringView(m_columns[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QVariant& DbResult::value(int row, QStringView name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw DbError::usage(QStringLiteral("The result has no column %1").arg(name));
    return value(row, c);
}
