/*
 * Looks for a second row that carries the same values as the current one: the wanted texts are
 * collected once from the current row's fields, then the visible rows are compared with them by
 * column index until one matches.
 */
#include "registrations/DetailRows.h"

#include "platform/dataset/ClientDataSet.h"

#include <vector>

namespace {

// A null stays apart from every text, the empty one included.
QString comparable(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QStringLiteral("\x01null");
}

} // namespace

bool OtherRowMatches(const ClientDataSet& detail, const QStringList& fields,
                     const std::function<bool(const DetailRowValue& at)>& counts)
{
    if (!detail.Active())
        return false;
    const int current = detail.ActiveRow();
    std::vector<int> indexes;
    QStringList wanted;
    for (const QString& name : fields) {
        const DataField* f = detail.FieldByName(name);
        indexes.push_back(f->index());
        wanted << comparable(f->isNull() ? QVariant() : f->value());
    }
    // An empty `fields` leaves `same` true, so the first other row that `counts` accepts is then a
    // match.
    for (int row = 0; row < detail.VisibleRowCount(); ++row) {
        if (row == current)
            continue;
        bool same = true;
        for (size_t i = 0; i < indexes.size() && same; ++i)
            same = comparable(detail.ValueAt(row, indexes[i])) == wanted[int(i)];
        if (!same)
            continue;
        // Here a null reads as an empty text, unlike in the comparison above, so `counts` cannot
        // tell the two apart.
        if (!counts || counts([&](const QString& field) {
                const QVariant v = detail.ValueAt(row, detail.FieldByName(field)->index());
                return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
            }))
            return true;
    }
    return false;
}
