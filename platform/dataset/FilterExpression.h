#pragma once
// The expressions a dataset evaluates in memory: record filters ("COP_ID=1",
// "PRD_STATUS = 'A' AND (X > 2 OR Y IS NULL)", "NAME LIKE 'JO%'", "ID IN (1, 2)")
// and aggregates ("SUM(IOS_QUANTIDY * IOS_VALUEUNIT)", "COUNT(IDM_ID)",
// "SUM(A) - SUM(B)"). Field names are resolved to record positions once, when the
// text is parsed. Comparisons with null are unknown, and a filter keeps a record
// only when its condition is true, as in SQL. Parse throws DataSetError; evaluation
// never throws. Immutable after parsing.

#include "platform/dataset/FieldDef.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class FilterExpression final
{
public:
    // Position of a field in the record, or -1 when there is no such field.
    using Resolver = std::function<int(const QString& name)>;
    struct Node;

    static std::unique_ptr<FilterExpression> Parse(const QString& text, const Resolver& resolver,
                                                   bool allowAggregates, bool caseInsensitive = false);
    ~FilterExpression();

    const QString& text() const { return m_text; }
    bool hasAggregates() const { return m_hasAggregates; }

    // Record filters.
    bool Matches(const std::vector<QVariant>& record) const;
    QVariant Evaluate(const std::vector<QVariant>& record) const;
    // Aggregate expressions over a set of records.
    QVariant Aggregate(const std::vector<const std::vector<QVariant>*>& records) const;

private:
    FilterExpression() = default;
    QString m_text;
    std::unique_ptr<Node> m_root;
    bool m_hasAggregates = false;
    bool m_caseInsensitive = false;
};
