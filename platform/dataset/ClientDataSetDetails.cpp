// Nested details (fetched with the master, following its current record, cascading
// its key changes and deletions) and ApplyUpdates, which sends the whole tree's
// change log in one transaction and merges what the database answered.
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ClientDataSetPrivate.h"
#include "platform/dataset/DataSetError.h"

using DataSetNames::FieldKey;

// Both datasets must be closed, because m_linkIndex, the position in the master's m_details, is
// also the slot of this detail's store in each master record. Records sized before the link was
// made would have no slot for it.
void ClientDataSet::SetMasterLink(ClientDataSet* master, const MasterLink& link)
{
    if (master == this || !master)
        throw DataSetError(QStringLiteral("Mestre inválido para o conjunto de dados '%1'").arg(objectName()));
    if (master->Active() || Active())
        throw DataSetError(QStringLiteral("O vínculo mestre-detalhe deve ser definido antes de abrir"));
    // The old slot is set to null and not removed, so the other details keep their indexes: when
    // the first of three leaves, the others stay at 1 and 2. Loops over m_details therefore check
    // for null.
    if (m_master)
        m_master->m_details[m_linkIndex] = nullptr;
    m_master = master;
    m_link = link;
    m_linkIndex = int(master->m_details.size());
    master->m_details.append(this);
}

DataSetProvider* ClientDataSet::rootProvider() const
{
    const ClientDataSet* d = this;
    while (d->m_master)
        d = d->m_master;
    return d->m_provider;
}

// The dataset whose store holds the change log this one writes to: the root master,
// through clones.
ClientDataSet* ClientDataSet::changeLogOwner()
{
    // Clone and master steps can alternate: a clone of a detail leads to that detail, then to its
    // master, and so on up until a dataset has neither.
    ClientDataSet* d = this;
    for (;;) {
        if (d->m_cloneOf)
            d = d->m_cloneOf;
        else if (d->m_master)
            d = d->m_master;
        else
            return d;
    }
}

// ---------------------------------------------------------------- fetching

std::shared_ptr<DataStore> ClientDataSet::fillStore(FetchResult&& result)
{
    auto store = std::make_shared<DataStore>();
    const size_t width = m_layout->defs.size();
    const size_t detailCount = size_t(m_details.size());
    store->records.reserve(result.rows.size());
    for (auto& row : result.rows) {
        auto r = std::make_unique<DataRecord>();
        r->values = std::move(row);
        // Rows arrive with data columns only. Widening them to the layout adds null values for the
        // calculated fields: 4 columns and 1 calculated field give 5 values. m_layout must
        // therefore be built before this method runs.
        r->values.resize(width);
        r->id = store->nextId++;
        // One slot for every entry of m_details, null entries included, so that m_linkIndex can be
        // used directly.
        if (detailCount)
            r->details.resize(detailCount);
        store->records.push_back(std::move(r));
    }
    return store;
}

// Link values are laid over the detail's own parameters and win where the names match. The order
// matters: the layout gives fillStore its width, the deeper details are then fetched for each new
// row, and the finished store goes into the master record last.
void ClientDataSet::fetchDetailStore(DataRecord& masterRecord, const std::vector<QVariant>& masterValues)
{
    QVariantMap params = m_params;
    for (const auto& [masterField, param] : m_link) {
        const DataField* f = m_master->FindField(masterField);
        if (!f)
            throw DataSetError(QStringLiteral("Campo '%1' não encontrado").arg(masterField));
        params.insert(FieldKey(param), masterValues[size_t(f->index())]);
    }
    FetchResult r = rootProvider()->Fetch(m_commandText, params);
    // Repeated for each master record, but buildLayout returns early when the fields are the same,
    // so the stores share one layout and the fields stay bound.
    buildLayout(r);
    m_layout->commandText = m_commandText;
    auto store = fillStore(std::move(r));
    fetchDetails(*store);
    calcStore(*store);
    masterRecord.details[size_t(m_linkIndex)] = std::move(store);
}

