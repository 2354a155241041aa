/*
 * Puts records in the order of a list of sort keys, the first key that differs deciding and the
 * later ones only breaking ties. SortRecords orders a whole view by sorting row positions against
 * precomputed collation keys and then rearranging the pointers, while SortsBefore compares two
 * records directly. Both need each key's field to be a valid position in every record, since
 * neither checks it.
 */
#include "platform/dataset/RecordOrder.h"

#include "platform/dataset/DataStore.h"
#include "platform/dataset/ValueOps.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <numeric>

bool SortsBefore(const std::vector<QVariant>& a, const std::vector<QVariant>& b, const std::vector<SortKey>& keys)
{
    for (const SortKey& k : keys) {
        const int c = ValueOps::SortCompare(a[size_t(k.field)], b[size_t(k.field)], k.caseInsensitive);
        if (c != 0)
            return k.descending ? c > 0 : c < 0;
    }
    // Records equal on every key go before neither one another, as a strict ordering requires.
    return false;
}

void SortRecords(std::vector<DataRecord*>& rows, const std::vector<SortKey>& keys)
{
    if (keys.empty() || rows.size() < 2)
        return;
    // Texts are decorated with their collation keys once; comparing keys is cheap, where
    // collating every pair of a large view is not.
    const size_t n = rows.size();
    std::vector<std::vector<QCollatorSortKey>> textKeys(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        const size_t field = size_t(keys[k].field);
        const bool anyText = std::any_of(rows.begin(), rows.end(), [field](const DataRecord* r) {
            return ValueOps::KindOf(r->values[field]) == ValueOps::Kind::Text;
        });
        if (!anyText)
            continue;
        QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
        collator.setCaseSensitivity(keys[k].caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        textKeys[k].reserve(n);
        // Rows without text get a key too, so that textKeys[k] can be indexed by row position.
        for (const DataRecord* r : rows)
            textKeys[k].push_back(collator.sortKey(ValueOps::RightTrimmed(r->values[field].toString())));
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const QVariant& va = rows[a]->values[size_t(keys[k].field)];
            const QVariant& vb = rows[b]->values[size_t(keys[k].field)];
            int c;
            if (!textKeys[k].empty() && ValueOps::KindOf(va) == ValueOps::Kind::Text
                && ValueOps::KindOf(vb) == ValueOps::Kind::Text) {
                c = textKeys[k][a].compare(textKeys[k][b]);
                // The collation may call different texts equal; keep the order total.
                if (c == 0 && !keys[k].caseInsensitive)
                    c = ValueOps::RightTrimmed(va.toString()).compare(ValueOps::RightTrimmed(vb.toString()));
            } else {
                // Also taken when only one side is text, for instance against a null.
                c = ValueOps::SortCompare(va, vb, keys[k].caseInsensitive);
            }
            if (c != 0)
                return keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
    // order lists old positions in their new sequence: rows C, A, B give 1, 2, 0 and so A, B, C.
    std::vector<DataRecord*> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[order[i]];
    rows.swap(sorted);
}
