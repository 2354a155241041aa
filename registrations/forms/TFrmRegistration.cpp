/*
 * Connects a registration window to its module: button handlers call the module, and the result
 * that comes back decides which message appears and where the focus goes. The dataset's state
 * drives the buttons and the data area through applyState(), so the handlers here do not switch
 * them one by one. A save first takes in the control being typed in, then saves, asks if the
 * module wants a confirmation, and finally places the focus. The builder calls pass through one
 * current panel, which buildOn() selects. Derived forms add behaviour in RecordShown() and
 * AfterSave().
 */
#include "registrations/forms/TFrmRegistration.h"

#include "registrations/RegistrationModule.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QPointer>

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The module must not be null, since its dataset is read while the members are being set up. The
// data source is declared before the field panel, which needs it when it is built.
TFrmRegistration::TFrmRegistration(RegistrationModule* module, QWidget* parent)
    : TFrmPadraoCad1(parent)
    , m_module(module)
    , m_source(new DataSource(this, module->dataSet()))
    , m_fields(pnDados, m_source)
    , m_lookups(this, module)
{
    // As the form's child, the module is deleted together with the form.
    m_module->setParent(this);
    m_source->setObjectName(QStringLiteral("ds") + m_module->declaration().name);
    connect(m_module->dataSet(), &ClientDataSet::stateChanged, this, [this] { applyState(); });
    // The buttons are brought up to date before the hook runs, so an override finds the controls
    // already in their new state.
    connect(m_module, &RegistrationModule::recordShown, this, Guarded(this, QStringLiteral("RecordShown"), [this] {
                applyState();
                RecordShown();
            }));
    // No signal has arrived yet, so the starting state is set by hand.
    applyState();
}

TFrmRegistration::~TFrmRegistration() = default;

