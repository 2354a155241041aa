// The cursor: source, life cycle, navigation, notifications and the grid's reads.
// Fields live in ClientDataSetFields.cpp, editing in ClientDataSetRecords.cpp, the
// visible rows in ClientDataSetView.cpp, details and apply in ClientDataSetDetails.cpp
// and the change log in ClientDataSetChangeLog.cpp.
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ClientDataSetPrivate.h"
#include "platform/dataset/DataSetError.h"

#include <algorithm>
#include <optional>

using DataSetNames::FieldKey;

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent) {}

// Master and details may be destroyed in either order. A dying master cuts its details loose; a
// dying detail only blanks its slot in the master's list, because removing it would shift the
// m_linkIndex of the others. Loops over m_details therefore test for null.
ClientDataSet::~ClientDataSet()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d) {
            d->detach();
            d->m_master = nullptr;
            d->m_state = DataSetState::Inactive;
        }
    }
    if (m_master && m_linkIndex >= 0 && m_linkIndex < m_master->m_details.size())
        m_master->m_details[m_linkIndex] = nullptr;
    detach();
}

void ClientDataSet::SetProvider(DataSetProvider* provider)
{
    m_provider = provider;
}

DataSetProvider* ClientDataSet::Provider() const
{
    return m_provider;
}

void ClientDataSet::SetParam(const QString& name, const QVariant& value)
{
    m_params.insert(FieldKey(name), value);
}

QString ClientDataSet::UpdateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    return m_layout ? m_layout->updateTable : QString();
}

// ---------------------------------------------------------------- life cycle

void ClientDataSet::Open()
{
    open(true);
}

void ClientDataSet::OpenEmpty()
{
    open(false);
}

void ClientDataSet::open(bool withRows)
{
    if (Active())
        return;
    // A detail does not open itself: its rows come with the master's, so this call does nothing
    // under an open master and throws under a closed one.
    if (m_master) {
        if (!m_master->Active())
            throw DataSetError(QStringLiteral("O detalhe '%1' abre com o seu mestre").arg(objectName()));
        return;
    }
    if (!m_provider)
        throw DataSetError(QStringLiteral("O conjunto de dados '%1' não tem provedor").arg(objectName()));
    m_cloneOf = nullptr;
    // The record and its nested rows are read as one picture.
    struct FetchBatch {
        DataSetProvider* provider;
        explicit FetchBatch(DataSetProvider* p) : provider(p) { provider->BeginFetchBatch(); }
        ~FetchBatch() { provider->EndFetchBatch(); }
    };
    // Held in an optional so that the batch ends before any signal goes out, while its destructor
    // still ends it when a fetch throws.
    std::optional<FetchBatch> batch;
    FetchResult r;
    // Describe() is tried only when no rows are wanted; when it answers false the statement is
    // fetched as in Open().
    const bool described = !withRows && m_provider->Describe(m_commandText, r);
    if (!m_details.isEmpty() && !described)
        batch.emplace(m_provider);
    if (!described)
        r = m_provider->Fetch(m_commandText, m_params);
    std::shared_ptr<DataStore> store;
    try {
        // A detail whose statement changed since reads its fields again; the others
        // keep theirs unless their rows bring other fields.
        for (ClientDataSet* d : std::as_const(m_details)) {
            if (d && d->m_layout && d->m_layout->commandText != d->m_commandText)
                d->m_layout.reset();
        }
        // Must run before fillStore(), which takes r by move.
        buildLayout(r);
        store = fillStore(std::move(r));
        fetchDetails(*store);
        calcStore(*store);
    } catch (...) {
        m_layout.reset();
        bindFields();
        throw;
    }
    batch.reset();
    // The filled store stays local until here, so a failed fetch is never attached to this cursor.
    attach(std::move(store), nullptr);
    m_state = DataSetState::Browse;
    try {
        rebuildFilter();
        rebuildView(0, 0);
    } catch (...) {
        // A filter or index that does not fit the new fields: stay closed.
        m_state = DataSetState::Inactive;
        // As m_state is already Inactive, this sends no closing signals for this dataset, whose
        // opening was not announced either.
        closeInternal();
        throw;
    }
    emit rowsRebuilt();
    emit stateChanged(m_state);
    First();
    announce();
}

