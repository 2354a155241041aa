#pragma once
// The rows a report reads: a cursor over a dataset that the engine moves row by row
// (the main pipeline and sub-reports) or only reads at its current row (the company
// row beside an order). Fields are found by name once and read by index. A pipeline
// does not own its data; it lives as long as the report that names it. UI thread.

#include <QString>
#include <QVariant>

class ReportPipeline
{
public:
    virtual ~ReportPipeline() = default;

    virtual int rowCount() const = 0;
    // 0-based; the engine moves only within rowCount().
    virtual void moveTo(int row) = 0;
    virtual int currentRow() const = 0;

    // -1 when the pipeline has no such field.
    virtual int fieldIndex(const QString& name) const = 0;
    virtual QVariant value(int field) const = 0;
    // The text the field shows by itself (its display handler or format); used when
    // the report element sets no format or mask of its own.
    virtual QString displayText(int field) const = 0;
};
