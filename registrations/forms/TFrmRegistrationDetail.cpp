/*
 * Edits one nested list through a RegistrationModule. A click calls the module, the module changes
 * the dataset, and the dataset's stateChanged and dataChanged signals lead to applyState, which
 * sets the buttons and the edit panel; the click handlers themselves just choose the page, place
 * the focus and show the answer. Closing, by the window or by reject, passes through mayClose,
 * which lets an idle dialog go and either refuses or cancels an open edit.
 */
#include "registrations/forms/TFrmRegistrationDetail.h"

#include "registrations/RegistrationModule.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/TFrmPadrao.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

// Members are initialised in the header's order, whatever the order here. PageControl1,
// tbRegistration and tbSearch are declared before m_panel, so their nullptr defaults are set
// before buildLayout assigns them; moved below m_panel, they would be reset to null after the
// pages were made. m_fields needs m_panel and m_source and so must stay declared after both.
TFrmRegistrationDetail::TFrmRegistrationDetail(RegistrationModule* module, Layout layout, QWidget* parent)
    : TFrmPadraoCad2(parent)
    , m_module(module)
    , m_source(new DataSource(this, module->dataSet()))
    , m_panel(buildLayout(layout))
    , m_fields(m_panel, m_source)
    , m_lookups(this, module)
{
    // As a child QObject the module is deleted by the base destructor, after m_lookups, which was
    // handed it, has gone.
    m_module->setParent(this);
    DBGrid1->setDataSource(m_source);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmRegistrationDetail::btnSairClick);
    connect(m_module->dataSet(), &ClientDataSet::stateChanged, this, [this] { applyState(); });
    connect(m_module->dataSet(), &ClientDataSet::dataChanged, this, [this] { applyState(); });
    // No signal has come yet, so the first state is read by hand.
    applyState();
}

TFrmRegistrationDetail::~TFrmRegistrationDetail() = default;

QWidget* TFrmRegistrationDetail::buildLayout(Layout layout)
{
    auto* area = new QVBoxLayout(pnDados);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnText"));
    // Made without a parent, like the panel; the layout it is added to gives it one. Each branch
    // below must place both, or the one left out would stay a separate widget that nobody deletes.
    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    if (layout == Layout::Pages) {
        PageControl1 = new QTabWidget(pnDados);
        PageControl1->setObjectName(QStringLiteral("PageControl1"));
        tbRegistration = new QWidget;
        tbRegistration->setObjectName(QStringLiteral("tbRegistration"));
        (new QVBoxLayout(tbRegistration))->addWidget(panel);
        tbSearch = new QWidget;
        tbSearch->setObjectName(QStringLiteral("tbSearch"));
        (new QVBoxLayout(tbSearch))->addWidget(DBGrid1);
        PageControl1->addTab(tbRegistration, QStringLiteral("   Dados    "));
        PageControl1->addTab(tbSearch, QStringLiteral("  Consulta   "));
        area->addWidget(PageControl1);
    } else if (layout == Layout::GridAbove) {
        // Stretch 1 against the panel's 0 gives spare height to the grid.
        area->addWidget(DBGrid1, 1);
        area->addWidget(panel);
    } else {
        area->addWidget(panel);
        area->addWidget(DBGrid1, 1);
    }
    return panel;
}

void TFrmRegistrationDetail::setGridColumns(const QList<DBGridColumn>& columns)
{
    DBGrid1->setColumns(columns);
}

void TFrmRegistrationDetail::showList()
{
    // Without pages PageControl1 is null and this does nothing, so callers need not ask for the
    // layout.
    if (PageControl1)
        PageControl1->setCurrentWidget(tbSearch);
}

void TFrmRegistrationDetail::showEditPanel()
{
    if (PageControl1)
        PageControl1->setCurrentWidget(tbRegistration);
}

void TFrmRegistrationDetail::showEvent(QShowEvent* event)
{
    TFrmPadraoCad2::showEvent(event);
    // A QTabWidget starts on the first tab added, the edit page, so the list is chosen here.
    showList();
}