// Insert, edit, delete and search are the exact opposite of post, cancel and the data area. Delete
// is enabled even with no record shown; btnDeleteClick() tests for that itself.
void TFrmRegistration::applyState()
{
    const bool editing = m_module->IsEditing();
    for (QPushButton* b : {static_cast<QPushButton*>(btnInsert), static_cast<QPushButton*>(btnEdit),
                           static_cast<QPushButton*>(btnDelete), static_cast<QPushButton*>(btnSearch)})
        b->setEnabled(!editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    pnDados->setEnabled(editing);
}

void TFrmRegistration::RecordShown()
{
}

void TFrmRegistration::AfterSave()
{
}

// Names are compared in upper case, so a control registered for "cit_id" is found under "CIT_ID".
// A registered control wins over a bound one; if it has since been destroyed, its QPointer is null
// and the search of the data area takes over.
QWidget* TFrmRegistration::controlFor(const QString& field) const
{
    const auto given = m_fieldControls.constFind(field.toUpper());
    if (given != m_fieldControls.constEnd() && *given)
        return *given;
    return ControlOfField(pnDados, field);
}

void TFrmRegistration::setFieldControl(const QString& field, QWidget* control)
{
    m_fieldControls.insert(field.toUpper(), control);
}

void TFrmRegistration::focusField(const QString& field)
{
    FocusOnItsPage(controlFor(field), this);
}

// Only a refusal has a field to return to. Results other than Refused and Failed show nothing
// here.
void TFrmRegistration::showResult(const RegistrationResult& r)
{
    if (r.kind == RegistrationResult::Refused) {
        focusField(r.field);
        MsgWarning(r.message);
    } else if (r.kind == RegistrationResult::Failed) {
        MsgError(r.text());
    }
}

void TFrmRegistration::addLookupField(DBEdit* edit, QPushButton* button)
{
    m_lookups.add(edit, button);
}

bool TFrmRegistration::checkLookupField(DBEdit* edit)
{
    return m_lookups.check(edit);
}

void TFrmRegistration::searchLookupField(DBEdit* edit)
{
    m_lookups.search(edit);
}

void TFrmRegistration::btnInsertClick()
{
    // The insert has to start first: the change of state enables the data area, and a disabled
    // control would not take the focus.
    m_module->StartInsert();
    edtCodigo->clear();
    FocusControl(m_first);
}

void TFrmRegistration::btnEditClick()
{
    // When the module does not start the edit, the code box and the focus stay as they are.
    if (!m_module->StartEdit())
        return;
    edtCodigo->clear();
    FocusControl(m_first);
}

// Must run before the save reads the record. The result is null when the focus was outside this
// form, and it is a QPointer because the control may be destroyed before the focus is given back.
QPointer<QWidget> TFrmRegistration::leaveTypedControl()
{
    // A control still being typed in writes what it holds when it is left.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return {};
    focus->clearFocus();
    return focus;
}

void TFrmRegistration::keepFocusAfterSave(const QPointer<QWidget>& typedIn, bool saved, const QString& code)
{
    // The focus never stays outside the form: its keys and shortcuts must go on
    // working. A saved record shows its code in the code box, which takes the focus.
    if (saved) {
        edtCodigo->setText(code);
        edtCodigo->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The window's own focus widget: a window that a closed dialog left inactive
    // gets it back when it is activated.
    if (QWidget* now = window()->focusWidget(); now && isAncestorOf(now))
        return;
    // A control that is disabled or hidden by now cannot take the focus, so the code box takes it
    // instead.
    if (typedIn && typedIn->isEnabled() && typedIn->isVisible())
        typedIn->setFocus(Qt::OtherFocusReason);
    else
        edtCodigo->setFocus(Qt::OtherFocusReason);
}

// The condition covers both tests: with no key field declared, or with no record, the code is
// empty; otherwise it is the key's value as text.
QString TFrmRegistration::savedCode() const
{
    const QString key = m_module->declaration().keyField;
    return key.isEmpty() || !m_module->HasRecord() ? QString() : m_module->Value(key).toString();
}

void TFrmRegistration::btnPostClick()
{
    const QPointer<QWidget> typedIn = leaveTypedControl();
    RegistrationResult r = m_module->Save();
    // The module may answer with a question instead of saving. Yes repeats the save with true, and
    // that second result is handled like a first one; No leads back to the field in question, with
    // nothing saved by this handler.
    if (r.kind == RegistrationResult::Confirm) {
        if (!MsgConfirm(r.message)) {
            focusField(r.field);
            keepFocusAfterSave(typedIn, false);
            return;
        }
        r = m_module->Save(true);
    }
    if (r.ok()) {
        // The code is read before AfterSave(), because an override may load or close a record and
        // the key would then be a different one or gone.
        const QString code = savedCode();
        AfterSave();
        keepFocusAfterSave(typedIn, true, code);
        // Saved, with something the user must know (what followed the save failed).
        if (!r.message.isEmpty())
            MsgWarning(r.message);
        return;
    }
    showResult(r);
    keepFocusAfterSave(typedIn, false);
}

void TFrmRegistration::btnCancelClick()
{
    m_module->Cancel();
}

void TFrmRegistration::btnDeleteClick()
{
    // Guards calls that do not come from the button, which is disabled during editing but not when
    // there is no record.
    if (!m_module->HasRecord() || m_module->IsEditing())
        return;
    if (!MsgConfirm(m_module->declaration().deleteQuestion))
        return;
    const RegistrationResult r = m_module->Delete();
    if (!r.ok())
        showResult(r);
    else if (!r.message.isEmpty())
        MsgWarning(r.message);
}

void TFrmRegistration::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    const RegistrationSearchRequest request = m_module->SearchRequest();
    if (request.open) {
        const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
        // The chosen code is only put in the box; the record is loaded when Enter is pressed
        // there.
        if (!row.isEmpty())
            edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
    }
    // Puts the buttons back in line with the dataset, whatever the base class's handler did to
    // them.
    applyState();
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmRegistration::edtCodigoKeyDown()
{
    showLoad(m_module->LoadByCode(edtCodigo->text()));
}

// A code that was not found returns the focus without a message, while a refusal or failure also
// says why. A successful load falls to the default and leaves the focus alone.
void TFrmRegistration::showLoad(const RegistrationResult& r)
{
    switch (r.kind) {
    case RegistrationResult::NotFound:
        edtCodigo->setFocus(Qt::OtherFocusReason);
        break;
    case RegistrationResult::Refused:
        MsgWarning(r.message);
        edtCodigo->setFocus(Qt::OtherFocusReason);
        break;
    case RegistrationResult::Failed:
        MsgError(r.text());
        edtCodigo->setFocus(Qt::OtherFocusReason);
        break;
    default:
        break;
    }
}

void TFrmRegistration::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // The focus and the key are noted before the base class runs, because it receives the key by
    // reference and may move the focus. The tests below must concern the control in which Enter
    // was pressed.
    QWidget* focus = QApplication::focusWidget();
    const bool enter = isEnter(key);
    TFrmPadraoCad1::FormKeyDown(key, shift);
    if (!enter || !focus)
        return;
    if (focus == edtCodigo)
        edtCodigoKeyDown();
    else if (auto* edit = qobject_cast<DBEdit*>(focus); edit && m_lookups.contains(edit))
        checkLookupField(edit);
}

// Calls TFrmPadrao's version directly, past the class in between. Its refusal stands, and a record
// still in editing refuses the close as well.
void TFrmRegistration::FormCloseQuery(bool& canClose)
{
    TFrmPadrao::FormCloseQuery(canClose);
    if (m_module->IsEditing()) {
        canClose = false;
        MsgWarning(QStringLiteral("A operação deve ser encerrada!"));
    }
}

QGridLayout* TFrmRegistration::dataGrid()
{
    return m_fields.grid();
}

// Reuses the panel made earlier for the same page and source, so returning to a page adds no
// second one. The panels are held by pointer, which keeps m_current valid when the list grows.
// With a null page the source is ignored.
void TFrmRegistration::buildOn(QWidget* page, DataSource* source)
{
    if (!page) {
        m_current = &m_fields;
        return;
    }
    for (const auto& p : m_pages) {
        if (p->panel() == page && p->dataSource() == (source ? source : m_source)) {
            m_current = p.get();
            return;
        }
    }
    m_pages.push_back(std::make_unique<FieldPanel>(page, source ? source : m_source));
    m_current = m_pages.back().get();
}

// Looks in the data area first, then in each page given to buildOn(); a control placed by another
// builder gives nullptr.
QLabel* TFrmRegistration::labelFor(QWidget* control) const
{
    if (QLabel* label = m_fields.labelFor(control))
        return label;
    for (const auto& p : m_pages)
        if (QLabel* label = p->labelFor(control))
            return label;
    return nullptr;
}

// Like the other simple add calls, this places the control on the panel chosen by the last
// buildOn(), so the order of those calls decides where it lands.
DBEdit* TFrmRegistration::addEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                  int span, DBEdit::CharCase charCase)
{
    return m_current->addEdit(name, label, field, row, column, span, charCase);
}

