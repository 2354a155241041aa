#pragma once
// What a report's rules see while it is laid out: the current row of the report's
// pipeline and of the pipelines it reads, its totals so far, the page and the device.
// Handed to text and visibility rules by reference, valid only during the call.

#include "platform/report/ReportDevice.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class ReportContext
{
public:
    virtual ~ReportContext() = default;

    // A field of the pipeline the current report (or sub-report) walks.
    virtual QVariant value(const QString& field) const = 0;
    // A field of a named pipeline at its current row (the company beside an order).
    virtual QVariant value(const QString& pipeline, const QString& field) const = 0;
    // The field's own display text (its handler or format), as a plain field prints.
    virtual QString text(const QString& field) const = 0;
    // A declared total of this report or of a report around it, as accumulated so far.
    virtual QVariant total(const QString& name) const = 0;
    virtual int pageNo() const = 0;
    // 0 while the pages are still being counted.
    virtual int pageCount() const = 0;
    // 1-based position of the current row in its pipeline; 0 outside the rows.
    virtual int rowNo() const = 0;
    virtual ReportDevice device() const = 0;
    virtual QDateTime printDateTime() const = 0;
};