void ClientDataSet::CreateDataSet(const std::vector<FieldDef>& fields)
{
    Close();
    FetchResult r;
    // A result with fields but no rows lets the same buildLayout() serve tables that have no
    // provider.
    r.fields = fields;
    buildLayout(r);
    attach(std::make_shared<DataStore>(), nullptr);
    m_state = DataSetState::Browse;
    rebuildFilter();
    rebuildView(0, 0);
    emit rowsRebuilt();
    emit stateChanged(m_state);
    First();
    announce();
}

void ClientDataSet::Close()
{
    if (m_master)
        return; // a detail follows its master
    m_cloneOf = nullptr;
    closeInternal();
}

// Closes the details first, then clears this cursor, and signals only at the end, so a slot that
// reads the dataset finds it fully closed. On a dataset that was already inactive it clears the
// same members without signals of its own.
void ClientDataSet::closeInternal()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d)
            d->closeInternal();
    }
    m_insertRecord.reset();
    m_insertBefore = nullptr;
    m_editBuffer.clear();
    // This may release the last hold on the store, and m_view has raw pointers to its records, so
    // the view is emptied right after.
    detach();
    m_view.clear();
    m_currentRow = -1;
    m_currentId = 0;
    m_eof = m_bof = true;
    const bool was = m_state != DataSetState::Inactive;
    m_state = DataSetState::Inactive;
    if (was) {
        emit rowsRebuilt();
        emit stateChanged(m_state);
        emit dataChanged();
        emit scrolled(-1);
    }
}

// Moves this cursor to another store. When the store is the same only the owner changes, which
// keeps the cursor from being listed twice in cursors.
void ClientDataSet::attach(std::shared_ptr<DataStore> store, DataRecord* owner)
{
    if (m_store == store) {
        m_owner = owner;
        return;
    }
    detach();
    m_store = std::move(store);
    m_owner = owner;
    if (m_store)
        m_store->cursors.push_back(this);
}

