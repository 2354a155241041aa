/*
 * Answers by position or name what a record held before and after a change, and decides through
 * SameValue whether a field counts as written. A missing name gives -1, which the value readers
 * turn into a null instead of an out-of-range access.
 */
#include "platform/dataset/RecordChange.h"

#include "platform/dataset/ValueOps.h"

int RecordChange::indexOf(const QString& name) const
{
    if (!fields)
        return -1;
    for (size_t i = 0; i < fields->size(); ++i) {
        if ((*fields)[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QVariant RecordChange::oldValue(int i) const
{
    return i >= 0 && size_t(i) < oldValues.size() ? oldValues[size_t(i)] : QVariant();
}

QVariant RecordChange::newValue(int i) const
{
    return i >= 0 && size_t(i) < newValues.size() ? newValues[size_t(i)] : QVariant();
}

bool RecordChange::hasNewValue(int i) const
{
    // Read in place: the apply asks this of every field of every record.
    static const QVariant null;
    const auto at = [i](const std::vector<QVariant>& v) -> const QVariant& {
        return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : null;
    };
    switch (kind) {
    case UpdateKind::Insert:
        // An insert has no old values to compare with, so being non-null is enough.
        return ValueOps::KindOf(at(newValues)) != ValueOps::Kind::Null;
    case UpdateKind::Modify:
        // A position outside both lists reads as null on both sides and so counts as unchanged.
        return !SameValue(at(oldValues), at(newValues));
    case UpdateKind::Delete:
        return false;
    }
    return false;
}

bool SameValue(const QVariant& a, const QVariant& b)
{
    const bool na = ValueOps::KindOf(a) == ValueOps::Kind::Null;
    const bool nb = ValueOps::KindOf(b) == ValueOps::Kind::Null;
    if (na || nb)
        return na == nb;
    if (ValueOps::KindOf(a) == ValueOps::Kind::Text && ValueOps::KindOf(b) == ValueOps::Kind::Text)
        return a.toString() == b.toString(); // trailing blanks count for a change
    return ValueOps::Equal(a, b, false);
}
