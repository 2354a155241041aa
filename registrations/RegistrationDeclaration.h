#pragma once
// What one registration is, as data: the catalogue query it edits, its key and the
// key sequence, its search, the defaults of a new record, the checks of a save in
// their order, the codes of other tables it looks up, nested rows whose keys are
// drawn at the parent's save, and how a delete is done. RegistrationModule runs it;
// a registration form only adds its controls. Plain value types; the functions they
// hold run on the UI thread with the module that runs the declaration.
//
//     RegistrationDeclaration d = basic.Registration(basic.sqqGroupProduct, "GroupProduct",
//                                                    "GRP_ID", "GRP_ID", {"Consulta Tipo de Produto", skGroupProduct});
//     d.lookups = {CodeLookup("SSP_ID", "SESSIONPRODUCT", {"SSP_DESCRIPTION"}, ...)};
//     d.checks = {RequireLookup("SSP_ID"),
//                 RequireText("GRP_DESCRIPTION", "O Campo Grupo de produto deve ser preenchido!")};

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class ClientDataSet;
class RegistrationModule;
class SqlQuery;
class TDmBasic;

// A search the form may open: caption and kind of the search dialog.
struct RegistrationSearch {
    QString caption;
    int kind = 0;
};

// One code of another table held by the record (a city, a section, a bank...): how it
// is checked on Enter and at save, what it shows, and its search.
struct RegistrationLookup {
    QString field;       // the record's code field, e.g. "CIT_ID"
    QString table;       // the table looked in, e.g. "CITY"
    QString keyColumn;   // its key column, e.g. "CIT_ID"
    // Columns of `table` copied into the record's display fields (column, field).
    QList<QPair<QString, QString>> display;
    // Further conditions: the column of `table` must equal the record's field (a group
    // within the record's section: {"SSP_ID", "SSP_ID"}). A null field matches nothing.
    QList<QPair<QString, QString>> sameAs;
    // A condition on the looked-up table's own columns, a constant of the declaration
    // ("PEO_STATUS = 'A'": only active rows count); empty for none.
    QString condition;
    QString requiredMessage; // the code is empty (at save)
    QString invalidMessage;  // no such row
    // The display fields are emptied before the look-up, so a wrong code shows nothing.
    bool clearDisplay = false;
    RegistrationSearch search;
    // Record field whose value filters the search (its KeyFilter); while it is empty
    // the search does not open.
    QString searchKeyFilterField;
};

// Thrown by a declaration's beforeWrite to refuse the save the way a failed check
// does: nothing is written, the record stays in editing, `field`'s control takes the
// focus and `message` is shown as a warning.
struct RegistrationRefusal {
    QString field;
    QString message;
};

// The usual lookup: `field` is also the key column of `table`, and the `display`
// columns go into the record's fields of the same names.
RegistrationLookup CodeLookup(const QString& field, const QString& table, const QStringList& display,
                              const QString& requiredMessage, const QString& invalidMessage, RegistrationSearch search);

// One check of a save: the field whose control takes the focus when it fails, and the
// test, which answers the warning text (empty when it passes). A test may also set
// derived values (the state code of a city, say). RegistrationChecks.h builds them.
struct RegistrationCheck {
    QString field;
    std::function<QString(RegistrationModule& module)> test;
    // Run by a save only, not by RegistrationModule::Check (a duplicate test that the
    // checks before opening a detail dialog leave out).
    bool saveOnly = false;
};

// A question a save asks once every check passed (a number moved backwards, say):
// the test answers the question's text when it applies, empty otherwise. The save
// goes on only when the user said yes; `field` takes the focus when they said no.
using RegistrationConfirmation = RegistrationCheck;

// Rows nested in the record (a detail client dataset) whose new rows get keys at the
// parent's save: rows inserted since the last save that still hold no key or the
// placeholder draw one from `sequence`. Rows read from the database keep theirs.
struct RegistrationDetail {
    ClientDataSet* dataSet = nullptr;
    QString keyField;
    QString sequence;
    int placeholderKey = 0;
};

struct RegistrationDeclaration {
    // The entity's name in component names (dsp + name, cds + name) and day-log lines.
    QString name;
    // The catalogue query the record is read from and written through, the fields
    // besides the key its updates compare, and the data module whose shared provider
    // and prepared look-ups the module uses (TDmBasic::Declare sets all three; with no
    // module the registration has a provider of its own).
    SqlQuery* query = nullptr;
    // A data module's own chain (its client dataset, on its provider) that the record
    // is edited through instead of a chain of the module's own: other subsystems read
    // and write the same dataset. The module neither owns it nor changes its settings.
    ClientDataSet* dataSet = nullptr;
    // The record is a row nested in another registration's record (`dataSet` is a
    // detail of that record): a save checks it, stamps it, keys it and posts it into
    // its dataset; the parent's save writes it. Cancel and delete touch that row only.
    bool nested = false;
    QStringList whereFields;
    TDmBasic* basic = nullptr;
    // Key column, also the query's parameter, and the SEQUENCES row new keys come from.
    QString keyField;
    QString sequence;
    // Shown in the key of a new record until its first save (99999 for salesmen, ...);
    // 0 leaves the key empty. Whether a record is new is never told by this value.
    int placeholderKey = 0;
    RegistrationSearch search;
    // Sets the defaults of a new record (the record is being inserted).
    std::function<void(ClientDataSet& record)> defaults;
    QList<RegistrationCheck> checks;
    // Asked in order after the checks; the first that applies stops the save until
    // the user confirms it (RegistrationResult::Confirm, then Save(true)).
    QList<RegistrationConfirmation> confirmations;
    QList<RegistrationLookup> lookups;
    QList<RegistrationDetail> details;
    // Deletion: physical (the row goes), or logical when `inactiveField` is set (the
    // field takes 'I' and the row stays).
    QString inactiveField;
    // Asked before a delete touches anything: a refusal text (shown as a warning, the
    // record is left as it was) or empty.
    std::function<QString(RegistrationModule& module)> deleteCheck;
    // A logical deletion's further marks (nested rows, flags), made with the record in
    // Edit after its inactive mark and written with it.
    std::function<void(RegistrationModule& module)> beforeDelete;
    // Runs once a delete was applied, before the dataset is closed.
    std::function<void(RegistrationModule& module)> afterDelete;
    // Runs on the client dataset once, before it first opens (display handlers, field
    // settings).
    std::function<void(ClientDataSet& record)> declareFields;
    // Runs after the checks passed and before the record is written (values the save
    // derives, such as a password's hash). Throwing RegistrationRefusal refuses the
    // save with a warning; any other exception fails it with its text.
    std::function<void(RegistrationModule& module)> beforeWrite;
    // Runs once the record was written (side effects that do not undo the save; the
    // hook reports its own failures).
    std::function<void(RegistrationModule& module)> afterWrite;
    // The error box of a save the database refused.
    QString saveErrorText = QStringLiteral("Erro ao grava registro");
    // The record's date column that takes the server's date at each save (some
    // tables name it SYSDATE); nothing is stamped when the record has no such field.
    QString dateField = QStringLiteral("SYS_DATE");
    // The question a delete asks first.
    QString deleteQuestion = QStringLiteral("Deseja excluir este Registro? ");
};