// Runs one fetch per master record for each detail: 100 masters with 2 details make 200 fetches,
// before any deeper level. A detail without a statement stops the whole fetch with an error.
void ClientDataSet::fetchDetails(DataStore& masterStore)
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (!d)
            continue;
        if (d->m_commandText.isEmpty())
            throw DataSetError(QStringLiteral("O detalhe '%1' não tem instrução SQL").arg(d->objectName()));
        FetchResult described;
        // When Describe returns false the layout is still unset, so the next branch asks for the
        // fields with a real fetch.
        if (masterStore.records.empty() && !d->m_layout && d->rootProvider()->Describe(d->m_commandText, described)) {
            // No master row to fetch for: only the fields are needed, and its own
            // details' fields.
            d->buildLayout(described);
            d->m_layout->commandText = d->m_commandText;
            // An empty store makes the recursion take this same path, which gives the deeper
            // details their layouts too.
            DataStore none;
            d->fetchDetails(none);
        } else if (masterStore.records.empty() && !d->m_layout) {
            // No master row to fetch for: ask once with null parameters, for the fields.
            DataRecord scratch;
            // fetchDetailStore writes its result into this record's slot. The record is dropped at
            // the end of the block; what remains is the layout that was built on the way.
            scratch.details.resize(size_t(m_details.size()));
            // As wide as the master's layout, so the index of every bound master field is in
            // range.
            std::vector<QVariant> nulls(m_layout->defs.size());
            d->fetchDetailStore(scratch, nulls);
        }
        for (auto& rec : masterStore.records)
            d->fetchDetailStore(*rec, rec->values);
    }
}

// ---------------------------------------------------------------- following the master

// Points every detail at the stores of the master's active record (the one being
// inserted, else the current one; an empty store when there is none).
void ClientDataSet::syncDetails()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (!d)
            continue;
        // Stays null when the master is closed, has no current row, or is in Insert state with no
        // record being inserted. The detail then shows its empty store.
        DataRecord* owner = nullptr;
        if (m_state == DataSetState::Insert)
            owner = m_insertRecord.get();
        else if (m_state != DataSetState::Inactive && m_currentRow >= 0 && m_currentRow < int(m_view.size()))
            owner = m_view[size_t(m_currentRow)];
        std::shared_ptr<DataStore> store;
        if (owner) {
            auto& slot = owner->details[size_t(d->m_linkIndex)];
            // A record that has had no detail store yet, such as a newly inserted one, gets an
            // empty one here and keeps it, so rows added to the detail belong to that record.
            if (!slot)
                slot = std::make_shared<DataStore>();
            store = slot;
        } else {
            // Kept from one call to the next, so the comparison below finds the same store again
            // and does not rebuild the detail each time.
            if (!d->m_emptyDetailStore)
                d->m_emptyDetailStore = std::make_shared<DataStore>();
            store = d->m_emptyDetailStore;
        }
        // A detail already on the right store keeps its current row and any open edit. Without
        // this check each call would send it back to the first row.
        if (d->m_store == store && d->m_owner == owner && d->Active())
            continue;
        // From here the detail's unposted insert or edit is thrown away, so it has to be posted or
        // cancelled before the master moves.
        d->m_insertRecord.reset();
        d->m_insertBefore = nullptr;
        d->m_editBuffer.clear();
        d->attach(store, owner);
        const bool wasActive = d->Active();
        d->m_state = Active() && d->m_layout ? DataSetState::Browse : DataSetState::Inactive;
        if (d->m_state == DataSetState::Browse) {
            // A filter that fails to build leaves the detail unfiltered; the error does not
            // interrupt the master's move.
            try {
                d->rebuildFilter();
            } catch (const DataSetError&) {
                d->m_filter.reset();
            }
        }
        d->rebuildView(0, 0);
        // The detail starts again at its first row, so it is at the beginning, and also at the end
        // when the view is empty.
        d->m_bof = true;
        d->m_eof = d->m_view.empty();
        emit d->rowsRebuilt();
        if (wasActive != d->Active())
            emit d->stateChanged(d->m_state);
        d->announce();
    }
}

