#pragma once
// One record of a change log as the provider sees it when applying: the kind of
// change, the table to write, the data fields with their flags, and the old and new
// values. A field "has a new value" when its new value differs from the old one
// (value or null-ness); unchanged fields of an update are left alone.
// Value type; the field list is shared by every change of one dataset.

#include "platform/dataset/FieldDef.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class ClientDataSet;

enum class UpdateKind {
    Insert,
    Modify,
    Delete,
};

struct RecordChange {
    UpdateKind kind = UpdateKind::Insert;
    QString table;
    std::shared_ptr<const std::vector<FieldDef>> fields; // data fields, in column order
    std::vector<QVariant> oldValues; // empty for Insert
    std::vector<QVariant> newValues; // empty for Delete
    ClientDataSet* dataSet = nullptr; // the dataset whose record this is (master or detail)
    int level = 0;                    // 0 for the master, 1 for its details, ...

    int fieldCount() const { return fields ? int(fields->size()) : 0; }
    const FieldDef& field(int i) const { return (*fields)[size_t(i)]; }
    int indexOf(const QString& name) const;

    QVariant oldValue(int i) const;
    QVariant newValue(int i) const;
    QVariant oldValue(const QString& name) const { return oldValue(indexOf(name)); }
    QVariant newValue(const QString& name) const { return newValue(indexOf(name)); }
    // The value the record has now: the new one, or the old one of a deletion.
    QVariant currentValue(int i) const { return kind == UpdateKind::Delete ? oldValue(i) : newValue(i); }

    // Insert: the field holds a value; Modify: new differs from old; Delete: false.
    bool hasNewValue(int i) const;
};

// Values the database itself gave a written record, by field index of its change:
// the defaults (and trigger results) of the columns an insert left empty.
using StoredValues = std::vector<std::pair<int, QVariant>>;

// Equality as the change log sees it: null equals only null; otherwise the values
// compare equal after the usual conversions.
bool SameValue(const QVariant& a, const QVariant& b);
