#pragma once
// In-memory table that every form and data module reads and writes through. Opening
// asks the provider for the whole result (all rows fetched); the cursor browses it,
// edits, inserts and deletes records locally, and keeps a change log (old and new
// values per record) until ApplyUpdates sends it to the provider in one transaction
// or CancelUpdates drops it. Nested detail datasets hang off each master record,
// linked by parameters (master field -> detail parameter), and are applied with the
// master. Filters, local indexes, locate, aggregates, calculated fields, bookmarks
// and cloned cursors work on the data in memory.
//
// The dataset holds what the table will hold: a value set into a NUMERIC/DECIMAL
// field is rounded to the column's scale (half away from zero, as the server stores
// it), and after ApplyUpdates an inserted record shows the values the database gave
// the columns it left empty (their defaults).
//
// Rows are compact vectors of QVariant (no object per row); records are shared by
// clones of a cursor. A QObject owned by its parent; UI thread only. Errors (wrong
// state, unknown field, bad filter, provider failures) throw DataSetError; a record
// that the database refuses during ApplyUpdates is reported through the reconcile
// callback and the returned error count instead.
//
// Notifications, for data-aware widgets and the item model (DataSetModel). "Rows"
// are the grid's rows: the visible records, plus the record being inserted at its
// place while inserting.
// - stateChanged(state): Open/Close, Edit/Insert, Post/Cancel.
// - dataChanged(): records changed (a rebuild, or a row that came, went or moved).
//   Re-read what you show.
// - rowsRebuilt(): the rows were rebuilt (open, close, filter, index, apply, cancel
//   of the updates, a clone or the master changed them); every row may differ.
//   Followed by dataChanged().
// - rowInserted(row), rowRemoved(row), rowMoved(from, to): one row came (an insert
//   began), went (deleted, insert cancelled, posted out of the filter) or took
//   another place (posted into its place in the index; its values changed too),
//   without a rebuild; `to` is its row afterwards. Each comes with its
//   rowAboutToBe...() twin, sent with the same rows before anything changed (as an
//   item model must announce it), and both come before stateChanged and dataChanged.
// - recordChanged(row): the values of one row changed in place (an edit was posted
//   or cancelled and the row kept its position).
// - scrolled(row): the current record moved (also onto the record being inserted);
//   row is 0-based among the rows, -1 when there is none.
// - fieldChanged(field): a field of the active record got a new value (the edit
//   buffer, or a calculated field recomputed with it).
// Navigation while editing posts the record first, as Post would.

#include "platform/dataset/DataField.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/FieldDef.h"
#include "platform/dataset/RecordChange.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

struct DataStore;
struct DataRecord;
struct DataLayout;
struct SortKey;
class FilterExpression;

enum class DataSetState {
    Inactive,
    Browse,
    Edit,
    Insert,
    CalcFields, // inside the calculation callback
};

enum class UpdateStatus {
    Unmodified,
    Modified,
    Inserted,
    Deleted,
};

enum class LocateOption {
    CaseInsensitive = 0x1,
    PartialKey = 0x2, // text fields match when they begin with the value
};
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

enum class FilterOption {
    CaseInsensitive = 0x1,
};
Q_DECLARE_FLAGS(FilterOptions, FilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FilterOptions)

