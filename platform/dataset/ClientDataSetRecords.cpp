// Editing records: insert, edit, post, cancel and delete, with the row signals an
// item model follows instead of rebuilding its rows.
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ClientDataSetPrivate.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/ValueOps.h"

// Takes one record at a time from browsing into an edit or insert and back. An edit works on a
// copy of the row's values in m_editBuffer and an insert on a separate m_insertRecord; Post
// commits them to the store and the view, and Cancel just drops them. Post, Cancel and Delete
// settle the details before their own record. Row signals come in pairs around a change, so the
// row numbers they carry must match what m_view and m_insertRow hold at that moment.
void ClientDataSet::requireEditable() const
{
    checkActive();
    // Only an inactive master blocks the change; one that is itself being edited or inserted
    // passes.
    if (m_master && m_master->m_state == DataSetState::Inactive)
        throw DataSetError(QStringLiteral("O mestre de '%1' está fechado").arg(objectName()));
}

// Posts what is being edited or inserted, details first, before the cursor moves on.
void ClientDataSet::checkBrowse()
{
    postDetails();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        Post();
}

// Copies the master's current link values into a detail's new record, so that it starts out linked
// to the master's row.
void ClientDataSet::initNewRecord(DataRecord& record)
{
    if (!m_master)
        return;
    for (const auto& [masterField, param] : m_link) {
        const DataField* mf = m_master->FindField(masterField);
        DataField* df = FindField(param);
        // A link pair with a field missing on either side, or not a data field here, is skipped
        // without an error.
        if (!mf || !df || df->kind() != FieldKind::Data)
            continue;
        record.values[size_t(df->index())] = df->convert(mf->value());
    }
}

void ClientDataSet::Append()
{
    requireEditable();
    checkBrowse();
    startInsert(nullptr);
}

void ClientDataSet::Insert()
{
    requireEditable();
    checkBrowse();
    // Read after checkBrowse, since posting can move the current record. On an empty view there is
    // no record to go before, and the insert ends up like Append.
    startInsert(m_currentRow >= 0 && m_currentRow < int(m_view.size()) ? m_view[size_t(m_currentRow)] : nullptr);
}

// Leaves m_store and m_view alone: the record lives in m_insertRecord until Post. m_currentRow is
// not changed either, so it still names the row to return to on Cancel.
void ClientDataSet::startInsert(DataRecord* before)
{
    auto record = std::make_unique<DataRecord>();
    record->values.resize(m_layout->defs.size());
    record->details.resize(size_t(m_details.size()));
    initNewRecord(*record);
    m_calcPending = bool(m_onCalcFields);
    // With three rows and row 1 current, Insert shows the new record at row 1, Append at row 3.
    const int row = before ? m_currentRow : int(m_view.size());
    emit rowAboutToBeInserted(row);
    m_insertRecord = std::move(record);
    m_insertBefore = before;
    m_insertRow = row;
    m_state = DataSetState::Insert;
    emit rowInserted(m_insertRow);
    emit stateChanged(m_state);
    emit scrolled(m_insertRow);
    syncDetails();
}

void ClientDataSet::Edit()
{
    requireEditable();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_view.empty()) {
        Insert();
        return;
    }
    // A copy, so the record keeps its old values until Post and Cancel has nothing to restore.
    m_editBuffer = m_view[size_t(m_currentRow)]->values;
    m_calcPending = false;
    m_state = DataSetState::Edit;
    emit stateChanged(m_state);
}

