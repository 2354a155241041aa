/*
 * Keeps the pending changes of records: the first edit of an unmodified record, or a delete, saves
 * the data values unless they are saved already, and takes a place in one order shared by the
 * stores.
 */
#include "platform/dataset/DataStore.h"

#include <algorithm>

quint64 NextChangeSeq()
{
    static quint64 seq = 0;
    return ++seq;
}

void DataRecord::noteChange()
{
    if (changeSeq == 0)
        changeSeq = NextChangeSeq();
}

void DataRecord::keepOriginal(int dataCount)
{
    // A record edited and then deleted still holds its values from before the edit. Calculated
    // fields, which follow the first dataCount values, are not kept.
    if (!beforeChange)
        beforeChange = std::make_unique<std::vector<QVariant>>(values.begin(), values.begin() + dataCount);
}

void DataRecord::noteModified(int dataCount)
{
    if (status == UpdateStatus::Unmodified) {
        keepOriginal(dataCount);
        status = UpdateStatus::Modified;
    }
    noteChange();
}

void DataRecord::noteDeleted(int dataCount)
{
    keepOriginal(dataCount);
    status = UpdateStatus::Deleted;
    noteChange();
}

void DataRecord::restoreBeforeChange()
{
    if (beforeChange)
        std::copy(beforeChange->begin(), beforeChange->end(), values.begin());
    // Dropping the copy lets the next change save afresh; changeSeq stays as it is.
    beforeChange.reset();
    status = UpdateStatus::Unmodified;
}

DataRecord* DataStore::add(std::unique_ptr<DataRecord> r, DataRecord* before)
{
    r->id = nextId++;
    DataRecord* raw = r.get();
    auto at = records.end();
    if (before)
        at = std::find_if(records.begin(), records.end(), [before](const auto& p) { return p.get() == before; });
    records.insert(at, std::move(r));
    return raw;
}

void DataStore::remove(DataRecord* r)
{
    const auto it = std::find_if(records.begin(), records.end(), [r](const auto& p) { return p.get() == r; });
    if (it != records.end())
        records.erase(it);
}
