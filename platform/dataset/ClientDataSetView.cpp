// The visible rows: filters, indexes, locate, bookmarks and cloned cursors.
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ClientDataSetPrivate.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/ValueOps.h"

#include <algorithm>

using DataSetNames::SplitFieldList;

// Keeps m_view, the ordered list of pointers to the visible records in the store. A change of
// filter or index goes through refreshView, which posts any open edit, then has rebuildView filter
// and sort the store's records and find the current row again. A single post takes a shorter way:
// rowAfterPost works out the target row and placeInView moves that one pointer. Both ways use
// passesFilter and sortKeys, and must keep giving the same visibility and order.
void ClientDataSet::SetFilter(const QString& filter)
{
    m_filterText = filter;
    if (Active() && m_filtered) {
        checkBrowse();
        rebuildFilter();
        // A new filter starts at the first row, whereas a change of index stays on the current
        // record.
        refreshView(true);
    }
}

void ClientDataSet::SetFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (Active()) {
        checkBrowse();
        try {
            rebuildFilter();
        } catch (...) {
            // A filter text that fails to parse switches filtering off again, and the view has not
            // been rebuilt yet, so it still shows the unfiltered rows.
            m_filtered = false;
            m_filter.reset();
            throw;
        }
        refreshView(true);
    }
}

void ClientDataSet::SetFilterOptions(FilterOptions options)
{
    m_filterOptions = options;
    if (Active() && m_filtered) {
        checkBrowse();
        // The case option is read when the text is parsed, so a change of options needs a new
        // parse.
        rebuildFilter();
        refreshView(true);
    }
}

// Scans the visible rows from the top and stops at the first where every key matches, so a record
// hidden by the filter is not found. Without a match it returns false and does not move the cursor
// beyond what checkBrowse did.
bool ClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options)
{
    checkActive();
    checkBrowse();
    const QStringList names = SplitFieldList(keyFields);
    QVariantList values;
    // One field takes keyValues as the value itself. Several take it as a list, so "A;B" needs
    // exactly two values.
    if (names.size() == 1)
        values << keyValues;
    else
        values = keyValues.toList();
    if (names.isEmpty() || values.size() != names.size())
        throw DataSetError(QStringLiteral("Locate: %1 campo(s) e %2 valor(es)").arg(names.size()).arg(values.size()));
    std::vector<const DataField*> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n));
    const bool ci = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t row = 0; row < m_view.size(); ++row) {
        const DataRecord* r = m_view[row];
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k) {
            // An aggregate field is read as null here, so it matches only a null key.
            const QVariant& v = fields[k]->kind() == FieldKind::Aggregate ? QVariant() : r->values[size_t(fields[k]->index())];
            const QVariant& want = values[qsizetype(k)];
            const bool vNull = ValueOps::KindOf(v) == ValueOps::Kind::Null;
            // Null matches null and nothing else: a null key finds rows without a value, and such
            // rows match no other key.
            if (ValueOps::KindOf(want) == ValueOps::Kind::Null) {
                all = vNull;
                continue;
            }
            if (vNull) {
                all = false;
                continue;
            }
            // A partial key works on text only: "Sil" finds "Silva", while a number must be equal
            // as a whole.
            if (partial && ValueOps::KindOf(v) == ValueOps::Kind::Text)
                all = ValueOps::RightTrimmed(v.toString()).startsWith(want.toString(), cs);
            else
                all = ValueOps::Equal(v, want, ci);
        }
        if (all) {
            // Cleared even when the match is already the current row and setCurrent is skipped.
            m_bof = m_eof = false;
            if (int(row) != m_currentRow)
                setCurrent(int(row));
            return true;
        }
    }
    return false;
}

// A field list and a named index exclude each other, so setting one clears the other. While the
// data set is closed the names are stored unchecked.
void ClientDataSet::SetIndexFieldNames(const QString& fields)
{
    const QString oldFields = m_indexFieldNames;
    const QString oldName = m_indexName;
    m_indexFieldNames = fields;
    m_indexName.clear();
    if (!Active())
        return;
    try {
        // Called just for its exception: an unknown field shows up here, while the old settings
        // can still be put back and the view is untouched.
        sortKeys();
    } catch (...) {
        m_indexFieldNames = oldFields;
        m_indexName = oldName;
        throw;
    }
    refreshView(false);
}

