#pragma once
// Storage behind client datasets (internal to the layer): the layout of a record,
// the records with their change-log state, and the set of cursors reading one store.
// A master record owns one store per nested detail; a store is shared by the cursors
// (clones) that read it. UI thread only; nothing here throws. Not for use outside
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
    // The fields as the provider described them, and the statement of a detail they
    // came from: a reopen that brings the same keeps the layout.
    std::vector<FieldDef> source;
    QString commandText;
};

struct DataRecord {
    std::vector<QVariant> values; // data then calculated fields
    // Data values as fetched or last applied; kept from the first change on.
    std::unique_ptr<std::vector<QVariant>> beforeChange;
    UpdateStatus status = UpdateStatus::Unmodified;
    quint64 id = 0;
    // Order of the first unapplied change of this record or of a detail below it;
    // 0 when nothing is pending.
    quint64 changeSeq = 0;
    std::vector<std::shared_ptr<DataStore>> details; // one per detail link

    // Takes a place in the order of changes, unless it holds one already.
    void noteChange();
    // The record's data values change: the first change keeps the values it had
    // before it (as fetched or last applied).
    void noteModified(int dataCount);
    void noteDeleted(int dataCount);
    // Back to the values kept by the first change, and Unmodified (not for inserted
    // records).
    void restoreBeforeChange();

private:
    void keepOriginal(int dataCount);
};

struct DataStore {
    std::vector<std::unique_ptr<DataRecord>> records; // natural order, deleted ones kept
    std::vector<ClientDataSet*> cursors;
    quint64 nextId = 1;

    // Takes `r` in before `before` (at the end when null or absent) and numbers it.
    DataRecord* add(std::unique_ptr<DataRecord> r, DataRecord* before);
    void remove(DataRecord* r);
};

// Global order of changes (UI thread only).
quint64 NextChangeSeq();