DBCheckBox* TFrmRegistration::addCheckBox(const QString& name, const QString& caption, const QString& field,
                                          const QString& checked, const QString& unchecked, int row, int column)
{
    return m_current->addCheckBox(name, caption, field, checked, unchecked, row, column);
}

DBComboBox* TFrmRegistration::addComboBox(const QString& name, const QString& label, const QString& field,
                                          const QStringList& items, int row, int column, int span, const ChoiceStorage& storage)
{
    return m_current->addComboBox(name, label, field, items, row, column, span, storage);
}

DBRadioGroup* TFrmRegistration::addRadioGroup(const QString& name, const QString& caption, const QString& field,
                                              const QStringList& items, int row, int column, int span, const ChoiceStorage& storage)
{
    return m_current->addRadioGroup(name, caption, field, items, row, column, span, storage);
}

DBMemo* TFrmRegistration::addMemo(const QString& name, const QString& label, const QString& field, int row, int column,
                                  int span)
{
    return m_current->addMemo(name, label, field, row, column, span);
}

DBCurrencyEdit* TFrmRegistration::addCurrencyEdit(const QString& name, const QString& label, const QString& field, int row,
                                                  int column, int span)
{
    return m_current->addCurrencyEdit(name, label, field, row, column, span);
}

DBDateEdit* TFrmRegistration::addDateEdit(const QString& name, const QString& label, const QString& field, int row, int column)
{
    return m_current->addDateEdit(name, label, field, row, column);
}

BitButton* TFrmRegistration::addSearchButton(const QString& name, int row, int column)
{
    return m_current->addSearchButton(name, row, column);
}

DBEdit* TFrmRegistration::addDisplayEdit(const QString& name, const QString& field, int row, int column, int span)
{
    return m_current->addDisplayEdit(name, field, row, column, span);
}

TFrmRegistration::LookupRow TFrmRegistration::addLookupRow(const QString& editName, const QString& label, const QString& field,
                                                           const QString& buttonName, const QList<QPair<QString, QString>>& shown,
                                                           int row)
{
    // Uses the data area's panel rather than the current one, so a lookup row lands there even
    // after buildOn() has selected a tab.
    return m_lookups.addRow(m_fields, editName, label, field, buttonName, shown, row);
}
