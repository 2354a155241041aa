#pragma once
// A whole result held in memory: the column descriptions and every row's values,
// row after row in one flat list (NULL = invalid QVariant). Value type, implicitly
// shared like the Qt containers it holds; built by the layer, read by anyone.
// Reading past the rows or columns is a programming error (asserted); looking a
// column up by a name the result lacks throws DbError.

#include "platform/db/DbColumn.h"

#include <QList>
#include <QStringView>
#include <QVariant>

#include <span>

class DbResult final
{
public:
    DbResult() = default;
    // `values` holds rowCount x columns.size() values, row-major.
    DbResult(QList<DbColumn> columns, QList<QVariant> values);

    const QList<DbColumn>& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_columns.isEmpty() ? 0 : int(m_values.size() / m_columns.size()); }
    bool isEmpty() const { return rowCount() == 0; }

    // The column whose alias is `name`, compared ignoring case; -1 when there is none.
    int columnIndex(QStringView name) const;
    int columnIndex(const char* name) const { return columnIndex(QString::fromLatin1(name)); }

    const QVariant& value(int row, int column) const
    {
        Q_ASSERT(row >= 0 && row < rowCount() && column >= 0 && column < columnCount());
        return m_values[qsizetype(row) * m_columns.size() + column];
    }
    // Throws DbError when the result has no column of that name.
    const QVariant& value(int row, QStringView name) const;
    const QVariant& value(int row, const char* name) const { return value(row, QString::fromLatin1(name)); }
    bool isNull(int row, int column) const { return !value(row, column).isValid(); }

    std::span<const QVariant> row(int row) const
    {
        Q_ASSERT(row >= 0 && row < rowCount());
        return {m_values.constData() + qsizetype(row) * m_columns.size(), size_t(m_columns.size())};
    }
    // Every value, row-major.
    const QList<QVariant>& values() const { return m_values; }

private:
    QList<DbColumn> m_columns;
    QList<QVariant> m_values;
};