void ClientDataSet::postDetails()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d)
            d->checkBrowse();
    }
}

void ClientDataSet::cancelDetails()
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && (d->m_state == DataSetState::Edit || d->m_state == DataSetState::Insert))
            d->Cancel();
    }
}

// A change below a master record gives the master records above it a place in the
// order of changes, so they are applied (and their details with them).
void ClientDataSet::touchOwners()
{
    // Climbs one record per level: a change in a grandchild marks the child record that owns it,
    // then the root record. The root has no m_owner, which ends the loop.
    for (ClientDataSet* d = this; d && d->m_owner; d = d->m_master)
        d->m_owner->noteChange();
}

// The second name of each link pair serves both as the fetch parameter and as the detail's field
// name. When a master's key goes from 7 to 9, that field becomes 9 in the record's details. An
// empty before vector stands for a new master and skips the comparison with old values.
void ClientDataSet::cascadeLinkChanges(DataRecord& record, const std::vector<QVariant>& before)
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (!d || !d->m_layout || !record.details[size_t(d->m_linkIndex)])
            continue;
        DataStore& store = *record.details[size_t(d->m_linkIndex)];
        bool changed = false;
        for (const auto& [masterField, param] : d->m_link) {
            const DataField* mf = FindField(masterField);
            const DataField* df = d->FindField(param);
            // A link whose parameter matches no data field of the detail only feeds the fetch;
            // there is nothing to write.
            if (!mf || !df || df->kind() != FieldKind::Data)
                continue;
            const size_t mi = size_t(mf->index());
            // A new master has no old values: its details just take its values.
            if (!before.empty() && SameValue(before[mi], record.values[mi]))
                continue;
            // Converted to the detail field's type first, so that the comparison and the stored
            // value use that type.
            const QVariant value = df->convert(record.values[mi]);
            for (auto& r : store.records) {
                // Rows marked deleted keep their values, and rows that already hold the new value
                // are not logged as changed.
                if (r->status == UpdateStatus::Deleted || SameValue(r->values[size_t(df->index())], value))
                    continue;
                // Must come before the assignment, while the record still has its old values.
                r->noteModified(d->m_layout->dataCount);
                r->values[size_t(df->index())] = value;
                changed = true;
            }
        }
        if (changed) {
            // Loops over a copy, so a cursor that joins or leaves the store while it handles
            // storeChanged does not disturb the iteration.
            for (ClientDataSet* c : std::vector<ClientDataSet*>(store.cursors))
                c->storeChanged();
        }
    }
}

void ClientDataSet::cascadeDelete(DataRecord& record)
{
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && d->m_layout && record.details[size_t(d->m_linkIndex)])
            d->deleteStoreRecords(*record.details[size_t(d->m_linkIndex)]);
    }
}

// Rows the database never received are removed at once; the others are only marked deleted and
// stay in the store, so that collectChanges can still send their deletion. Whether the rows' own
// details go too depends on this dataset's m_cascadeDeletes.
void ClientDataSet::deleteStoreRecords(DataStore& store)
{
    std::vector<DataRecord*> records;
    for (auto& r : store.records)
        records.push_back(r.get());
    for (DataRecord* r : records) {
        if (r->status == UpdateStatus::Deleted)
            continue;
        // Goes down first, while the record and its detail stores still exist.
        if (m_cascadeDeletes)
            cascadeDelete(*r);
        if (r->status == UpdateStatus::Inserted)
            store.remove(r);
        else
            r->noteDeleted(m_layout->dataCount);
    }
    for (ClientDataSet* c : std::vector<ClientDataSet*>(store.cursors))
        c->storeChanged();
}

// ---------------------------------------------------------------- apply

