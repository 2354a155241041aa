/*
 * Runs the load, edit, save and delete cycle of one record over a client dataset, steered by the
 * hooks, checks and look-ups of a declaration. A load reopens the dataset on the key. Edits stay
 * in the dataset until Save has passed the checks and questions, stamped the date, drawn keys and
 * posted; apply() then sends the changes to the database, except for a nested module, whose parent
 * record writes them. Errors met while applying reach Save and Delete through m_lastApplyError and
 * m_lastApplyCode, and reasonOf turns them into words. Forms follow the state through recordShown
 * and the returned results.
 */
#include "registrations/RegistrationModule.h"

#include "registrations/TDmBasic.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QDate>

#include <optional>

namespace {

const QString kInvalidCode = QStringLiteral("O campo Código é inválido");
const QString kDeleteRefused = QStringLiteral("Esse registro não pode ser excluido!");

bool isText(const DataField* f)
{
    return f->type() == FieldType::String || f->type() == FieldType::FixedChar || f->type() == FieldType::Memo;
}

// A number that is zero is not blank here; a text of spaces is. Required-field tests and search
// filters rest on this difference.
bool blank(const DataField* f)
{
    return f->isNull() || (isText(f) && f->asString().trimmed().isEmpty());
}

// A whole number as the code boxes and code fields hold it; pasted text may be
// anything, so a text that is none answers false instead of a conversion error.
bool parseCode(const QString& text, int& value)
{
    bool ok = false;
    // Surrounding blanks are dropped, so " 12 " gives 12. "12a", "1.5" and a number beyond the int
    // range such as "3000000000" leave ok false, and value is then 0 and must not be used.
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

SqlQuery* ModuleQuery(DbConnection& connection, const QString& name, const QString& sql)
{
    auto* q = new SqlQuery;
    q->setObjectName(name);
    q->SetConnection(&connection);
    q->SetSQL(sql);
    return q;
}

RegistrationDeclaration ModuleRegistration(DbConnection& connection, const QString& sql, const QString& name,
                                           const QString& keyField, const QString& sequence, const RegistrationSearch& search)
{
    RegistrationDeclaration d;
    d.name = name;
    d.query = ModuleQuery(connection, QStringLiteral("sqq") + name, sql);
    d.keyField = keyField;
    d.sequence = sequence;
    d.search = search;
    return d;
}

// The nested flag makes Save stop after the post, keeps StartInsert from closing the shared rows
// and limits Cancel to the row being edited.
RegistrationDeclaration NestedRegistration(const QString& name, ClientDataSet* rows, SqlQuery* query, const QString& keyField)
{
    RegistrationDeclaration d;
    d.name = name;
    d.dataSet = rows;
    d.query = query;
    d.nested = true;
    d.keyField = keyField;
    d.sequence = keyField;
    return d;
}

RegistrationModule::RegistrationModule(RegistrationDeclaration declaration, QObject* parent)
    : QObject(parent)
    , m_decl(std::move(declaration))
{
    // The declaration's name yields the object names of the chain: "Cfop" gives dmCfop here and,
    // for a chain of its own, cdsCfop, with dspCfop when the provider is created here too.
    setObjectName(QStringLiteral("dm") + m_decl.name);
    if (m_decl.dataSet) {
        // A data module's chain: its settings are the data module's own.
        m_dataSet = m_decl.dataSet;
        m_provider = qobject_cast<SqlProvider*>(m_dataSet->Provider());
        if (!m_decl.query && m_provider)
            m_decl.query = m_provider->DataSet();
        // Leaving here keeps m_ownsChain false. The declared where fields, the declareFields hook
        // and the lasting reconcile handler are not applied to a borrowed dataset; apply()
        // installs its handler for the length of one call instead.
        return;
    }
    m_ownsChain = true;
    m_dataSet = new ClientDataSet(this);
    // A query made for this module alone (ModuleQuery) lives as long as it.
    if (m_decl.query && !m_decl.query->parent())
        m_decl.query->setParent(this);
    if (m_decl.basic) {
        m_provider = m_decl.basic->Provider(m_decl.query);
    } else {
        m_provider = new SqlProvider(this);
        m_provider->setObjectName(QStringLiteral("dsp") + m_decl.name);
        m_provider->SetDataSet(m_decl.query);
    }
    m_dataSet->setObjectName(QStringLiteral("cds") + m_decl.name);
    m_dataSet->SetProvider(m_provider);
    // These fields are declared before the dataset is first opened, so their flags are in place
    // for the first update. InWhere makes a field part of the condition that finds the row to
    // update.
    for (const QString& name : std::as_const(m_decl.whereFields))
        m_dataSet->DeclareField(name)->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
    m_dataSet->SetOnReconcileError(reconcileRecorder());
    if (m_decl.declareFields)
        m_decl.declareFields(*m_dataSet);
}

// Keeps the first error of an apply, because later ones often only follow from it. apply() empties
// the text beforehand; without that, an old error would block the new one. The handler captures
// this, so it must not outlive the module on a dataset it does not own.
ClientDataSet::ReconcileHandler RegistrationModule::reconcileRecorder()
{
    return [this](ClientDataSet&, const ReconcileError& e) {
        if (m_lastApplyError.isEmpty()) {
            m_lastApplyError = e.message;
            m_lastApplyCode = e.code;
        }
        return ReconcileAction::Skip;
    };
}

// Answers the number of errors, so 0 means that everything was written. The limit of 0 passed to
// ApplyUpdates tolerates no failing row.
int RegistrationModule::apply()
{
    m_lastApplyError.clear();
    m_lastApplyCode = 0;
    if (m_ownsChain)
        return m_dataSet->ApplyUpdates(0);
    // A shared chain hears from this module only while it applies for it.
    struct Restore {
        ClientDataSet* dataSet;
        // A destructor does the reset so that the handler is also removed when ApplyUpdates
        // throws.
        ~Restore() { dataSet->SetOnReconcileError(nullptr); }
    } restore{m_dataSet};
    m_dataSet->SetOnReconcileError(reconcileRecorder());
    return m_dataSet->ApplyUpdates(0);
}

RegistrationModule::~RegistrationModule() = default;

// Both the query and its connection are optional pointers in the declaration; a module without
// them fails here with its name in the message instead of on a null pointer.
DbConnection& RegistrationModule::connection() const
{
    if (!m_decl.query || !m_decl.query->Connection())
        throw DataSetError(QStringLiteral("O cadastro '%1' não tem consulta ou conexão").arg(m_decl.name));
    return *m_decl.query->Connection();
}

bool RegistrationModule::HasRecord() const
{
    // A record being inserted counts as shown even while the dataset still reports itself empty.
    return m_dataSet->Active() && (!m_dataSet->IsEmpty() || m_dataSet->State() == DataSetState::Insert);
}

bool RegistrationModule::IsEditing() const
{
    const DataSetState s = m_dataSet->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

bool RegistrationModule::IsNew() const
{
    // The update status matters besides the state: a new row that failed to apply goes back to
    // Edit, not Insert, yet is still Inserted. A second Save therefore still treats it as new and
    // draws a key.
    return IsEditing() && m_dataSet->RecordUpdateStatus() == UpdateStatus::Inserted;
}

DataField* RegistrationModule::Field(const QString& name) const
{
    return m_dataSet->FieldByName(name);
}

QVariant RegistrationModule::Value(const QString& name) const
{
    DataField* f = Field(name);
    // A null field answers an invalid QVariant, so callers can test isValid() whatever the field's
    // type.
    return f->isNull() ? QVariant() : f->value();
}

QString RegistrationModule::Text(const QString& name) const
{
    return Field(name)->asString();
}

bool RegistrationModule::IsBlank(const QString& name) const
{
    return blank(Field(name));
}

void RegistrationModule::SetValue(const QString& name, const QVariant& value)
{
    Field(name)->setValue(value);
}

// The query's parameter must bear the name of the key field. The parameter is set while the
// dataset is closed, so the following Open reads the row for the new key.
void RegistrationModule::reopen(const QVariant& key)
{
    m_dataSet->Close();
    m_dataSet->SetParam(m_decl.keyField, key);
    m_dataSet->Open();
}

RegistrationResult RegistrationModule::Load(int key)
{
    RegistrationResult r;
    try {
        reopen(key);
    } catch (const DataSetError& e) {
        WriteLog(QStringLiteral("Erro ao carregar %1: %2").arg(m_decl.name, e.message()));
        r.kind = RegistrationResult::Failed;
        r.message = QStringLiteral("Erro ao carregar o registro");
        r.reason = reasonOf(e.code(), e.message());
        // Forms are told after a failed load as well, since reopen has already closed the record
        // they were showing.
        emit recordShown();
        return r;
    }
    // The dataset stays open but empty when no row matches; HasRecord then answers false.
    if (m_dataSet->IsEmpty())
        r.kind = RegistrationResult::NotFound;
    emit recordShown();
    return r;
}

RegistrationResult RegistrationModule::LoadByCode(const QString& code)
{
    RegistrationResult r;
    // A load during an edit would close the dataset and lose what was typed, so the request is
    // passed over without a message.
    if (code.trimmed().isEmpty() || IsEditing()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    int key = 0;
    if (!parseCode(code, key)) {
        r.kind = RegistrationResult::Refused;
        r.message = kInvalidCode;
        return r;
    }
    return Load(key);
}

void RegistrationModule::StartInsert()
{
    if (!m_decl.nested) {
        // A new record shows no stored row: only the fields are needed.
        m_dataSet->Close();
        m_dataSet->SetParam(m_decl.keyField, 0);
        m_dataSet->OpenEmpty();
    }
    m_dataSet->Append();
    if (m_decl.placeholderKey != 0)
        SetValue(m_decl.keyField, m_decl.placeholderKey);
    // The defaults run after the placeholder key is set and before recordShown, so they can read
    // or replace that key and forms see the finished record.
    if (m_decl.defaults)
        m_decl.defaults(*m_dataSet);
    emit recordShown();
}

bool RegistrationModule::StartEdit()
{
    if (!m_dataSet->Active() || m_dataSet->IsEmpty())
        return false;
    m_dataSet->Edit();
    return true;
}

void RegistrationModule::Cancel()
{
    // Other pending rows of a nested dataset belong to the parent's record, so just the open row
    // is dropped and the dataset stays open.
    if (m_decl.nested) {
        if (m_dataSet->Active() && IsEditing())
            m_dataSet->Cancel();
        emit recordShown();
        return;
    }
    if (m_dataSet->Active()) {
        if (IsEditing())
            m_dataSet->Cancel();
        // Cancel drops the row still being edited; CancelUpdates then drops posted changes not yet
        // applied, such as those left by a failed save.
        m_dataSet->CancelUpdates();
        m_dataSet->Close();
    }
    emit recordShown();
}

// Sorts an error by its database code into a sentence for the user. The connection is tested
// first, because with it gone the other categories would mislead; an error that fits none keeps
// its own message.
QString RegistrationModule::reasonOf(int code, const QString& message, bool deleting) const
{
    const bool open = m_decl.query && m_decl.query->Connection() && m_decl.query->Connection()->isOpen();
    // A code of 0 means that none is known, so the error is built with an empty code list rather
    // than with a 0 in it.
    const DbError e(message, QString(), code ? std::vector<std::int64_t>{code} : std::vector<std::int64_t>{});
    if (!open || e.isLostConnection())
        return QStringLiteral("A conexão com o banco de dados foi perdida.");
    if (e.isUniqueViolation())
        return QStringLiteral("Já existe um registro com esta chave.");
    // The same violation has two causes: on a delete another table still refers to this row, on a
    // save this row refers to one that does not exist.
    if (e.isForeignKeyViolation())
        return deleting ? QStringLiteral("O registro é usado por outro cadastro.")
                        : QStringLiteral("Um código informado não existe no seu cadastro.");
    if (e.isLockTimeout() || e.isUpdateConflict())
        return QStringLiteral("O registro está em uso por outro usuário; tente novamente.");
    return message;
}

// The user gets message and reason; what goes to the log alone. A refused delete might log "Erro
// ao excluir registro [Cfop] O registro é usado por outro cadastro."
RegistrationResult RegistrationModule::failure(const QString& message, const QString& reason, const QString& what)
{
    // The day log gets what the database said, never the values of the record.
    WriteLog(QStringLiteral("%1 [%2] %3").arg(what, m_decl.name, reason));
    RegistrationResult r;
    r.kind = RegistrationResult::Failed;
    r.message = message;
    r.reason = reason;
    return r;
}

void RegistrationModule::SetReadBack(bool on)
{
    if (m_provider)
        m_provider->SetReadBack(on);
}

bool RegistrationModule::stampServerDate(QString& reason)
{
    // A declaration without a date field, or a dataset that lacks it, needs no stamp, and that
    // counts as success.
    DataField* date = m_decl.dateField.isEmpty() ? nullptr : m_dataSet->FindField(m_decl.dateField);
    if (!date)
        return true;
    QDate today;
    const DbTransaction joined = connection().joinedTransaction();
    // The weak pointer shows whether the remembered date belongs to the transaction now joined;
    // once that one is gone, lock() gives null and the date is read again. A module saving 500
    // records in one joined transaction thus asks the server once, and the rows keep one date even
    // across midnight.
    if (joined.isActive() && m_dateTransaction.lock() == joined.sharedImpl() && m_dateInTransaction.isValid()) {
        date->setAsDate(m_dateInTransaction);
        return true;
    }
    today = ServerToday(&reason);
    if (!today.isValid())
        return false;
    date->setAsDate(today);
    // Outside a joined transaction nothing is remembered, so the next save reads the date anew.
    if (joined.isActive()) {
        m_dateTransaction = joined.sharedImpl();
        m_dateInTransaction = today;
    }
    return true;
}

QDate RegistrationModule::ServerToday(QString* reason)
{
    QDate today;
    if (m_decl.basic) {
        // Prepared once for every registration of the program: a save asks it each time.
        try {
            const DbResult r = m_decl.basic->Prepared(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).query();
            today = r.isEmpty() ? QDate() : r.value(0, 0).toDate();
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro na função DateTimeServer") + e.message());
        }
    } else {
        // This path gets the date as text, such as "05/03/2024" for 5 March. A text that does not
        // parse gives an invalid date and falls into the shared error answer below.
        today = QDate::fromString(DateTimeServer(connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    }
    if (!today.isValid() && reason)
        *reason = connection().isOpen() ? QStringLiteral("Não foi possível ler a data do servidor.")
                                        : QStringLiteral("A conexão com o banco de dados foi perdida.");
    return today;
}

// Keys the record first and then its detail rows. It answers false with a reason at the first key
// that cannot be drawn, and Save then stops before posting the record.
bool RegistrationModule::drawKeys(QString& reason)
{
    auto draw = [&](const QString& sequence, DataField* key) {
        bool ok = false;
        const int next = NextSequence(connection(), sequence, &ok);
        if (!ok) {
            reason = connection().isOpen() ? QStringLiteral("Não foi possível gerar a chave do registro.")
                                           : QStringLiteral("A conexão com o banco de dados foi perdida.");
            return false;
        }
        key->setAsInteger(next);
        return true;
    };
    // A new record draws its key on every try: a try that failed on a key clash with a
    // lagging counter then succeeds with the next one. A nested row is written with its
    // parent, so a row keyed at an earlier post keeps its key.
    DataField* key = Field(m_decl.keyField);
    // A key counts as missing when it is null, 0 or the placeholder. With placeholder -1, a nested
    // row holding -1 gets a key while one holding 57 keeps it.
    const bool unkeyed = key->isNull() || key->asInteger() == 0 || key->asInteger() == m_decl.placeholderKey;
    if (IsNew() && (!m_decl.nested || unkeyed) && !draw(m_decl.sequence, key))
        return false;
    for (const RegistrationDetail& d : m_decl.details) {
        ClientDataSet* cds = d.dataSet;
        if (!cds || !cds->Active())
            continue;
        auto keyless = [&d](const DataField* key) {
            return key->isNull() || key->asInteger() == 0 || (d.placeholderKey != 0 && key->asInteger() == d.placeholderKey);
        };
        // A row still being inserted gets its key before it is posted: the key column
        // may not be left empty.
        if (cds->State() == DataSetState::Insert && keyless(cds->FieldByName(d.keyField))
            && !draw(d.sequence, cds->FieldByName(d.keyField)))
            return false;
        // The open row is posted before the walk, so that First() does not have to leave a row in
        // the middle of an edit.
        if (cds->State() == DataSetState::Edit || cds->State() == DataSetState::Insert)
            cds->Post();
        for (cds->First(); !cds->Eof(); cds->Next()) {
            // Rows that came from the database already have their keys; changing one would turn an
            // update into a change of identity.
            if (cds->RecordUpdateStatus() != UpdateStatus::Inserted)
                continue;
            DataField* key = cds->FieldByName(d.keyField);
            if (!keyless(key))
                continue;
            cds->Edit();
            if (!draw(d.sequence, key)) {
                // The row is taken out of Edit before giving up, so the detail is not left half
                // edited after the failed save.
                cds->Cancel();
                return false;
            }
            cds->Post();
        }
    }
    return true;
}

// The list's order decides which message the user sees, since the first text ends the run. An
// empty text means the test passed, and nullopt means all did.
std::optional<RegistrationResult> RegistrationModule::firstAnswer(const QList<RegistrationCheck>& tests,
                                                                 RegistrationResult::Kind kind)
{
    for (const RegistrationCheck& test : tests) {
        QString text;
        try {
            // A test may call CheckLookup on the held value; lookupValue then rethrows a database
            // error, which is caught here and reported as Failed rather than as a wrong code.
            text = test.test(*this);
        } catch (const DbError& e) {
            return failure(m_decl.saveErrorText, reasonOf(int(e.code()), e.message()), m_decl.saveErrorText);
        }
        if (!text.isEmpty()) {
            RegistrationResult r;
            r.kind = kind;
            r.field = test.field;
            r.message = text;
            return r;
        }
    }
    return std::nullopt;
}

RegistrationResult RegistrationModule::runChecks(bool saving)
{
    QList<RegistrationCheck> tests;
    for (const RegistrationCheck& check : std::as_const(m_decl.checks))
        if (saving || !check.saveOnly)
            tests << check;
    if (std::optional<RegistrationResult> refused = firstAnswer(tests, RegistrationResult::Refused))
        return *refused;
    return RegistrationResult();
}

RegistrationResult RegistrationModule::Check()
{
    if (!IsEditing()) {
        RegistrationResult r;
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    return runChecks(false);
}

// The order keeps refusals free of side effects: checks and questions come before the date and the
// keys, so a refused save uses up no sequence number. When the answer is Confirm, the caller asks
// the user and calls again with confirmed true; the checks then run a second time, the questions
// do not.
RegistrationResult RegistrationModule::Save(bool confirmed)
{
    RegistrationResult r;
    if (!IsEditing()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    r = runChecks(true);
    if (!r.ok())
        return r;
    if (!confirmed)
        if (std::optional<RegistrationResult> question = firstAnswer(m_decl.confirmations, RegistrationResult::Confirm))
            return *question;
    QString reason;
    try {
        if (m_decl.beforeWrite) {
            try {
                // The hook may still refuse by throwing. As nothing has been posted yet, the
                // record simply stays in editing.
                m_decl.beforeWrite(*this);
            } catch (const RegistrationRefusal& refusal) {
                return RegistrationResult::Refusal(refusal.field, refusal.message);
            }
        }
        if (!stampServerDate(reason) || !drawKeys(reason))
            return failure(m_decl.saveErrorText, reason, m_decl.saveErrorText);
        m_dataSet->Post();
        // For a nested row the post is the whole save, and the afterWrite hook runs right after
        // it, before the parent record is written.
        if (m_decl.nested || apply() == 0) {
            // Written: a failure of what follows is told, not passed off as a failed save.
            if (const QString late = afterWrite(); !late.isEmpty())
                r = RegistrationResult::Notice(QStringLiteral("O registro foi gravado, mas a gravação não foi concluída: ") + late);
            emit recordShown();
            return r;
        }
        reason = reasonOf(m_lastApplyCode, m_lastApplyError);
    } catch (const DataSetError& e) {
        reason = reasonOf(e.code(), e.message());
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // Nothing was written (all or nothing); the record goes back to editing with
    // what the user typed, for another try or a cancel.
    try {
        // After a successful Post and a failed apply the dataset has left editing, so it is put
        // back. If Post itself threw, it is still editing and this is skipped.
        if (m_dataSet->Active() && !IsEditing() && !m_dataSet->IsEmpty() && !m_decl.nested)
            m_dataSet->Edit();
    } catch (const DataSetError&) {
    }
    return failure(m_decl.saveErrorText, reason, m_decl.saveErrorText);
}

QString RegistrationModule::afterWrite()
{
    return runAfter(m_decl.afterWrite, QStringLiteral("Erro após gravar %1: %2"));
}

QString RegistrationModule::afterDelete()
{
    return runAfter(m_decl.afterDelete, QStringLiteral("Erro após excluir %1: %2"));
}

// Runs a hook whose failure can no longer undo the write. The exception is logged and turned into
// text, which the caller attaches to a notice; an empty text means success or no hook.
QString RegistrationModule::runAfter(const std::function<void(RegistrationModule&)>& step, const QString& logLine)
{
    if (!step)
        return QString();
    try {
        step(*this);
        return QString();
    } catch (const TivraError& e) {
        // The log takes what(), while the user is given message().
        WriteLog(logLine.arg(m_decl.name, QString::fromUtf8(e.what())));
        return e.message();
    } catch (const std::exception& e) {
        WriteLog(logLine.arg(m_decl.name, QString::fromUtf8(e.what())));
        return QString::fromUtf8(e.what());
    }
}

// Removes the row, or marks it "I" when the declaration names an inactive field. An empty reason
// at the end stands for success. Once the delete has been tried on a record that is not nested,
// the dataset is closed whatever the outcome; a refusal by deleteCheck returns earlier and leaves
// the record shown.
RegistrationResult RegistrationModule::Delete()
{
    RegistrationResult r;
    if (!m_dataSet->Active() || m_dataSet->IsEmpty() || IsEditing()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    if (m_decl.nested) {
        // The row leaves the nested dataset only; the database sees the deletion when the parent
        // record is applied.
        m_dataSet->Delete();
        emit recordShown();
        return r;
    }
    QString reason;
    try {
        if (m_decl.deleteCheck) {
            const QString refusal = m_decl.deleteCheck(*this);
            if (!refusal.isEmpty())
                return RegistrationResult::Refusal(QString(), refusal);
        }
        if (m_decl.inactiveField.isEmpty()) {
            m_dataSet->Delete();
        } else {
            m_dataSet->Edit();
            SetValue(m_decl.inactiveField, QStringLiteral("I"));
            // The beforeDelete hook runs while the row is in Edit, so it can set further fields
            // that are written together with the status. A real deletion does not call it.
            if (m_decl.beforeDelete)
                m_decl.beforeDelete(*this);
            m_dataSet->Post();
        }
        if (apply() != 0) {
            reason = reasonOf(m_lastApplyCode, m_lastApplyError, true);
        } else if (const QString late = afterDelete(); !late.isEmpty()) {
            // Deleted (or made inactive) already: that is what the user is told.
            r = RegistrationResult::Notice(QStringLiteral("O registro foi excluído, mas a exclusão não foi concluída: ") + late);
        }
    } catch (const DataSetError& e) {
        reason = reasonOf(e.code(), e.message(), true);
    } catch (const DbError& e) {
        reason = reasonOf(int(e.code()), e.message(), true);
    }
    if (!reason.isEmpty()) {
        try {
            if (IsEditing())
                m_dataSet->Cancel();
            // Without this the rejected deletion or status change would stay pending in the
            // dataset.
            m_dataSet->CancelUpdates();
        } catch (const DataSetError&) {
        }
        r = failure(kDeleteRefused, reason, QStringLiteral("Erro ao excluir registro"));
    }
    m_dataSet->Close();
    emit recordShown();
    return r;
}

// Field names are compared without regard to case. The pointer refers into the declaration's own
// list, so it must not be kept beyond the module; null means that the field has no look-up.
const RegistrationLookup* RegistrationModule::Lookup(const QString& field) const
{
    for (const RegistrationLookup& l : m_decl.lookups)
        if (l.field.compare(field, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

namespace {

// Takes the dataset as an argument because look-ups also work on detail rows, whose state differs
// from that of the record read by IsEditing.
bool editing(const ClientDataSet& record)
{
    return record.State() == DataSetState::Edit || record.State() == DataSetState::Insert;
}

bool blankValue(const ClientDataSet& record, const QString& field)
{
    return blank(record.FieldByName(field));
}

} // namespace

void RegistrationModule::clearDisplay(ClientDataSet& record, const RegistrationLookup& lookup)
{
    if (!editing(record))
        return;
    for (const auto& [column, field] : lookup.display)
        record.FieldByName(field)->clear();
}

// Looks a code up, fills the display fields from the row found and answers Refused when there is
// none. With atSave a database error is rethrown, so that it ends the save instead of looking like
// an invalid code.
RegistrationResult RegistrationModule::lookupValue(ClientDataSet& record, const RegistrationLookup& l, const QVariant& code,
                                                   bool atSave)
{
    RegistrationResult r;
    // Clearing comes before the query, so a code that is refused or cannot be read does not keep
    // the description of the previous one.
    if (l.clearDisplay)
        clearDisplay(record, l);
    QStringList columns;
    for (const auto& [column, field] : l.display)
        columns << column;
    // With no display fields the key column is selected instead; the statement stays valid and
    // serves as a plain test of existence.
    if (columns.isEmpty())
        columns << l.keyColumn;
    // Table and column names are the declaration's constants; the codes are bound.
    QString sql = QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE %3 = :CODE").arg(columns.join(QStringLiteral(", ")), l.table, l.keyColumn);
    QVariantMap params{{QStringLiteral("CODE"), code}};
    // With display columns NOME and UF, a condition and one sameAs pair, the text becomes SELECT
    // FIRST 1 NOME, UF FROM CIDADE WHERE ID = :CODE AND (ATIVO = 'S') AND PAIS = :SAME0. The
    // parentheses keep an OR inside the condition from widening the match.
    if (!l.condition.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(l.condition);
    // Each pair demands that a column of the looked-up table equal a field of this record. The
    // numbered names SAME0, SAME1 and so on keep the parameters apart.
    for (int i = 0; i < l.sameAs.size(); ++i) {
        const QString name = QStringLiteral("SAME%1").arg(i);
        sql += QStringLiteral(" AND %1 = :%2").arg(l.sameAs[i].first, name);
        const DataField* same = record.FieldByName(l.sameAs[i].second);
        params.insert(name, same->isNull() ? QVariant() : same->value());
    }
    DbResult found;
    try {
        found = m_decl.basic ? m_decl.basic->Prepared(sql).query(params) : connection().query(sql, params);
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro ao executar Description - ") + e.message());
        if (atSave)
            throw;
        r.kind = RegistrationResult::Failed;
        r.field = l.field;
        r.message = QStringLiteral("Erro ao consultar o código");
        r.reason = reasonOf(int(e.code()), e.message());
        return r;
    }
    if (found.isEmpty()) {
        r.kind = RegistrationResult::Refused;
        r.field = l.field;
        r.message = l.invalidMessage;
        return r;
    }
    // Result columns are taken by position, so they must stay in the order of the display list
    // from which the SELECT was built. A record that is merely shown is checked but not changed.
    if (editing(record)) {
        for (int i = 0; i < l.display.size(); ++i)
            record.FieldByName(l.display[i].second)->setValue(found.value(0, i));
    }
    return r;
}

RegistrationResult RegistrationModule::checkTyped(ClientDataSet& record, const RegistrationLookup& l, const QString& typed)
{
    RegistrationResult r;
    if (typed.trimmed().isEmpty()) {
        if (l.clearDisplay)
            clearDisplay(record, l);
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    int code = 0;
    if (!parseCode(typed, code)) {
        if (l.clearDisplay)
            clearDisplay(record, l);
        r.kind = RegistrationResult::Refused;
        r.field = l.field;
        r.message = l.invalidMessage;
        return r;
    }
    DataField* f = record.FieldByName(l.field);
    // The code enters the record before the table is asked, and an equal value is not written
    // again. A record not being edited is left alone and just looked up.
    if (editing(record) && (f->isNull() || f->value() != QVariant(code)))
        f->setValue(code);
    return lookupValue(record, l, code, false);
}

// A blank field gets the "required" message and is not queried. A code of 0 is not blank, so it
// goes to the table like any other.
RegistrationResult RegistrationModule::checkHeld(ClientDataSet& record, const RegistrationLookup& l)
{
    if (blankValue(record, l.field)) {
        RegistrationResult r;
        r.kind = RegistrationResult::Refused;
        r.field = l.field;
        r.message = l.requiredMessage;
        return r;
    }
    return lookupValue(record, l, record.FieldByName(l.field)->value(), true);
}

RegistrationResult RegistrationModule::CheckLookup(const QString& field, const QString& typed)
{
    const RegistrationLookup* l = Lookup(field);
    // Asking for an undeclared field is a mistake in the calling code, not in the user's input,
    // hence an exception instead of a result.
    if (!l)
        throw DataSetError(QStringLiteral("O cadastro '%1' não consulta o campo '%2'").arg(m_decl.name, field));
    return checkTyped(*m_dataSet, *l, typed);
}

RegistrationResult RegistrationModule::CheckLookup(const QString& field)
{
    const RegistrationLookup* l = Lookup(field);
    if (!l)
        throw DataSetError(QStringLiteral("O cadastro '%1' não consulta o campo '%2'").arg(m_decl.name, field));
    return checkHeld(*m_dataSet, *l);
}

RegistrationResult RegistrationModule::CheckDetailLookup(ClientDataSet& detail, const RegistrationLookup& lookup,
                                                         const QString& typed)
{
    return checkTyped(detail, lookup, typed);
}

RegistrationResult RegistrationModule::CheckDetailLookup(ClientDataSet& detail, const RegistrationLookup& lookup)
{
    return checkHeld(detail, lookup);
}

// Takes just the SQL text from the query for the detail and links it to the record by a field that
// has the same name on both sides.
ClientDataSet* RegistrationModule::NestedDataSet(SqlQuery* query, const QString& name, const QString& linkField)
{
    query->setParent(this);
    auto* detail = new ClientDataSet(this);
    detail->setObjectName(name);
    detail->SetCommandText(query->SQL());
    detail->SetMasterLink(m_dataSet, {{linkField, linkField}});
    // Key changes must cascade because a new record gets its final key at the save, after detail
    // rows may already have been entered under the placeholder.
    m_dataSet->SetCascadeDeletes(true);
    m_dataSet->SetCascadeUpdates(true);
    return detail;
}

bool RegistrationModule::IsRowEditing(const ClientDataSet& detail)
{
    return editing(detail);
}

// One row at a time: with another row open the answer is false, so its unposted input is neither
// posted nor lost by the Append.
bool RegistrationModule::StartRowInsert(ClientDataSet& detail)
{
    if (!IsEditing() || editing(detail) || !detail.Active())
        return false;
    detail.Append();
    return true;
}

bool RegistrationModule::StartRowEdit(ClientDataSet& detail)
{
    if (!IsEditing() || editing(detail) || !detail.Active() || detail.IsEmpty())
        return false;
    detail.Edit();
    return true;
}

// Relies on StartRowEdit for its conditions, so it also answers false for an empty detail or while
// another row is open. The row stays in the dataset, and the change is written with the record.
bool RegistrationModule::MarkRowInactive(ClientDataSet& detail, const QString& statusField)
{
    if (!StartRowEdit(detail))
        return false;
    detail.FieldByName(statusField)->setAsString(QStringLiteral("I"));
    detail.Post();
    return true;
}

void RegistrationModule::CancelRow(ClientDataSet& detail)
{
    if (editing(detail))
        detail.Cancel();
}

// Writes the code alone. The display fields are filled by CheckLookup, which the caller can run
// afterwards.
void RegistrationModule::SetLookupCode(const QString& field, const QVariant& code)
{
    if (!IsEditing())
        return;
    SetValue(field, code);
}

RegistrationSearchRequest RegistrationModule::SearchRequest() const
{
    RegistrationSearchRequest q;
    // A search kind of 0 means that none is declared, and the request stays closed.
    q.open = m_decl.search.kind != 0;
    q.caption = m_decl.search.caption;
    q.kind = m_decl.search.kind;
    return q;
}

RegistrationSearchRequest RegistrationModule::LookupSearchRequest(const QString& field) const
{
    RegistrationSearchRequest q;
    const RegistrationLookup* l = Lookup(field);
    // Unlike CheckLookup, an undeclared field is no error here: the caller gets a closed request
    // and the button does nothing.
    if (!l || l->search.kind == 0)
        return q;
    q.caption = l->search.caption;
    q.kind = l->search.kind;
    q.open = true;
    // Some searches depend on another field of the record. If that field holds 12, the search
    // opens with KeyFilter "12"; if it is blank or no record is shown, it does not open, since the
    // list would be unfiltered.
    if (!l->searchKeyFilterField.isEmpty()) {
        q.open = HasRecord() && !IsBlank(l->searchKeyFilterField);
        q.filters.KeyFilter = q.open ? Text(l->searchKeyFilterField) : QString();
    }
    return q;
}
