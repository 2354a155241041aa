#pragma once
// A declared total of a report: the sum of a field (or of a rule's value) or a count
// of rows, started again for every page, every instance of a group or only once for
// the whole report. Amounts add up exactly as Money; a floating field makes the
// total floating. Plain value types.

#include "platform/base/Money.h"

#include <QString>
#include <QVariant>

#include <functional>

class ReportContext;

struct TotalReset {
    enum class Scope { Report, Page, Group };
    Scope scope = Scope::Report;
    QString group; // group name, for Scope::Group

    static TotalReset report() { return {}; }
    static TotalReset page() { return {Scope::Page, QString()}; }
    static TotalReset perGroup(const QString& name) { return {Scope::Group, name}; }
};

struct ReportTotalDef {
    enum class Kind { Sum, Count };
    using ValueRule = std::function<QVariant(const ReportContext&)>;

    QString name;
    Kind kind = Kind::Sum;
    QString field;   // summed field of the report's pipeline
    ValueRule rule;  // or a computed value (a Count counts rows whose value is true)
    TotalReset reset;
};

// Running value of one total.
class TotalAccumulator final
{
public:
    void reset();
    // Adds one row's value: Money and integers exactly, doubles as doubles, texts that
    // read as numbers ("10", "1,5") exactly; nulls and other texts add nothing.
    void add(const QVariant& value);
    void count() { ++m_count; }
    // Money (zero when nothing was added), double when a double came in, or the count.
    QVariant sum() const;
    qlonglong counted() const { return m_count; }

private:
    Money m_money;
    double m_double = 0;
    bool m_hasDouble = false;
    qlonglong m_count = 0;
};
