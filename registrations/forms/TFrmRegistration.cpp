#include "registrations/forms/TFrmRegistration.h"

#include "registrations/RegistrationModule.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>

namespace {

// The field a data-aware control is bound to; empty for any other widget.
QString boundField(const QWidget* w)
{
    if (auto* c = qobject_cast<const DBEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBMemo*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBCheckBox*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBRadioGroup*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBComboBox*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBCurrencyEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBDateEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBLookupComboBox*>(w))
        return c->dataLink()->fieldName();
    return QString();
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TFrmRegistration::TFrmRegistration(RegistrationModule* module, QWidget* parent)
    : TFrmPadraoCad1(parent)
    , m_module(module)
{
    m_module->setParent(this);
    m_source = new DataSource(this, m_module->dataSet());
    m_source->setObjectName(QStringLiteral("ds") + m_module->declaration().name);
    connect(m_module->dataSet(), &ClientDataSet::stateChanged, this, [this] { applyState(); });
    connect(m_module, &RegistrationModule::recordShown, this, Guarded(this, QStringLiteral("RecordShown"), [this] {
                applyState();
                RecordShown();
            }));
    applyState();
}

TFrmRegistration::~TFrmRegistration() = default;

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

QWidget* TFrmRegistration::controlFor(const QString& field) const
{
    const auto given = m_fieldControls.constFind(field.toUpper());
    if (given != m_fieldControls.constEnd() && *given)
        return *given;
    for (QWidget* w : pnDados->findChildren<QWidget*>())
        if (boundField(w).compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void TFrmRegistration::setFieldControl(const QString& field, QWidget* control)
{
    m_fieldControls.insert(field.toUpper(), control);
}

void TFrmRegistration::focusField(const QString& field)
{
    QWidget* w = controlFor(field);
    if (!w)
        return;
    // A control on a page of tabs: that page comes to the front first.
    for (QWidget* page = w; page && page != this; page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr); tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    if (auto* group = qobject_cast<DBRadioGroup*>(w))
        w = group->button(group->itemIndex() >= 0 ? group->itemIndex() : 0);
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

void TFrmRegistration::showResult(const RegistrationResult& r)
{
    if (r.kind == RegistrationResult::Refused) {
        focusField(r.field);
        MsgWarning(r.message);
    } else if (r.kind == RegistrationResult::Failed) {
        MsgError(r.text());
    }
}

QString TFrmRegistration::lookupFieldOf(const QWidget* w) const
{
    return m_lookupEdits.value(const_cast<QWidget*>(w));
}

void TFrmRegistration::addLookupField(DBEdit* edit, QPushButton* button)
{
    m_lookupEdits.insert(edit, edit->dataLink()->fieldName());
    InstallCodeField(edit, Guarded(this, edit->objectName(), [this, edit] { searchLookupField(edit); }));
    if (button)
        ConnectGuarded(button, &QPushButton::clicked, this, [this, edit] { searchLookupField(edit); });
}

bool TFrmRegistration::checkLookupField(DBEdit* edit)
{
    const RegistrationResult r = m_module->CheckLookup(lookupFieldOf(edit), edit->text());
    if (r.kind == RegistrationResult::Refused || r.kind == RegistrationResult::Failed) {
        showResult(r);
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void TFrmRegistration::searchLookupField(DBEdit* edit)
{
    const QString field = lookupFieldOf(edit);
    const RegistrationSearchRequest request = m_module->LookupSearchRequest(field);
    if (!request.open || !m_module->IsEditing())
        return;
    const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
    if (!row.isEmpty())
        m_module->SetLookupCode(field, row.value(QStringLiteral("Codigo")));
    edit->setFocus(Qt::OtherFocusReason);
}

void TFrmRegistration::btnInsertClick()
{
    m_module->StartInsert();
    edtCodigo->clear();
    FocusControl(m_first);
}

void TFrmRegistration::btnEditClick()
{
    if (!m_module->StartEdit())
        return;
    edtCodigo->clear();
    FocusControl(m_first);
}

void TFrmRegistration::btnPostClick()
{
    // A control still being typed in writes what it holds when it is left.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const RegistrationResult r = m_module->Save();
    if (r.ok()) {
        edtCodigo->clear();
        AfterSave();
        return;
    }
    showResult(r);
}

void TFrmRegistration::btnCancelClick()
{
    m_module->Cancel();
}

void TFrmRegistration::btnDeleteClick()
{
    if (!m_module->HasRecord() || m_module->IsEditing())
        return;
    if (!MsgConfirm(QStringLiteral("Deseja excluir este Registro? ")))
        return;
    const RegistrationResult r = m_module->Delete();
    if (!r.ok())
        showResult(r);
}

void TFrmRegistration::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    const RegistrationSearchRequest request = m_module->SearchRequest();
    if (request.open) {
        const QVariantMap row = RunSearchDialog(this, request.caption, request.kind, request.filters);
        if (!row.isEmpty())
            edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
    }
    applyState();
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmRegistration::edtCodigoKeyDown()
{
    const RegistrationResult r = m_module->LoadByCode(edtCodigo->text());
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
    QWidget* focus = QApplication::focusWidget();
    const bool enter = isEnter(key);
    TFrmPadraoCad1::FormKeyDown(key, shift);
    if (!enter || !focus)
        return;
    if (focus == edtCodigo)
        edtCodigoKeyDown();
    else if (auto* edit = qobject_cast<DBEdit*>(focus); edit && m_lookupEdits.contains(edit))
        checkLookupField(edit);
}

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
    if (!m_grid) {
        m_grid = new QGridLayout(pnDados);
        m_grid->setColumnStretch(100, 1);
        m_grid->setRowStretch(100, 1);
    }
    return m_grid;
}

QWidget* TFrmRegistration::place(QWidget* control, const QString& label, int row, int column, int span)
{
    QGridLayout* grid = dataGrid();
    if (!label.isNull()) {
        auto* caption = new QLabel(label, pnDados);
        caption->setBuddy(control);
        grid->addWidget(caption, row * 2, column, 1, span);
        m_labels.insert(control, caption);
    }
    grid->addWidget(control, row * 2 + 1, column, 1, span);
    return control;
}

DBEdit* TFrmRegistration::addEdit(const QString& name, const QString& label, const QString& field, int row, int column,
                                  int span, DBEdit::CharCase charCase)
{
    auto* e = new DBEdit(pnDados);
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    if (charCase != DBEdit::CharCase::Normal)
        e->setCharCase(charCase);
    place(e, label, row, column, span);
    return e;
}

DBCheckBox* TFrmRegistration::addCheckBox(const QString& name, const QString& caption, const QString& field,
                                          const QString& checked, const QString& unchecked, int row, int column)
{
    auto* c = new DBCheckBox(caption, pnDados);
    c->setObjectName(name);
    c->setDataSource(m_source);
    c->setDataField(field);
    c->setValues(checked, unchecked);
    place(c, QString(), row, column, 1);
    return c;
}

DBComboBox* TFrmRegistration::addComboBox(const QString& name, const QString& label, const QString& field,
                                          const QStringList& items, int row, int column, int span, const ChoiceStorage& storage)
{
    auto* c = new DBComboBox(pnDados);
    c->setObjectName(name);
    c->setItems(items);
    c->setStorage(storage);
    c->setDataSource(m_source);
    c->setDataField(field);
    place(c, label, row, column, span);
    return c;
}

DBRadioGroup* TFrmRegistration::addRadioGroup(const QString& name, const QString& caption, const QString& field,
                                              const QStringList& items, int row, int column, int span, const ChoiceStorage& storage)
{
    auto* g = new DBRadioGroup(caption, pnDados);
    g->setObjectName(name);
    g->setItems(items, int(items.size()));
    g->setStorage(storage);
    g->setDataSource(m_source);
    g->setDataField(field);
    place(g, QString(), row, column, span);
    return g;
}

DBMemo* TFrmRegistration::addMemo(const QString& name, const QString& label, const QString& field, int row, int column,
                                  int span)
{
    auto* m = new DBMemo(pnDados);
    m->setObjectName(name);
    m->setDataSource(m_source);
    m->setDataField(field);
    m->setMaximumHeight(80);
    place(m, label, row, column, span);
    return m;
}

DBCurrencyEdit* TFrmRegistration::addCurrencyEdit(const QString& name, const QString& label, const QString& field, int row,
                                                  int column, int span)
{
    auto* e = new DBCurrencyEdit(pnDados);
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, span);
    return e;
}

DBDateEdit* TFrmRegistration::addDateEdit(const QString& name, const QString& label, const QString& field, int row, int column)
{
    auto* e = new DBDateEdit(pnDados);
    e->setObjectName(name);
    e->setDataSource(m_source);
    e->setDataField(field);
    place(e, label, row, column, 1);
    return e;
}

BitButton* TFrmRegistration::addSearchButton(const QString& name, int row, int column)
{
    auto* b = new BitButton(QString(), pnDados);
    b->setObjectName(name);
    b->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    b->setFocusPolicy(Qt::NoFocus);
    place(b, QString(), row, column, 1);
    return b;
}

DBEdit* TFrmRegistration::addDisplayEdit(const QString& name, const QString& field, int row, int column, int span)
{
    DBEdit* e = addEdit(name, QString(), field, row, column, span);
    e->setFieldReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

TFrmRegistration::LookupRow TFrmRegistration::addLookupRow(const QString& editName, const QString& label, const QString& field,
                                                           const QString& buttonName, const QList<QPair<QString, QString>>& shown,
                                                           int row)
{
    LookupRow r;
    r.code = addEdit(editName, label, field, row, 0);
    r.button = addSearchButton(buttonName, row, 1);
    int column = 2;
    for (const auto& [name, shownField] : shown)
        r.shown << addDisplayEdit(name, shownField, row, column++);
    addLookupField(r.code, r.button);
    return r;
}