void TFrmRegistrationDetail::applyState()
{
    const bool editing = m_module->IsEditing();
    btnInsert->setEnabled(!editing);
    btnEdit->setEnabled(!editing);
    btnDelete->setEnabled(!editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    // Disabling the panel disables its child controls too, and a disabled control cannot hold the
    // focus; btnPostClick therefore looks for a new place for it.
    editPanel()->setEnabled(editing);
}

void TFrmRegistrationDetail::AfterPost()
{
}

void TFrmRegistrationDetail::AfterCancel()
{
}

void TFrmRegistrationDetail::showResult(const RegistrationResult& r)
{
    // The control is focused before the message appears; a field without a control here gets the
    // message alone. A result of neither kind shows nothing, so btnDeleteClick can pass its result
    // on unchecked.
    if (r.kind == RegistrationResult::Refused) {
        if (QWidget* control = ControlOfField(this, r.field))
            FocusOnItsPage(control, this);
        MsgWarning(r.message);
    } else if (r.kind == RegistrationResult::Failed) {
        MsgError(r.text());
    }
}

void TFrmRegistrationDetail::btnInsertClick()
{
    // The order matters: starting the edit lets applyState enable the panel, then its page is
    // shown, and then the control can take the focus.
    m_module->StartInsert();
    showEditPanel();
    TFrmPadrao::FocusControl(m_first);
}

void TFrmRegistrationDetail::btnEditClick()
{
    if (!m_module->StartEdit())
        return;
    showEditPanel();
    TFrmPadrao::FocusControl(m_first);
}

void TFrmRegistrationDetail::btnPostClick()
{
    // What is being typed counts.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const QPointer<QWidget> typedIn = QApplication::focusWidget();
    const RegistrationResult r = m_module->Save();
    if (r.ok()) {
        showList();
        AfterPost();
    } else {
        showResult(r);
    }
    // The focus stays in the dialog, so that its keys go on working: where it was
    // typed in when the row is still being edited, else the list's first control.
    // The window's own focus widget: a window that a closed dialog left inactive
    // gets it back when it is activated.
    if (QWidget* now = window()->focusWidget(); now && isAncestorOf(now))
        return;
    if (!r.ok() && typedIn && typedIn->isEnabled() && typedIn->isVisible()) {
        typedIn->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With pages, the search stays on the current one, so the focus cannot land on the hidden
    // page.
    QWidget* page = PageControl1 ? PageControl1->currentWidget() : this;
    for (QWidget* w : page->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void TFrmRegistrationDetail::btnCancelClick()
{
    // Outside an edit AfterCancel does not run, so an override can rely on an edit having been
    // dropped.
    if (!m_module->IsEditing())
        return;
    m_module->Cancel();
    showList();
    AfterCancel();
}

void TFrmRegistrationDetail::btnDeleteClick()
{
    // Checked before the question, so the user is not asked about a row that cannot be deleted
    // now.
    if (!m_module->HasRecord() || m_module->dataSet()->IsEmpty() || m_module->IsEditing())
        return;
    if (!MsgConfirm(m_module->declaration().deleteQuestion))
        return;
    showResult(m_module->Delete());
    showList();
}

void TFrmRegistrationDetail::btnSairClick()
{
    close();
}

void TFrmRegistrationDetail::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    auto* edit = qobject_cast<DBEdit*>(focus);
    if (enter && edit && m_lookups.contains(edit)) {
        // A code the lookup refused keeps the focus; a known one moves on.
        key = 0;
        if (m_lookups.check(edit))
            focusNextChild();
        return;
    }
    TFrmPadraoCad2::FormKeyDown(key, shift);
}

bool TFrmRegistrationDetail::mayClose()
{
    // The answer has a side effect: with refusal off, asking during an edit cancels that edit.
    if (!m_module->IsEditing())
        return true;
    if (m_refuseClose) {
        MsgWarning(QStringLiteral("A operação deve ser encerrada!"));
        return false;
    }
    // A row left half-typed is not posted behind the user's back.
    m_module->Cancel();
    return true;
}

void TFrmRegistrationDetail::closeEvent(QCloseEvent* event)
{
    // Stays true unless mayClose returns false: if an exception in it is caught by RunGuarded, the
    // dialog closes.
    bool may = true;
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [&] { may = mayClose(); });
    if (may)
        TFrmPadraoCad2::closeEvent(event);
    else
        event->ignore();
}

void TFrmRegistrationDetail::reject()
{
    // Escape in a QDialog arrives here without a close event, so the check is needed here as well.
    // QDialog's closeEvent itself calls reject, so one closing may ask twice; by then the edit is
    // cancelled and the second answer is true.
    bool may = true;
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [&] { may = mayClose(); });
    if (may)
        TFrmPadraoCad2::reject();
}