void ClientDataSet::Post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    postDetails();
    settleCalc();
    const std::vector<QVariant>& values = *writableValues();
    // Checked before the record or the view changes: a missing value throws with the state still
    // Edit or Insert, so it can be filled in and posted again.
    for (int i = 0; i < m_layout->dataCount; ++i) {
        const DataField* f = m_fields[size_t(i)];
        if (f->required() && ValueOps::KindOf(values[size_t(i)]) == ValueOps::Kind::Null)
            throw DataSetError(QStringLiteral("O campo '%1' deve ter um valor").arg(f->displayLabel()));
    }
    const bool editing = m_state == DataSetState::Edit;
    const int oldRow = editing ? m_currentRow : m_insertRow;
    // Worked out while the view still has its old order, because the signals sent beforehand need
    // the final row. A record appended at row 3 whose key sorts to row 1 is announced as a move
    // from 3 to 1; one the filter hides, as a removal.
    const int row = rowAfterPost(values, editing ? oldRow : -1, editing ? nullptr : m_insertBefore);
    if (row < 0)
        emit rowAboutToBeRemoved(oldRow);
    else if (row != oldRow)
        emit rowAboutToBeMoved(oldRow, row);
    DataRecord* record = nullptr;
    if (editing) {
        record = m_view[size_t(m_currentRow)];
        std::vector<QVariant> oldValues;
        if (m_cascadeUpdates)
            oldValues = record->values;
        // Called before the buffer replaces the values, so it still sees the old ones.
        record->noteModified(m_layout->dataCount);
        record->values = std::move(m_editBuffer);
        m_editBuffer.clear();
        touchOwners();
        if (m_cascadeUpdates)
            cascadeLinkChanges(*record, oldValues);
    } else {
        record = m_store->add(std::move(m_insertRecord), m_insertBefore);
        m_insertBefore = nullptr;
        m_insertRow = -1;
        record->status = UpdateStatus::Inserted;
        record->noteChange();
        touchOwners();
        if (m_cascadeUpdates)
            cascadeLinkChanges(*record, {});
    }
    // Set before the closing signals, so their receivers see a finished post.
    m_state = DataSetState::Browse;
    placeInView(record, editing ? oldRow : -1, row);
    if (row < 0)
        emit rowRemoved(oldRow);
    else if (row != oldRow)
        emit rowMoved(oldRow, row);
    emit stateChanged(m_state);
    // An edit that kept its row refreshes just that row; otherwise the current row may have
    // changed, and announce is used.
    if (editing && row == oldRow) {
        emit recordChanged(row);
        emit scrolled(row);
        syncDetails();
    } else {
        announce();
    }
    notifyStore();
}

void ClientDataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    cancelDetails();
    const bool inserting = m_state == DataSetState::Insert;
    const int insertRow = m_insertRow;
    // The insert was announced as a new row, so it is withdrawn as one. A cancelled edit removes
    // no row and ends with recordChanged.
    if (inserting)
        emit rowAboutToBeRemoved(insertRow);
    m_editBuffer.clear();
    m_state = DataSetState::Browse;
    syncDetails(); // details leave the discarded record's stores first
    m_insertRecord.reset();
    m_insertBefore = nullptr;
    m_insertRow = -1;
    if (inserting)
        emit rowRemoved(insertRow);
    emit stateChanged(m_state);
    if (inserting)
        announce();
    else
        emit recordChanged(m_currentRow);
}

void ClientDataSet::Delete()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    // The open edit is dropped, not posted, so the required-field check cannot stop the deletion.
    if (m_state == DataSetState::Edit) {
        cancelDetails();
        m_editBuffer.clear();
        m_state = DataSetState::Browse;
        emit stateChanged(m_state);
    }
    if (m_view.empty())
        throw DataSetError(QStringLiteral("Não é possível excluir: o conjunto de dados '%1' está vazio").arg(objectName()));
    postDetails();
    DataRecord* record = m_view[size_t(m_currentRow)];
    const int row = m_currentRow;
    emit rowAboutToBeRemoved(row);
    if (m_cascadeDeletes)
        cascadeDelete(*record);
    // The details leave the record's stores before the record may go away.
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && d->m_owner == record)
            d->m_owner = nullptr;
    }
    // A record that was only inserted here leaves the store at once. Any other stays there with
    // its deletion noted, and rebuildView skips deleted records.
    if (record->status == UpdateStatus::Inserted) {
        m_store->remove(record);
    } else {
        record->noteDeleted(m_layout->dataCount);
        touchOwners();
    }
    m_view.erase(m_view.begin() + row);
    markAggregatesDirty();
    // The following row moves up and becomes current. Deleting the last of five rows, row 4, makes
    // row 3 current; deleting the only row gives -1.
    m_currentRow = m_view.empty() ? -1 : std::min(row, int(m_view.size()) - 1);
    m_currentId = m_currentRow >= 0 ? m_view[size_t(m_currentRow)]->id : 0;
    if (m_currentRow >= 0) {
        m_eof = false;
        m_bof = m_currentRow == 0;
    } else {
        m_eof = m_bof = true;
    }
    emit rowRemoved(row);
    notifyStore();
    announce();
}

// During an edit this is still the status from before it, as the change is noted in Post.
UpdateStatus ClientDataSet::RecordUpdateStatus() const
{
    if (m_state == DataSetState::Insert)
        return UpdateStatus::Inserted;
    if (m_currentRow < 0 || m_currentRow >= int(m_view.size()))
        return UpdateStatus::Unmodified;
    return m_view[size_t(m_currentRow)]->status;
}

int ClientDataSet::ActiveRow() const
{
    return m_state == DataSetState::Insert ? m_insertRow : m_currentRow;
}
