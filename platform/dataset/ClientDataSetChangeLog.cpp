// The change log: records changed since the fetch or the last apply, in the order
// they were first changed, with their details below them.
#include "platform/dataset/ClientDataSet.h"

#include "platform/dataset/ClientDataSetPrivate.h"

#include <algorithm>

// Recurses through the same slot in every record: a detail's m_linkIndex picks its store out of
// r->details. A modified master with two inserted details counts 3; an unmodified master with the
// same two counts 2.
int ClientDataSet::countChanges(const DataStore& store) const
{
    int n = 0;
    for (const auto& r : store.records) {
        if (r->status != UpdateStatus::Unmodified)
            ++n;
        // Zero means neither the record nor anything below it has changed, so the descent stops
        // here. A master changed only in its details has a non-zero changeSeq through touchOwners.
        if (r->changeSeq == 0)
            continue;
        for (ClientDataSet* d : m_details) {
            if (d && r->details[size_t(d->m_linkIndex)])
                n += d->countChanges(*r->details[size_t(d->m_linkIndex)]);
        }
    }
    return n;
}

int ClientDataSet::ChangeCount() const
{
    // A clone reports the count of the dataset it was cloned from. A detail counts only the store
    // it is attached to now, unlike ApplyUpdates, which climbs to the root.
    if (m_cloneOf)
        return m_cloneOf->ChangeCount();
    return m_store ? countChanges(*m_store) : 0;
}

// Inserts and updates of a master go before its details' changes, deletions after
// them: rows that point at the master reach the database after it and leave before it.
void ClientDataSet::collectChanges(DataStore& store, int level, std::vector<RecordChange>& changes,
                                   std::vector<AppliedRecord>& records)
{
    std::vector<DataRecord*> changed;
    for (auto& r : store.records) {
        if (r->changeSeq != 0)
            changed.push_back(r.get());
    }
    if (changed.empty())
        return;
    // Sorting pointers leaves store.records in its own order; only the sending order follows
    // changeSeq.
    std::stable_sort(changed.begin(), changed.end(),
                     [](const DataRecord* a, const DataRecord* b) { return a->changeSeq < b->changeSeq; });
    const auto defs = dataFieldDefs();
    const QString table = UpdateTable();
    const size_t n = size_t(m_layout->dataCount);
    auto push = [&](UpdateKind kind, DataRecord* r) {
        RecordChange c;
        c.kind = kind;
        c.table = table;
        c.fields = defs;
        c.dataSet = this;
        c.level = level;
        // Modified and deleted records must hold a beforeChange snapshot here, as it is
        // dereferenced unchecked.
        if (kind != UpdateKind::Insert)
            c.oldValues = *r->beforeChange;
        // Calculated values sit after the data values and are never sent: with 5 data and 2
        // calculated fields, the first 5 are copied.
        if (kind != UpdateKind::Delete)
            c.newValues.assign(r->values.begin(), r->values.begin() + std::ptrdiff_t(n));
        changes.push_back(std::move(c));
        // Both vectors grow together, so changes[i] and records[i] describe the same record.
        // ApplyUpdates uses the provider's indexes on either one.
        records.push_back({this, &store, r});
    };
    auto details = [&](DataRecord* r) {
        for (ClientDataSet* d : std::as_const(m_details)) {
            if (d && d->m_layout && r->details[size_t(d->m_linkIndex)])
                d->collectChanges(*r->details[size_t(d->m_linkIndex)], level + 1, changes, records);
        }
    };
    for (DataRecord* r : changed) {
        if (r->status == UpdateStatus::Deleted) {
            details(r);
            push(UpdateKind::Delete, r);
            continue;
        }
        if (r->status == UpdateStatus::Inserted)
            push(UpdateKind::Insert, r);
        else if (r->status == UpdateStatus::Modified)
            push(UpdateKind::Modify, r);
        // An unmodified master pushes nothing itself, but its details are still collected.
        details(r);
    }
}

// An inserted record is taken out of the store, so the caller must not use its pointer afterwards.
// The other kinds stay, with calculated fields worked out again from the restored values.
void ClientDataSet::revertRecord(DataStore& store, DataRecord* record)
{
    switch (record->status) {
    case UpdateStatus::Inserted:
        store.remove(record);
        return;
    case UpdateStatus::Modified:
    case UpdateStatus::Deleted:
        record->restoreBeforeChange();
        calcRecord(record->values);
        return;
    case UpdateStatus::Unmodified:
        return;
    }
}

void ClientDataSet::cancelStore(DataStore& store)
{
    // Works on a copy of the pointers, because revertRecord can remove entries from store.records
    // during the loop.
    std::vector<DataRecord*> records;
    for (auto& r : store.records)
        records.push_back(r.get());
    for (DataRecord* r : records) {
        if (r->changeSeq == 0 && r->status == UpdateStatus::Unmodified)
            continue;
        for (ClientDataSet* d : std::as_const(m_details)) {
            if (d && d->m_layout && r->details[size_t(d->m_linkIndex)])
                d->cancelStore(*r->details[size_t(d->m_linkIndex)]);
        }
        // Cleared before the revert, since an inserted record is gone after it.
        r->changeSeq = 0;
        revertRecord(store, r);
    }
}

// Whether anything below the store still waits to be applied; records whose whole
// tree went through leave the order of changes.
bool ClientDataSet::clearAppliedSeqs(DataStore& store)
{
    bool any = false;
    for (auto& r : store.records) {
        if (r->changeSeq == 0)
            continue;
        bool pending = r->status != UpdateStatus::Unmodified;
        for (ClientDataSet* d : std::as_const(m_details)) {
            // The recursive call stands left of the || so that it runs even when pending is
            // already true; otherwise applied records further down would keep their changeSeq.
            if (d && d->m_layout && r->details[size_t(d->m_linkIndex)])
                pending = d->clearAppliedSeqs(*r->details[size_t(d->m_linkIndex)]) || pending;
        }
        if (!pending)
            r->changeSeq = 0;
        any = any || pending;
    }
    return any;
}

void ClientDataSet::CancelUpdates()
{
    ClientDataSet* owner = changeLogOwner();
    if (owner != this) {
        owner->CancelUpdates();
        return;
    }
    if (!Active())
        return;
    // Open edits end from the details upwards, and only then are the stores reverted and the views
    // rebuilt.
    cancelDetails();
    Cancel();
    cancelStore(*m_store);
    refreshTree();
}
