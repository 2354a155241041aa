#pragma once
// What the parts of ClientDataSet share (internal to the layer): the private record
// types the header only declares, and the name rules of fields and field lists.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataStore.h"
#include "platform/dataset/FilterExpression.h"
#include "platform/dataset/RecordOrder.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct ClientDataSet::AggregateDecl {
    QString expression;
    DataField* field = nullptr;
    std::unique_ptr<FilterExpression> parsed;
    QVariant value;
    bool dirty = true;
};

// A change sent to the provider, and the record it came from.
struct ClientDataSet::AppliedRecord {
    ClientDataSet* dataSet;
    DataStore* store;
    DataRecord* record; // nullptr once the record is dealt with (reverted, removed)
};

namespace DataSetNames {

// The key fields are found by: trimmed and upper-cased.
inline QString FieldKey(const QString& name)
{
    return name.trimmed().toUpper();
}

// "A; B" -> {"A", "B"}.
inline QStringList SplitFieldList(const QString& fields)
{
    QStringList out;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = f.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

} // namespace DataSetNames
