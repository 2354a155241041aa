#pragma once
// Storage behind client datasets (internal to the layer): the layout of a record,
// the records with their change-log state, and the set of cursors reading one store.
// A master record owns one store per nested detail. Not for use outside
// platform/dataset.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FieldDef.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

struct DataLayout {
    std::vector<FieldDef> defs; // data fields, then calculated fields
    int dataCount = 0;
    QString updateTable;
};

struct DataRecord {
    std::vector<QVariant> values; // data then calculated fields
    // Data values as fetched or last applied; kept from the first change on.
    std::unique_ptr<std::vector<QVariant>> original;
    UpdateStatus status = UpdateStatus::Unmodified;
    quint64 id = 0;
    // Order of the first unapplied change of this record or of a detail below it;
    // 0 when nothing is pending.
    quint64 changeSeq = 0;
    std::vector<std::shared_ptr<DataStore>> details; // one per detail link
};

struct DataStore {
    std::vector<std::unique_ptr<DataRecord>> records; // natural order, deleted ones kept
    std::vector<ClientDataSet*> cursors;
    quint64 nextId = 1;

    DataRecord* add(std::unique_ptr<DataRecord> r, DataRecord* before)
    {
        r->id = nextId++;
        DataRecord* raw = r.get();
        if (before) {
            for (auto it = records.begin(); it != records.end(); ++it) {
                if (it->get() == before) {
                    records.insert(it, std::move(r));
                    return raw;
                }
            }
        }
        records.push_back(std::move(r));
        return raw;
    }

    void remove(DataRecord* r)
    {
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (it->get() == r) {
                records.erase(it);
                return;
            }
        }
    }
};

// Global order of changes (UI thread only).
quint64 NextChangeSeq();
