#pragma once
// What a client dataset reads from and writes through. A provider opens a statement
// (its own, or the command text the dataset sends) with parameters and hands back the
// field definitions and every row; and it applies a list of record changes in one
// transaction, record by record, reporting per record whether it went through and
// what the database gave it (the defaults of an inserted row's empty columns).
// Subclasses supply the database work (Fetch, the transaction verbs, ApplyChange);
// this base class runs the apply loop: the before-update hook, the error tolerance,
// commit or rollback. Owned by its QObject parent; UI thread only. Fetch and
// ApplyChange throw DataSetError.

#include "platform/dataset/FieldDef.h"
#include "platform/dataset/RecordChange.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

struct FetchResult {
    std::vector<FieldDef> fields;
    std::vector<std::vector<QVariant>> rows;
    // The table that inserts, updates and deletes go to (the first table after FROM);
    // empty when the statement reads no table.
    QString updateTable;
};

struct ApplyResult {
    struct Error {
        int index = -1; // into the list of changes
        QString message;
        int code = 0;
    };
    // One entry per change: true when it reached the database (or the hook took it).
    std::vector<bool> applied;
    std::vector<Error> errors;
    // What the database gave records that went through, by change index (see
    // StoredValues); empty when the transaction was rolled back.
    std::vector<std::pair<int, StoredValues>> stored;
    // More errors than tolerated: the transaction was rolled back and nothing counts
    // as applied.
    bool aborted = false;
    int errorCount() const { return int(errors.size()); }
};

class DataSetProvider : public QObject
{
    Q_OBJECT
public:
    // Called for every change before it is written. Setting `applied` to true tells
    // the provider the record is dealt with: it sends nothing for it and counts it as
    // applied. May throw DataSetError to fail that record.
    using BeforeUpdateRecord = std::function<void(const RecordChange& change, bool& applied)>;

    explicit DataSetProvider(QObject* parent = nullptr);
    ~DataSetProvider() override;

    // Opens `commandText` (the provider's own statement when empty) with `params`
    // (":NAME" in the text) and fetches every row.
    virtual FetchResult Fetch(const QString& commandText, const QVariantMap& params) = 0;
    // The fields `commandText` gives, without any row (what a detail of a master
    // without rows needs), when the provider can tell them without running the
    // statement; false when it cannot, and the dataset fetches for them instead.
    virtual bool Describe(const QString& commandText, FetchResult& result)
    {
        Q_UNUSED(commandText);
        Q_UNUSED(result);
        return false;
    }
    // The provider's own statement, used when the dataset sends no command text.
    virtual QString CommandText() const { return QString(); }
    // A dataset that opens with nested details fetches the master's and all the
    // details' rows between these two calls, so that a provider may read them in one
    // transaction: one consistent picture, one start and one commit instead of one per
    // fetch. Calls nest; the base does nothing. End never throws.
    virtual void BeginFetchBatch() {}
    virtual void EndFetchBatch() noexcept {}

    // Applies `changes` in order inside one transaction. maxErrors < 0 tolerates any
    // number of failed records (the others are committed); otherwise the first error
    // beyond maxErrors stops the loop and rolls everything back. Errors of starting or
    // committing the transaction are thrown.
    ApplyResult Apply(const std::vector<RecordChange>& changes, int maxErrors);

    void SetBeforeUpdateRecord(BeforeUpdateRecord hook) { m_beforeUpdate = std::move(hook); }
    const BeforeUpdateRecord& BeforeUpdate() const { return m_beforeUpdate; }

protected:
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // Writes one change; throws DataSetError when the database refuses it or the row
    // to update or delete is not found.
    virtual void ApplyChange(const RecordChange& change) = 0;
    // For ApplyChange: what the database gave the record beyond what was sent (the
    // defaults of the columns an insert left empty), handed to the dataset once the
    // transaction commits.
    void SetStoredValues(StoredValues values) { m_stored = std::move(values); }

private:
    BeforeUpdateRecord m_beforeUpdate;
    StoredValues m_stored; // of the change being applied
};
