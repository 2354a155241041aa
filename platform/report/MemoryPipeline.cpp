/*
 * Keeps rows in memory and reads cells from the one moveTo selected, by column index from
 * fieldIndex.
 */
#include "platform/report/MemoryPipeline.h"

#include "platform/dataset/DisplayFormat.h"

MemoryPipeline::MemoryPipeline(const QStringList& columns)
    : m_columns(columns)
{
    // Names that differ only in case share one key, and the later column takes it.
    for (int i = 0; i < columns.size(); ++i)
        m_byName.insert(columns[i].toUpper(), i);
    m_formats.resize(columns.size());
}

void MemoryPipeline::appendRow(const QVariantList& values)
{
    // With three columns, a row of one value gains two nulls; a longer row is kept whole.
    QVariantList row = values;
    while (row.size() < m_columns.size())
        row.append(QVariant());
    m_rows.push_back(std::move(row));
}

void MemoryPipeline::clear()
{
    m_rows.clear();
    m_row = 0;
}

void MemoryPipeline::setDisplayFormat(const QString& column, const QString& format)
{
    const int i = fieldIndex(column);
    if (i >= 0)
        m_formats[i] = format;
}

int MemoryPipeline::fieldIndex(const QString& name) const
{
    return m_byName.value(name.toUpper(), -1);
}

QVariant MemoryPipeline::value(int field) const
{
    // moveTo accepts any number, so a row outside the table is caught here and reads as null.
    if (m_row < 0 || size_t(m_row) >= m_rows.size())
        return QVariant();
    return m_rows[size_t(m_row)].value(field);
}

QString MemoryPipeline::displayText(int field) const
{
    return DisplayFormat::FormatValue(m_formats.value(field), value(field));
}
