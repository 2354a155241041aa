#pragma once
// The rules of one registration, without a window: it runs a RegistrationDeclaration
// over a client dataset of its own, on the provider its data module shares for the
// declaration's catalogue query (or one of its own when the declaration names no
// module), or over a data module's chain the declaration names (suppliers,
// customers), or over one nested row of another record (a supplier's account, a
// customer's delivery address), which a save only posts. Load by code, new, edit,
// save (the checks in order, the server date, a key from the sequence for a new
// record, one all-or-nothing apply), cancel, delete, the
// look-ups of other tables' codes and the search requests. The form on top only
// shows what the answers say; tests drive the module directly.
//
// The edit state is the dataset's: editing while the record is in Edit or Insert; a
// record is new while it is being inserted or is an inserted row not yet applied.
// Every value from outside (a typed code, a pasted text) is bound, never spliced.
// A declaration may hand it a data module's dataset (with nested sets) to run on
// instead of one of its own; the module then owns neither dataset nor provider.
// Owned by its parent (the form); UI thread only. Operations answer a
// RegistrationResult; only programming errors (an unknown field) throw DataSetError.

#include "registrations/RegistrationDeclaration.h"

#include "core/base/Outcome.h"

#include "platform/dataset/ClientDataSet.h"

#include "core/search/SearchStatement.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbTransaction.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class DataField;
class DbConnection;
class SqlProvider;

// The answer of one operation: the shared outcome of every service.
using RegistrationResult = Outcome;

// What the search button of the record or of a lookup field opens.
struct RegistrationSearchRequest {
    bool open = false; // false: the button does nothing now
    QString caption;
    int kind = 0;
    SearchFilters filters;
};

// A query for one module alone (a registration with a data module of its own): made
// without a parent, it becomes the child of the module whose declaration names it.
SqlQuery* ModuleQuery(DbConnection& connection, const QString& name, const QString& sql);
// A declaration on such a query ("sqq" + `name`), with its name, key, key sequence and
// search.
RegistrationDeclaration ModuleRegistration(DbConnection& connection, const QString& sql, const QString& name,
                                           const QString& keyField, const QString& sequence, const RegistrationSearch& search);
// A declaration of rows nested in another registration's record (`rows`, a detail of
// that record's dataset, read by `query`): a save keys a new row from the SEQUENCES
// row of `keyField` and posts it; the record's save writes it.
RegistrationDeclaration NestedRegistration(const QString& name, ClientDataSet* rows, SqlQuery* query, const QString& keyField);

class RegistrationModule : public QObject
{
    Q_OBJECT

public:
    explicit RegistrationModule(RegistrationDeclaration declaration, QObject* parent = nullptr);
    ~RegistrationModule() override;

    const RegistrationDeclaration& declaration() const { return m_decl; }
    // Nested rows whose keys are drawn at the save, for modules that make their detail
    // datasets after the declaration (a detail linked to dataSet()).
    void AddDetail(const RegistrationDetail& detail) { m_decl.details << detail; }
    // A dataset nested in the record, made for a module with detail rows: the rows of
    // `query` (adopted by the module) whose `linkField` is the record's; the record's
    // delete and key changes reach them.
    ClientDataSet* NestedDataSet(SqlQuery* query, const QString& name, const QString& linkField);
    SqlProvider* provider() const { return m_provider; }
    ClientDataSet* dataSet() const { return m_dataSet; }
    DbConnection& connection() const;

    // A record is shown (the dataset is open and holds one).
    bool HasRecord() const;
    bool IsEditing() const;
    bool IsNew() const;

    // Loads the record whose key is the typed text. Nothing for an empty text or while
    // editing; Refused "O campo Código é inválido" for a text that is no whole number;
    // NotFound when there is no such (loadable) row.
    RegistrationResult LoadByCode(const QString& code);
    RegistrationResult Load(int key);
    // The four steps of an edit are virtual so that a module with nested rows of its
    // own (the company with its accountant and terminals) adds what it does around
    // them; an override calls the base first (Save: the base, then the follow-up
    // work of a save that went through).
    // An empty record being inserted, with the placeholder key and the defaults.
    virtual void StartInsert();
    // The shown record goes into Edit; false when there is none.
    virtual bool StartEdit();
    // `confirmed`: the user already said yes to the declaration's questions.
    virtual RegistrationResult Save(bool confirmed = false);
    // Whether a save's inserts bring back what the database filled in (on by default;
    // see SqlProvider::SetReadBack).
    void SetReadBack(bool on);
    // The checks a save runs first, without saving (those marked saveOnly left out):
    // Done when all pass, else the first refusal. Nothing when not editing.
    RegistrationResult Check();
    // Drops the record being edited or inserted and every unapplied change, and closes.
    virtual void Cancel();
    // Deletes the shown record (the caller asked first); the dataset is closed after.
    RegistrationResult Delete();