enum class IndexOption {
    Descending = 0x1,
    CaseInsensitive = 0x2,
};
Q_DECLARE_FLAGS(IndexOptions, IndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(IndexOptions)

// What to do with a record the database refused.
enum class ReconcileAction {
    Skip,   // keep the change in the log, go on with the next error
    Cancel, // drop this record's change (back to its old values), go on
    Abort,  // keep this and every remaining failed change, stop reconciling
};

struct ReconcileError {
    QString message;
    int code = 0;
    const RecordChange* change = nullptr; // the refused record (its dataset, kind, values)
};

class ClientDataSet final : public QObject
{
    Q_OBJECT
public:
    using Bookmark = quint64;
    using CalcFieldsHandler = std::function<void(ClientDataSet& dataSet)>;
    using ReconcileHandler = std::function<ReconcileAction(ClientDataSet& dataSet, const ReconcileError& error)>;
    // Master field name -> detail parameter name (the detail field of that name gets
    // the master's value in new detail records).
    using MasterLink = QList<QPair<QString, QString>>;

    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    // --- source ---
    void SetProvider(DataSetProvider* provider);
    DataSetProvider* Provider() const;
    // Statement sent to the provider; empty uses the provider's own.
    void SetCommandText(const QString& sql) { m_commandText = sql; }
    const QString& CommandText() const { return m_commandText; }
    void SetParam(const QString& name, const QVariant& value);
    QVariant Param(const QString& name) const { return m_params.value(name.toUpper()); }
    const QVariantMap& Params() const { return m_params; }
    void ClearParams() { m_params.clear(); }
    // Table written by ApplyUpdates; by default the one the provider reported.
    void SetUpdateTable(const QString& table) { m_updateTable = table; }
    QString UpdateTable() const;

    // --- nested details ---
    // Makes this dataset a detail of `master`, opened and applied with it. Set before
    // the master opens.
    void SetMasterLink(ClientDataSet* master, const MasterLink& link);
    ClientDataSet* Master() const { return m_master; }
    const QList<ClientDataSet*>& Details() const { return m_details; }
    // Deleting a master record deletes its detail records too.
    void SetCascadeDeletes(bool on) { m_cascadeDeletes = on; }
    // Changing a master link field changes the detail records' field to match.
    void SetCascadeUpdates(bool on) { m_cascadeUpdates = on; }

    // --- life cycle ---
    void Open();
    // Opens with the fields of the statement and no rows, without running it, when
    // the provider can tell them (else as Open): what a new record needs, without a
    // round trip for rows it would not show. Details open empty with it.
    void OpenEmpty();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    // Opens an empty dataset with these fields and no provider (in-memory tables).
    void CreateDataSet(const std::vector<FieldDef>& fields);
    DataSetState State() const { return m_state; }

    // --- fields ---
    int FieldCount() const { return int(m_fields.size()); }
    DataField* Fields(int i) const { return m_fields[size_t(i)]; }
    // Throws DataSetError "Campo 'X' não encontrado" when absent.
    DataField* FieldByName(const QString& name) const;
    DataField* FindField(const QString& name) const;
    QStringList FieldNames() const;
    // A field object whose settings survive opening (what a data module declares
    // before the first Open); bound to the column of that name when the data comes.
    DataField* DeclareField(const QString& name);
    // A field computed by the calculation callback and kept in each record. Declare
    // before Open.
    DataField* AddCalculatedField(const QString& name, FieldType type, int size = 0, int scale = 0);
    // `inputs` names the data fields the callback reads: setting any other field then
    // leaves the calculated ones as they are. Empty means every field counts.
    void SetOnCalcFields(CalcFieldsHandler handler, const QStringList& inputs = {});
    // A read-only field holding SUM/COUNT/MIN/MAX/AVG of an expression over the
    // visible records, e.g. "SUM(IOS_QUANTIDY * IOS_VALUEUNIT)"; null on no records.
    DataField* AddAggregateField(const QString& name, const QString& expression);
    void SetAggregatesActive(bool on);
    bool AggregatesActive() const { return m_aggregatesActive; }
    void ClearAggregates();

    // --- navigation ---
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const; // 1-based; 0 when there is no current record
    void SetRecNo(int recNo);

    // --- editing ---
    void Append();
    void Insert();
    void Edit(); // on an empty dataset, inserts
    void Post();
    void Cancel();
    void Delete();
    UpdateStatus RecordUpdateStatus() const;
    // Row (0-based, visible order) of the record being inserted or of the current one.
    int ActiveRow() const;

    // --- change log ---
    // Changed records of this dataset and of its details (for a detail: under the
    // current master record).
    int ChangeCount() const;
    // Posts a pending edit and sends the change log (the master's, for a detail) to
    // the provider; returns the number of refused records. maxErrors as in
    // DataSetProvider::Apply: 0 applies all or nothing, -1 keeps what went through.
    int ApplyUpdates(int maxErrors);
    // Drops every unapplied change (the master's whole log, for a detail or a clone)
    // and any pending edit.
    void CancelUpdates();
    void SetOnReconcileError(ReconcileHandler handler) { m_onReconcileError = std::move(handler); }

    // --- filter, locate, indexes ---
    // "COP_ID=1", "PRD_STATUS = 'A' AND PRD_ID > 10", "NAME LIKE 'JO%'", "X IS NULL".
    void SetFilter(const QString& filter);
    const QString& Filter() const { return m_filterText; }
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    void SetFilterOptions(FilterOptions options);
    // Moves to the first visible record whose fields ("A;B") equal the values (one
    // value, or a QVariantList for several fields); false and no move when none does.
    bool Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options = {});
    // Sort by fields "A;B" ascending; empty for the natural order.
    void SetIndexFieldNames(const QString& fields);
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    // A named index; `descFields` lists the fields sorted descending when the whole
    // index is not (empty: Descending in options applies to all).
    void AddIndex(const QString& name, const QString& fields, IndexOptions options = {},
                  const QString& descFields = QString());
    void DeleteIndex(const QString& name);
    void SetIndexName(const QString& name);
    const QString& IndexName() const { return m_indexName; }
    QStringList IndexNames() const;

    // --- bookmarks and clones ---
    Bookmark GetBookmark() const; // 0 when there is no current record
    bool BookmarkValid(Bookmark bookmark) const;
    // Throws DataSetError when the record is gone or not visible.
    void GotoBookmark(Bookmark bookmark);
    // Makes this dataset a second cursor over `source`'s records: edits through one
    // show in the other. The clone starts at its first record, with no filter or
    // index of its own; fields keep the source's settings.
    void CloneCursor(ClientDataSet* source);

    // --- reading without moving (grids) ---
    // Rows as a grid shows them: the visible records, plus the record being inserted
    // at its place while inserting; the row being edited shows the edit buffer.
    int VisibleRowCount() const;
    QVariant ValueAt(int row, int fieldIndex) const;
    // The same without a copy, for loops over every row; valid until the dataset
    // changes.
    const QVariant& ValueRefAt(int row, int fieldIndex) const;
    QString DisplayTextAt(int row, int fieldIndex) const;

signals:
    void stateChanged(DataSetState state);
    void dataChanged();
    void recordChanged(int row);
    void scrolled(int row);
    void fieldChanged(DataField* field);
    // What an item model needs to follow the rows without rebuilding them.
    void rowsRebuilt();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowAboutToBeMoved(int from, int to);
    void rowMoved(int from, int to);

private:
    friend class DataField;
    struct IndexDef {
        QString name;
        QString fields;
        IndexOptions options;
        QString descFields;
    };
    struct CalculatedDecl {
        QString name;
        FieldType type;
        int size;
        int scale;
    };
    struct AggregateDecl;
    struct AppliedRecord;

    // Fields, values, calculated fields and aggregates (ClientDataSetFields.cpp).
    // The values the fields read and write now; nullptr when there is no record.
    const std::vector<QVariant>* activeValues() const;
    std::vector<QVariant>* writableValues();
    const QVariant& fieldValue(int index) const;
    QVariant fieldOldValue(int index) const;
    void setFieldValue(DataField* field, const QVariant& value);
    void buildLayout(const FetchResult& result);
    // The layout in use was built from fields equal to these.
    bool layoutFits(const FetchResult& result) const;
    void bindFields();
    std::shared_ptr<const std::vector<FieldDef>> dataFieldDefs() const;
    void calcRecord(std::vector<QVariant>& values);
    // Calculated fields of the record being edited or inserted are worked out when
    // they are read or the record is posted, not once per field set.
    void settleCalc() const;
    void calcStore(DataStore& store);
    void markAggregatesDirty();
    QVariant aggregateValue(const DataField* field) const;

    // Records: the cursor's life cycle and editing (ClientDataSet.cpp,
    // ClientDataSetRecords.cpp).
    void checkActive() const;
    void checkBrowse();
    void requireEditable() const;
    void startInsert(DataRecord* before);
    void initNewRecord(DataRecord& record);
    void attach(std::shared_ptr<DataStore> store, DataRecord* owner);
    void detach();
    void closeInternal();
    void open(bool withRows);
    void setCurrent(int row);
    // Tells the widgets the records changed (after rowsRebuilt or a row signal).
    void announce();
    void notifyStore();
    void storeChanged();

    // Filters, indexes and the visible rows (ClientDataSetView.cpp).
    void rebuildFilter();
    std::vector<SortKey> sortKeys() const;
    bool passesFilter(const std::vector<QVariant>& values) const;
    void rebuildView(quint64 keepId, int fallbackRow);
    void refreshView(bool toFirst);
    int rowAfterPost(const std::vector<QVariant>& values, int oldRow, DataRecord* before) const;
    void placeInView(DataRecord* record, int oldRow, int newRow);
    int rowOf(const DataRecord* record) const;
    const std::vector<QVariant>* rowValues(int row) const;

    // Nested details and apply (ClientDataSetDetails.cpp).
    DataSetProvider* rootProvider() const;
    ClientDataSet* changeLogOwner();
    std::shared_ptr<DataStore> fillStore(FetchResult&& result);
    void fetchDetails(DataStore& masterStore);
    void fetchDetailStore(DataRecord& masterRecord, const std::vector<QVariant>& masterValues);
    void syncDetails();
    void postDetails();
    void cancelDetails();
    void touchOwners();
    void cascadeLinkChanges(DataRecord& record, const std::vector<QVariant>& before);
    void cascadeDelete(DataRecord& record);
    void deleteStoreRecords(DataStore& store);
    void refreshTree();

    // Change log (ClientDataSetChangeLog.cpp).
    int countChanges(const DataStore& store) const;
    void collectChanges(DataStore& store, int level, std::vector<RecordChange>& changes,
                        std::vector<AppliedRecord>& records);
    void revertRecord(DataStore& store, DataRecord* record);
    void cancelStore(DataStore& store);
    bool clearAppliedSeqs(DataStore& store);

    // source
    DataSetProvider* m_provider = nullptr;
    QString m_commandText;
    QVariantMap m_params;
    QString m_updateTable;

    // nested details
    ClientDataSet* m_master = nullptr;
    MasterLink m_link;
    int m_linkIndex = -1; // position among the master's details
    QList<ClientDataSet*> m_details;
    bool m_cascadeDeletes = false;
    bool m_cascadeUpdates = false;
    DataRecord* m_owner = nullptr; // master record owning m_store (details)
    std::shared_ptr<DataStore> m_emptyDetailStore;

    // records and cursor
    DataSetState m_state = DataSetState::Inactive;
    std::shared_ptr<DataLayout> m_layout;
    mutable std::shared_ptr<const std::vector<FieldDef>> m_lastDataFieldDefs;
    std::shared_ptr<DataStore> m_store;
    QPointer<ClientDataSet> m_cloneOf;
    std::vector<DataRecord*> m_view; // visible records in their order
    int m_currentRow = -1;
    quint64 m_currentId = 0;
    bool m_eof = true;
    bool m_bof = true;
    std::vector<QVariant> m_editBuffer;          // Edit
    std::unique_ptr<DataRecord> m_insertRecord;  // Insert
    DataRecord* m_insertBefore = nullptr;        // Insert: the record it goes before
    int m_insertRow = -1;                        // Insert: its row among the visible ones
    mutable const std::vector<QVariant>* m_peekValues = nullptr; // DisplayTextAt
    std::vector<QVariant>* m_calcTarget = nullptr; // CalcFields
    mutable bool m_calcPending = false;            // the edit or insert buffer's

    // fields
    std::vector<DataField*> m_fields;                    // bound, in record order
    std::vector<std::unique_ptr<DataField>> m_allFields; // every field object ever made
    QHash<QString, DataField*> m_fieldsByName;           // upper-case name -> field
    std::vector<CalculatedDecl> m_calculatedDecls;
    CalcFieldsHandler m_onCalcFields;
    QStringList m_calcInputNames;
    QSet<const DataField*> m_calcInputs;
    ReconcileHandler m_onReconcileError;
    std::vector<std::unique_ptr<AggregateDecl>> m_aggregates;
    bool m_aggregatesActive = true;

    // filter and indexes
    QString m_filterText;
    bool m_filtered = false;
    FilterOptions m_filterOptions;
    std::unique_ptr<FilterExpression> m_filter;
    QString m_indexFieldNames;
    QString m_indexName;
    QList<IndexDef> m_indexes;
};