// An existing name, compared without case, is redefined in place, and the rows are sorted again at
// once if it is the index in use. The field names are not checked here but when sortKeys resolves
// them.
void ClientDataSet::AddIndex(const QString& name, const QString& fields, IndexOptions options, const QString& descFields)
{
    for (IndexDef& ix : m_indexes) {
        if (ix.name.compare(name, Qt::CaseInsensitive) == 0) {
            ix = {name, fields, options, descFields};
            if (m_indexName.compare(name, Qt::CaseInsensitive) == 0)
                refreshView(false);
            return;
        }
    }
    m_indexes.append({name, fields, options, descFields});
}

void ClientDataSet::DeleteIndex(const QString& name)
{
    for (qsizetype i = 0; i < m_indexes.size(); ++i) {
        if (m_indexes[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_indexes.removeAt(i);
            if (m_indexName.compare(name, Qt::CaseInsensitive) == 0) {
                // SetIndexName has cleared the field list, so without the name no sort keys are
                // left and the rows return to store order.
                m_indexName.clear();
                refreshView(false);
            }
            return;
        }
    }
    throw DataSetError(QStringLiteral("Índice '%1' não encontrado").arg(name));
}

void ClientDataSet::SetIndexName(const QString& name)
{
    // An empty name is accepted and selects no index.
    if (!name.isEmpty()) {
        const bool found = std::any_of(m_indexes.cbegin(), m_indexes.cend(), [&name](const IndexDef& ix) {
            return ix.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!found)
            throw DataSetError(QStringLiteral("Índice '%1' não encontrado").arg(name));
    }
    m_indexName = name;
    m_indexFieldNames.clear();
    refreshView(false);
}

QStringList ClientDataSet::IndexNames() const
{
    QStringList out;
    for (const IndexDef& ix : m_indexes)
        out << ix.name;
    return out;
}

// ---------------------------------------------------------------- bookmarks, clones

ClientDataSet::Bookmark ClientDataSet::GetBookmark() const
{
    // A bookmark is the record's id, so it still fits after a new sort. 0 stands for no record,
    // which includes one being inserted, as it is not in the view yet.
    if (m_state == DataSetState::Insert)
        return 0;
    return m_currentRow >= 0 && m_currentRow < int(m_view.size()) ? m_view[size_t(m_currentRow)]->id : 0;
}

// Judged by the visible rows: the bookmark of a record the filter hides is invalid until the
// record shows again.
bool ClientDataSet::BookmarkValid(Bookmark bookmark) const
{
    return bookmark != 0
           && std::any_of(m_view.begin(), m_view.end(), [bookmark](const DataRecord* r) { return r->id == bookmark; });
}

void ClientDataSet::GotoBookmark(Bookmark bookmark)
{
    checkActive();
    // Posting can move or hide rows, so it comes before the search.
    checkBrowse();
    for (size_t i = 0; i < m_view.size(); ++i) {
        if (m_view[i]->id == bookmark) {
            m_bof = m_eof = false;
            if (int(i) != m_currentRow)
                setCurrent(int(i));
            return;
        }
    }
    throw DataSetError(QStringLiteral("Registro não encontrado"));
}

// Makes this data set a second cursor on the source's store, with its own position and with no
// filter or index taken over.
void ClientDataSet::CloneCursor(ClientDataSet* source)
{
    if (!source || source == this)
        throw DataSetError(QStringLiteral("Origem inválida para a cópia do cursor"));
    source->checkActive();
    if (!m_details.isEmpty())
        throw DataSetError(QStringLiteral("Um conjunto de dados com detalhes não pode ser cópia de outro"));
    // The checks above come first, so a refused source leaves this data set open as it was.
    Close();
    m_layout = source->m_layout;
    m_calculatedDecls = source->m_calculatedDecls;
    SetOnCalcFields(source->m_onCalcFields, source->m_calcInputNames);
    m_provider = source->m_provider;
    m_updateTable = source->UpdateTable();
    m_filterText.clear();
    m_filtered = false;
    m_filter.reset();
    m_indexFieldNames.clear();
    m_indexName.clear();
    bindFields();
    for (DataField* f : m_fields) {
        if (const DataField* sf = source->FindField(f->name())) {
            // Kept across copySettings, because the index picks the field's slot in each record's
            // values and must stay as bindFields left it.
            const int idx = f->index();
            f->copySettings(*sf);
            f->m_index = idx;
        }
    }
    attach(source->m_store, source->m_owner);
    m_cloneOf = source->changeLogOwner();
    m_state = DataSetState::Browse;
    rebuildView(0, 0);
    emit rowsRebuilt();
    emit stateChanged(m_state);
    First();
    announce();
}

// ---------------------------------------------------------------- the rows

bool ClientDataSet::passesFilter(const std::vector<QVariant>& values) const
{
    // With filtering on but a blank filter text there is no m_filter, and each record passes.
    return !m_filtered || !m_filter || m_filter->Matches(values);
}

void ClientDataSet::rebuildFilter()
{
    m_filter.reset();
    if (!m_filtered || m_filterText.trimmed().isEmpty() || !m_layout)
        return;
    m_filter = FilterExpression::Parse(
        m_filterText,
        [this](const QString& n) {
            const DataField* f = FindField(n);
            // An unknown name and an aggregate both give -1 in place of a value index.
            return f && f->kind() != FieldKind::Aggregate ? f->index() : -1;
        },
        false, m_filterOptions.testFlag(FilterOption::CaseInsensitive));
}

// A set index name wins over the field list. No keys means natural order; an unknown or aggregate
// field throws, also when called from rowAfterPost during a post.
std::vector<SortKey> ClientDataSet::sortKeys() const
{
    QStringList names;
    IndexOptions options;
    QStringList desc;
    if (!m_indexName.isEmpty()) {
        for (const IndexDef& ix : m_indexes) {
            if (ix.name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
                names = SplitFieldList(ix.fields);
                options = ix.options;
                desc = SplitFieldList(ix.descFields);
                break;
            }
        }
    } else {
        names = SplitFieldList(m_indexFieldNames);
    }
    std::vector<SortKey> keys;
    for (const QString& n : names) {
        const DataField* f = FindField(n);
        if (!f || f->kind() == FieldKind::Aggregate)
            throw DataSetError(QStringLiteral("Campo '%1' não encontrado").arg(n));
        // A list of descending fields, when given, decides alone: with fields "A;B" and descFields
        // "B", A ascends and B descends even if the Descending option is set. Without the list the
        // option applies to each field.
        const bool descending = desc.isEmpty() ? options.testFlag(IndexOption::Descending) : desc.contains(n, Qt::CaseInsensitive);
        keys.push_back({f->index(), descending, options.testFlag(IndexOption::CaseInsensitive)});
    }
    return keys;
}

// Looks for the record with keepId after sorting and makes it current again; 0 means there is none
// to keep. With rows in the view, m_bof and m_eof are left to the caller.
void ClientDataSet::rebuildView(quint64 keepId, int fallbackRow)
{
    m_view.clear();
    if (m_store) {
        m_view.reserve(m_store->records.size());
        for (auto& r : m_store->records) {
            if (r->status != UpdateStatus::Deleted && passesFilter(r->values))
                m_view.push_back(r.get());
        }
    }
    if (m_layout)
        SortRecords(m_view, sortKeys());
    markAggregatesDirty();
    int row = -1;
    if (keepId != 0) {
        const auto it = std::find_if(m_view.begin(), m_view.end(), [keepId](const DataRecord* r) { return r->id == keepId; });
        if (it != m_view.end())
            row = int(it - m_view.begin());
    }
    // The record is gone or hidden, so the nearest valid row is taken: fallback row 7 in a view of
    // five rows gives row 4.
    if (row < 0 && !m_view.empty())
        row = std::clamp(fallbackRow, 0, int(m_view.size()) - 1);
    m_currentRow = row;
    m_currentId = row >= 0 ? m_view[size_t(row)]->id : 0;
    if (m_view.empty())
        m_eof = m_bof = true;
    if (m_state == DataSetState::Insert) {
        // An open insert is not part of the view, so its row is found again from the record it
        // goes before, or set past the end when that one is not visible.
        const int at = m_insertBefore ? rowOf(m_insertBefore) : -1;
        m_insertRow = at >= 0 ? at : int(m_view.size());
    }
}

// Rebuilds after a change of filter, index or data, and tells the widgets.
void ClientDataSet::refreshView(bool toFirst)
{
    if (!Active())
        return;
    // Must run before m_currentId and m_currentRow are read, since a post can change both.
    checkBrowse();
    rebuildView(toFirst ? 0 : m_currentId, toFirst ? 0 : m_currentRow);
    if (toFirst) {
        m_currentRow = m_view.empty() ? -1 : 0;
        m_currentId = m_currentRow >= 0 ? m_view[0]->id : 0;
        m_bof = true;
        m_eof = m_view.empty();
    }
    emit rowsRebuilt();
    announce();
}

int ClientDataSet::rowOf(const DataRecord* record) const
{
    const auto it = std::find(m_view.begin(), m_view.end(), record);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

// Where a record posted with `values` goes without rebuilding the view (records are
// posted one by one, often thousands in a row): its row afterwards, -1 when the
// filter hides it. `oldRow` is its row when it was visible (an edit), -1 for a new
// record, which goes before `before` in the natural order.
int ClientDataSet::rowAfterPost(const std::vector<QVariant>& values, int oldRow, DataRecord* before) const
{
    if (!passesFilter(values))
        return -1;
    const std::vector<SortKey> keys = sortKeys();
    // Without sort keys an edit never moves a record, and a new one takes the row of the record it
    // goes before, or the end if there is none in the view.
    if (keys.empty()) {
        if (oldRow >= 0)
            return oldRow;
        const int row = before ? rowOf(before) : -1;
        return row >= 0 ? row : int(m_view.size());
    }
    if (oldRow >= 0) {
        // An edit that leaves the record between its neighbours keeps its row.
        const size_t r = size_t(oldRow);
        // Equal keys count as in order, so an edit does not shift a record among its equals.
        const bool afterPrevious = r == 0 || !SortsBefore(values, m_view[r - 1]->values, keys);
        const bool beforeNext = r + 1 >= m_view.size() || !SortsBefore(m_view[r + 1]->values, values, keys);
        if (afterPrevious && beforeNext)
            return oldRow;
    }
    // The view still holds the record's old values at oldRow, in their sorted place:
    // past it, the place counts one row less once the record leaves it.
    const auto at = std::upper_bound(m_view.begin(), m_view.end(), values, [&keys](const std::vector<QVariant>& v, const DataRecord* r) {
        // The search passes rows with equal keys, so the record lands after them.
        return SortsBefore(v, r->values, keys);
    });
    const int row = int(at - m_view.begin());
    // With keys 10, 20, 30, 40 and row 0 changed to 35, the search gives row 3. Once the record
    // has left row 0 that place is row 2, between 30 and 40.
    return oldRow >= 0 && row > oldRow ? row - 1 : row;
}

// Moves a posted record from `oldRow` (-1: it was not in the view) to `newRow` (-1:
// hidden), as rowAfterPost decided; the posted record becomes the current one while
// it is visible.
void ClientDataSet::placeInView(DataRecord* record, int oldRow, int newRow)
{
    markAggregatesDirty();
    if (newRow < 0) {
        if (oldRow >= 0) {
            m_view.erase(m_view.begin() + oldRow);
            // The row after the hidden record becomes current, or the last one if there is none
            // after it.
            m_currentRow = m_view.empty() ? -1 : std::min(oldRow, int(m_view.size()) - 1);
            m_currentId = m_currentRow >= 0 ? m_view[size_t(m_currentRow)]->id : 0;
            if (m_view.empty())
                m_eof = m_bof = true;
        }
        // A new record that is hidden at once was never in the view, so the current row stays as
        // it was.
        return;
    }
    if (oldRow == newRow)
        return; // edited in place
    // Erased before the insert, because newRow counts the rows without this record.
    if (oldRow >= 0)
        m_view.erase(m_view.begin() + oldRow);
    m_view.insert(m_view.begin() + newRow, record);
    m_currentRow = newRow;
    m_currentId = record->id;
    m_bof = m_eof = false;
}