// After an apply or a cancel of the updates: every cursor of the tree rebuilds.
void ClientDataSet::refreshTree()
{
    rebuildView(m_currentId, m_currentRow);
    emit rowsRebuilt();
    notifyStore();
    announce(); // details rebind and refresh in syncDetails
    // Needed besides the announce above: syncDetails skips a detail whose store and owner are
    // unchanged, yet the records inside that store may have been reverted or merged.
    for (ClientDataSet* d : std::as_const(m_details)) {
        if (d && d->Active()) {
            d->rebuildView(d->m_currentId, d->m_currentRow);
            emit d->rowsRebuilt();
            d->announce();
        }
    }
}

// A call on a detail or a clone is passed up, so the root's whole tree is always sent together.
// The result is the number of errors, and 0 also when there was nothing to send.
int ClientDataSet::ApplyUpdates(int maxErrors)
{
    ClientDataSet* owner = changeLogOwner();
    if (owner != this)
        return owner->ApplyUpdates(maxErrors);
    checkActive();
    checkBrowse();
    if (!m_provider)
        throw DataSetError(QStringLiteral("O conjunto de dados '%1' não tem provedor").arg(objectName()));
    std::vector<RecordChange> changes;
    std::vector<AppliedRecord> records;
    collectChanges(*m_store, 0, changes, records);
    if (changes.empty())
        return 0;
    const ApplyResult result = m_provider->Apply(changes, maxErrors);

    // Reconcile first, while every refused record is still where it was.
    for (const ApplyResult::Error& e : result.errors) {
        // An error whose index matches no change is not offered to the handler, though it still
        // counts in the returned total.
        if (e.index < 0 || size_t(e.index) >= changes.size())
            continue;
        // Holds a pointer into the local changes vector, so a handler must not keep it after
        // ApplyUpdates returns.
        ReconcileError re{e.message, e.code, &changes[size_t(e.index)]};
        // Without a handler a refused change is skipped: it stays in the log and goes out again
        // with the next apply.
        const ReconcileAction action = m_onReconcileError ? m_onReconcileError(*this, re) : ReconcileAction::Skip;
        // Abort ends only the round of questions. Changes the database accepted are still merged
        // below.
        if (action == ReconcileAction::Abort)
            break;
        if (action == ReconcileAction::Cancel) {
            AppliedRecord& a = records[size_t(e.index)];
            a.dataSet->revertRecord(*a.store, a.record);
            // The revert may have removed an inserted record. The null also tells the loops below
            // to pass over this entry.
            a.record = nullptr;
        }
    }
    // After an aborted apply nothing is merged: statuses and snapshots stay, so the changes can be
    // sent again.
    if (!result.aborted) {
        // The values the database gave the records (an insert's defaults) become theirs.
        for (const auto& [index, values] : result.stored) {
            if (index < 0 || size_t(index) >= records.size() || !records[size_t(index)].record)
                continue;
            AppliedRecord& a = records[size_t(index)];
            for (const auto& [field, value] : values) {
                // Only data fields take values from the database; the calculated ones are worked
                // out again by calcRecord just after.
                if (field >= 0 && field < a.dataSet->m_layout->dataCount)
                    a.record->values[size_t(field)] = value;
            }
            a.dataSet->calcRecord(a.record->values);
        }
        // Merge what went through; deletions of details come before their master's.
        for (size_t i = 0; i < records.size(); ++i) {
            // An index past the end of result.applied counts as not applied.
            if (i >= result.applied.size() || !result.applied[i] || !records[i].record)
                continue;
            DataRecord* r = records[i].record;
            if (r->status == UpdateStatus::Deleted) {
                records[i].store->remove(r);
                // Any later entry for the removed record is cleared, because its pointer can no
                // longer be used.
                for (size_t j = i + 1; j < records.size(); ++j) {
                    if (records[j].record == r)
                        records[j].record = nullptr;
                }
            } else {
                r->status = UpdateStatus::Unmodified;
                // Without a snapshot the current values become the old ones, as fieldOldValue then
                // returns them.
                r->beforeChange.reset();
            }
        }
    }
    // A master whose own change went through keeps its changeSeq while one of its details is still
    // pending; otherwise the next apply would not go down to that detail.
    clearAppliedSeqs(*m_store);
    refreshTree();
    return result.errorCount();
}
