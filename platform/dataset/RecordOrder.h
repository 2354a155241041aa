#pragma once
// The order of a sorted view (internal to the layer): the fields of an index with
// their direction and case rule, the sort of a whole view and the comparison that
// keeps a posted record in its place. Texts sort by the Brazilian collation with
// trailing blanks ignored, nulls first. Pure functions; UI thread only (the collator
// is shared); nothing throws.

#include <QVariant>

#include <vector>

struct DataRecord;

struct SortKey {
    int field;
    bool descending;
    bool caseInsensitive;
};

// Stable sort of `rows` by `keys`.
void SortRecords(std::vector<DataRecord*>& rows, const std::vector<SortKey>& keys);
// Whether a record of values `a` goes before one of values `b`.
bool SortsBefore(const std::vector<QVariant>& a, const std::vector<QVariant>& b, const std::vector<SortKey>& keys);