// The cursor leaves the list before letting go of the store: other cursors may keep the store
// alive, and notifyStore() would follow a stale pointer.
void ClientDataSet::detach()
{
    if (m_store) {
        auto& c = m_store->cursors;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    m_store.reset();
    m_owner = nullptr;
}

void ClientDataSet::checkActive() const
{
    if (m_state == DataSetState::Inactive)
        throw DataSetError(QStringLiteral("Operação não permitida com o conjunto de dados '%1' fechado").arg(objectName()));
}

// ---------------------------------------------------------------- notifications

void ClientDataSet::announce()
{
    emit dataChanged();
    emit scrolled(m_currentRow);
    syncDetails();
}

// The id is kept beside the row because rows shift when the view is rebuilt, while the id still
// finds the record. It is 0 when the row lies outside the view.
void ClientDataSet::setCurrent(int row)
{
    m_currentRow = row;
    m_currentId = row >= 0 && row < int(m_view.size()) ? m_view[size_t(row)]->id : 0;
    emit scrolled(m_currentRow);
    syncDetails();
}

// The other cursors of the store (clones) rebuild after this one changed records.
void ClientDataSet::notifyStore()
{
    if (!m_store)
        return;
    // A copy, since slots run by storeChanged() may open or close cursors and so change the live
    // list during the loop.
    const std::vector<ClientDataSet*> others = m_store->cursors;
    for (ClientDataSet* c : others) {
        if (c != this)
            c->storeChanged();
    }
}

void ClientDataSet::storeChanged()
{
    if (!Active())
        return;
    // The current record is looked for by its id; its old row is the fallback.
    rebuildView(m_currentId, m_currentRow);
    emit rowsRebuilt();
    announce();
}

// ---------------------------------------------------------------- navigation

void ClientDataSet::First()
{
    checkActive();
    // This posts a pending edit, which can move the record or drop it out of the filter, so m_view
    // and m_currentRow are read only afterwards. The other navigation methods keep the same order.
    checkBrowse();
    m_bof = true;
    // On an empty view both ends are reached at once, and the current row is -1.
    m_eof = m_view.empty();
    setCurrent(m_view.empty() ? -1 : 0);
}

void ClientDataSet::Last()
{
    checkActive();
    checkBrowse();
    m_eof = true;
    m_bof = m_view.empty();
    setCurrent(int(m_view.size()) - 1);
}

void ClientDataSet::Next()
{
    checkActive();
    checkBrowse();
    // Reaching the last row does not set m_eof; only a further Next() does, without moving. With
    // three rows, First() and two calls stand on row 2 with m_eof false, and the third call sets
    // it, so a loop until Eof() handles the last record too.
    if (m_currentRow + 1 < int(m_view.size())) {
        m_bof = false;
        m_eof = false;
        setCurrent(m_currentRow + 1);
    } else {
        m_eof = true;
    }
}

void ClientDataSet::Prior()
{
    checkActive();
    checkBrowse();
    // The mirror of Next(): on row 0 the cursor stays and m_bof is set.
    if (m_currentRow > 0) {
        m_bof = false;
        m_eof = false;
        setCurrent(m_currentRow - 1);
    } else {
        m_bof = true;
    }
}

void ClientDataSet::MoveBy(int distance)
{
    checkActive();
    checkBrowse();
    if (m_view.empty() || distance == 0)
        return;
    const int target = m_currentRow + distance;
    const int last = int(m_view.size()) - 1;
    // The flags tell whether the move overshot, not whether it landed on an end. From row 3 of
    // five, a distance of 4 aims at 7, stops at row 4 and sets m_eof; a distance of 1 also lands
    // on 4 but leaves it false.
    m_bof = target < 0;
    m_eof = target > last;
    const int row = std::clamp(target, 0, last);
    if (row != m_currentRow)
        setCurrent(row);
}

int ClientDataSet::RecordCount() const
{
    return Active() ? int(m_view.size()) : 0;
}

// With no current record m_currentRow is -1, which gives 0 here as well.
int ClientDataSet::RecNo() const
{
    if (m_state == DataSetState::Insert)
        return 0;
    return m_currentRow + 1;
}

void ClientDataSet::SetRecNo(int recNo)
{
    checkActive();
    checkBrowse();
    if (m_view.empty())
        return;
    // Numbers out of range go to the nearest record: of five, 9 selects row 4 and 0 selects row 0.
    // Unlike MoveBy(), this does not set an end flag.
    const int row = std::clamp(recNo - 1, 0, int(m_view.size()) - 1);
    m_bof = m_eof = false;
    if (row != m_currentRow)
        setCurrent(row);
}

// ---------------------------------------------------------------- grid access

int ClientDataSet::VisibleRowCount() const
{
    if (!Active())
        return 0;
    return int(m_view.size()) + (m_state == DataSetState::Insert ? 1 : 0);
}

// Maps a grid row to its values. The record being inserted is not in m_view, so rows below it sit
// one further down in the grid: with m_insertRow 2, grid row 2 is the new record and grid row 4 is
// view row 3. The row being edited answers the edit buffer, not the stored values.
const std::vector<QVariant>* ClientDataSet::rowValues(int row) const
{
    if (!Active() || row < 0)
        return nullptr;
    if (m_state == DataSetState::Insert) {
        if (row == m_insertRow)
            return &m_insertRecord->values;
        if (row > m_insertRow)
            --row;
    } else if (m_state == DataSetState::Edit && row == m_currentRow) {
        return &m_editBuffer;
    }
    if (row >= int(m_view.size()))
        return nullptr;
    return &m_view[size_t(row)]->values;
}

QVariant ClientDataSet::ValueAt(int row, int fieldIndex) const
{
    return ValueRefAt(row, fieldIndex);
}

const QVariant& ClientDataSet::ValueRefAt(int row, int fieldIndex) const
{
    // Static because the function returns a reference, which must outlive the call even when there
    // is no value.
    static const QVariant none;
    const std::vector<QVariant>* v = rowValues(row);
    // Only the active record can have calculations pending, and only indexes from dataCount on are
    // calculated, so other reads skip the work.
    if (v && m_layout && fieldIndex >= m_layout->dataCount && v == activeValues())
        settleCalc();
    if (!v || fieldIndex < 0 || size_t(fieldIndex) >= v->size())
        return none;
    return (*v)[size_t(fieldIndex)];
}

QString ClientDataSet::DisplayTextAt(int row, int fieldIndex) const
{
    settleCalc(); // a field's text may show calculated ones
    const std::vector<QVariant>* v = rowValues(row);
    if (!v || fieldIndex < 0 || size_t(fieldIndex) >= m_fields.size())
        return QString();
    // Points the fields at this row while the text is made, so the cursor need not move. The
    // former pointer is put back even when displayText() throws; otherwise later reads would keep
    // seeing this row. Saving it also lets calls nest.
    const std::vector<QVariant>* saved = m_peekValues;
    m_peekValues = v;
    QString text;
    try {
        text = m_fields[size_t(fieldIndex)]->displayText();
    } catch (...) {
        m_peekValues = saved;
        throw;
    }
    m_peekValues = saved;
    return text;
}
