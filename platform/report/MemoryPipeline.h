#pragma once
// An in-memory table for a report: named columns, rows of values appended by the
// caller (a routine that builds a print set, a test, a benchmark), an optional display
// format per column. Owns its rows; not a dataset, so nothing is applied anywhere.

#include "platform/report/ReportPipeline.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <vector>

class MemoryPipeline final : public ReportPipeline
{
public:
    explicit MemoryPipeline(const QStringList& columns);

    const QStringList& columns() const { return m_columns; }
    // One value per column, in column order; missing values are null.
    void appendRow(const QVariantList& values);
    void clear();
    void setDisplayFormat(const QString& column, const QString& format);

    int rowCount() const override { return int(m_rows.size()); }
    void moveTo(int row) override { m_row = row; }
    int currentRow() const override { return m_row; }
    int fieldIndex(const QString& name) const override;
    QVariant value(int field) const override;
    QString displayText(int field) const override;

private:
    QStringList m_columns;
    QHash<QString, int> m_byName; // upper-case name -> column
    QStringList m_formats;
    std::vector<QVariantList> m_rows;
    int m_row = 0;
};