    // Enter in a lookup field: the typed text is checked against the lookup's table
    // and, when found, written with the display fields into the record. Nothing for an
    // empty text.
    RegistrationResult CheckLookup(const QString& field, const QString& typed);
    // The same on the value the record holds (the recheck at save).
    RegistrationResult CheckLookup(const QString& field);
    const RegistrationLookup* Lookup(const QString& field) const;
    // The same two on a nested row being edited (an allowed CFOP, a fiscal rule), with
    // a lookup of its own: the codes and display fields are the detail's.
    RegistrationResult CheckDetailLookup(ClientDataSet& detail, const RegistrationLookup& lookup, const QString& typed);
    RegistrationResult CheckDetailLookup(ClientDataSet& detail, const RegistrationLookup& lookup);

    // The rows nested in the record, one at a time: a row is added, changed or marked
    // inactive only while the record is edited and no other row is; false when not.
    static bool IsRowEditing(const ClientDataSet& detail);
    bool StartRowInsert(ClientDataSet& detail);
    bool StartRowEdit(ClientDataSet& detail);
    // The current row takes 'I' in `statusField` and is posted (written with the record).
    bool MarkRowInactive(ClientDataSet& detail, const QString& statusField);
    void CancelRow(ClientDataSet& detail);
    // A code chosen in a search goes into the record.
    void SetLookupCode(const QString& field, const QVariant& code);

    RegistrationSearchRequest SearchRequest() const;
    RegistrationSearchRequest LookupSearchRequest(const QString& field) const;

    // The record's fields, for checks and forms.
    DataField* Field(const QString& name) const;
    QVariant Value(const QString& name) const;
    QString Text(const QString& name) const;
    // Null, or a text of blanks only.
    bool IsBlank(const QString& name) const;
    void SetValue(const QString& name, const QVariant& value);
    // The database server's date (the day rows are stamped with); invalid, with the
    // reason, when it cannot be read.
    QDate ServerToday(QString* reason = nullptr);

signals:
    // A record was loaded, started or closed: forms re-derive what depends on it.
    void recordShown();

private:
    ClientDataSet::ReconcileHandler reconcileRecorder();
    int apply();
    // The work that follows a write that went through; what failed in it, in words
    // (empty when nothing did), logged.
    QString afterWrite();
    QString afterDelete();
    QString runAfter(const std::function<void(RegistrationModule&)>& step, const QString& logLine);
    RegistrationResult runChecks(bool saving);
    RegistrationResult failure(const QString& message, const QString& reason, const QString& what);
    // The first of `tests` that answers a text, as a result of `kind`; a query that
    // failed in a test is a failed save.
    std::optional<RegistrationResult> firstAnswer(const QList<RegistrationCheck>& tests, RegistrationResult::Kind kind);
    QString reasonOf(int code, const QString& message, bool deleting = false) const;
    bool stampServerDate(QString& reason);
    bool drawKeys(QString& reason);
    void clearDisplay(ClientDataSet& record, const RegistrationLookup& lookup);
    RegistrationResult lookupValue(ClientDataSet& record, const RegistrationLookup& lookup, const QVariant& code, bool atSave);
    RegistrationResult checkTyped(ClientDataSet& record, const RegistrationLookup& lookup, const QString& typed);
    RegistrationResult checkHeld(ClientDataSet& record, const RegistrationLookup& lookup);
    void reopen(const QVariant& key);

    RegistrationDeclaration m_decl;
    SqlProvider* m_provider = nullptr;
    ClientDataSet* m_dataSet = nullptr;
    bool m_ownsChain = false;
    QString m_lastApplyError;
    int m_lastApplyCode = 0;
    // The server's date as read in the joined transaction it was read in: saves that
    // share one transaction (a bulk load) share one date.
    std::weak_ptr<DbTransaction::Impl> m_dateTransaction;
    QDate m_dateInTransaction;
};
