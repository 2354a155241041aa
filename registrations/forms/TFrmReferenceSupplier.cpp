/*
 * Runs the dialog that edits the supplier rows of one product, over the reference list held by the
 * product service. A grid page and an entry page share one data source, so both follow the same
 * current row. Starting or editing a row switches to the entry page; posting checks it and closes
 * through accept(), while cancelling returns to the grid. The row's editing state lives in the
 * service, and showState() copies it to the buttons after a change. Ways out that go through
 * done() drop a row still in editing.
 */
#include "registrations/forms/TFrmReferenceSupplier.h"

#include "registrations/ProductCodes.h"
#include "registrations/ProductReferences.h"
#include "registrations/ProductService.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QTabWidget>
#include <QVBoxLayout>

// The service is kept as a plain pointer and used until done() has run, so it must outlive the
// dialog. Both pages are built here, and the grid page is put in front.
TFrmReferenceSupplier::TFrmReferenceSupplier(ProductService* products, QWidget* parent)
    : TFrmPadraoCad2(parent)
    , m_products(products)
{
    setObjectName(QStringLiteral("FrmReferenceSupplier"));
    setWindowTitle(QStringLiteral("Referência Fornecedor"));
    auto* source = new DataSource(this, products->references().rows());
    auto* layout = new QVBoxLayout(pnDados);
    pgReference = new QTabWidget(pnDados);
    pgReference->setObjectName(QStringLiteral("pgReference"));
    layout->addWidget(pgReference);

    tsDados = new QWidget;
    tsDados->setObjectName(QStringLiteral("tsDados"));
    // The panel is a local builder; the controls it places on the page stay in use after the
    // constructor has ended.
    FieldPanel f(tsDados, source);
    const auto upper = DBEdit::CharCase::Upper;
    DBEdit* description = f.addDisplayEdit(QStringLiteral("dbeDescription"), QStringLiteral("PRD_DESCRIPTION"), 0, 0, 4);
    // The product description is there for reading, so it is kept out of the focus order and
    // typing starts at the supplier.
    description->setFocusPolicy(Qt::NoFocus);
    dbeSupId = f.addEdit(QStringLiteral("dbeSupId"), QStringLiteral("Fornecedor"), QStringLiteral("SUP_ID"), 1, 0);
    btnSupId = f.addSearchButton(QStringLiteral("btnSupId"), 1, 1);
    f.addDisplayEdit(QStringLiteral("dbeSupName"), QStringLiteral("SUP_NAME"), 1, 2, 2);
    dbeReference = f.addEdit(QStringLiteral("dbeReference"), QStringLiteral("Referência"), QStringLiteral("PDS_IDSUP"), 2, 0, 2, upper);
    dbeReference->setCharLimit(30);
    ChoiceStorage byText;
    byText.kind = ChoiceStorage::Text;
    f.addComboBox(QStringLiteral("dbcEmbBuy"), QStringLiteral("Emb. Compra"), QStringLiteral("PDS_EMBBUY"), ReferencePackagings(), 2, 2, 1,
                  byText);
    dbeQtdeUnit = f.addCurrencyEdit(QStringLiteral("dbeQtdeUnit"), QStringLiteral("X"), QStringLiteral("PDS_QTDEUNIT"), 2, 3);
    f.addEdit(QStringLiteral("dbeBarCode"), QStringLiteral("EAN "), QStringLiteral("PDS_BARCODE"), 3, 0, 2)->setCharLimit(15);
    pgReference->addTab(tsDados, QStringLiteral("Dados"));

    tsConsulta = new QWidget;
    tsConsulta->setObjectName(QStringLiteral("tsConsulta"));
    auto* listLayout = new QVBoxLayout(tsConsulta);
    dbgReference = new DBGrid(tsConsulta);
    dbgReference->setObjectName(QStringLiteral("dbgReference"));
    dbgReference->setDataSource(source);
    dbgReference->setColumns(GridColumns({{"PDS_ID", "Código"}, {"PRD_DESCRIPTION", "Descrição"}, {"SUP_NAME", "Fornecedor"},
                                       {"PDS_IDSUP", "Referência"}, {"PDS_EMBBUY", "Emb. Compra"}, {"PDS_QTDEUNIT", "Peça"},
                                       {"PDS_STATUS", "Status"}}));
    listLayout->addWidget(dbgReference);
    pgReference->addTab(tsConsulta, QStringLiteral("Consulta"));

    // The code field's own search and the button beside it both end in btnSupIdClick(). Checking a
    // typed code on Enter is done in FormKeyDown().
    InstallCodeField(dbeSupId, Guarded(this, QStringLiteral("dbeSupId"), [this] { btnSupIdClick(); }));
    ConnectGuarded(btnSupId, &QPushButton::clicked, this, &TFrmReferenceSupplier::btnSupIdClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmReferenceSupplier::btnSairClick);
    pgReference->setCurrentWidget(tsConsulta);
    showState();
    resize(720, 420);
}

// Nothing in this class listens to the dataset's state, so each handler that starts or ends
// editing and keeps the dialog open has to call this itself.
void TFrmReferenceSupplier::showState()
{
    const bool editing = m_products->references().IsEditing();
    btnInsert->setEnabled(!editing);
    btnEdit->setEnabled(!editing);
    btnDelete->setEnabled(!editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    tsDados->setEnabled(editing);
}

void TFrmReferenceSupplier::btnInsertClick()
{
    // The rows belong to the product's record, so a new one is started only while the product
    // itself is in edit.
    if (!m_products->IsEditing())
        return;
    m_products->references().StartReference();
    // The entry page must be enabled before the focus is set, because Qt gives no focus to a
    // disabled control.
    showState();
    pgReference->setCurrentWidget(tsDados);
    dbeSupId->setFocus(Qt::OtherFocusReason);
}

void TFrmReferenceSupplier::btnEditClick()
{
    const RegistrationResult r = m_products->references().EditReference();
    // A refusal is explained to the user and leaves the page and the buttons as they were.
    if (r.kind == RegistrationResult::Refused) {
        MsgWarning(r.message);
        return;
    }
    if (!r.ok())
        return;
    showState();
    pgReference->setCurrentWidget(tsDados);
    dbeSupId->setFocus(Qt::OtherFocusReason);
}

void TFrmReferenceSupplier::btnDeleteClick()
{
    ClientDataSet* rows = m_products->references().rows();
    // With a closed or empty list there is no current row to retire, so the question is not asked.
    if (!rows->Active() || rows->IsEmpty())
        return;
    if (!MsgConfirm(QStringLiteral("Deseja excluir este Registro?")))
        return;
    m_products->references().RetireReference();
    pgReference->setCurrentWidget(tsConsulta);
    accept();
}

void TFrmReferenceSupplier::btnPostClick()
{
    // Leaving the control makes it write what was typed into the row before PostReference() checks
    // it. Without this, the last entry could be missing from the check.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const RegistrationResult r = m_products->references().PostReference();
    if (r.kind == RegistrationResult::Refused) {
        // The refused field's control is looked up by field name and focused on its page before
        // the warning. The dialog stays open with the row still there to correct.
        FocusOnItsPage(ControlOfField(pnDados, r.field), this);
        MsgWarning(r.message);
        return;
    }
    if (r.kind == RegistrationResult::Failed) {
        MsgError(r.text());
        return;
    }
    pgReference->setCurrentWidget(tsConsulta);
    showState();
    // accept() ends in done(), which cancels a row still in editing, so this point may be reached
    // only after PostReference() has succeeded.
    accept();
}

// Unlike posting and deleting, this keeps the dialog open, so the user can go on with another row.
void TFrmReferenceSupplier::btnCancelClick()
{
    m_products->references().CancelReference();
    showState();
    pgReference->setCurrentWidget(tsConsulta);
}

void TFrmReferenceSupplier::btnSairClick()
{
    accept();
}

// QDialog sends both accept() and reject() through here, which makes it the one place to drop an
// unfinished row. That has to happen before the base ends the dialog.
void TFrmReferenceSupplier::done(int result)
{
    // A row still being typed was never checked: it goes.
    if (m_products->references().IsEditing())
        m_products->references().CancelReference();
    TFrmPadraoCad2::done(result);
}

void TFrmReferenceSupplier::btnSupIdClick()
{
    if (!m_products->references().IsEditing())
        return;
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Fornecedores"), skSupplier);
    // An empty map means nothing was chosen, and the supplier stays as it was. Otherwise the code
    // is set in the field first, because checkSupplier() reads it back from the bound edit.
    if (!row.isEmpty()) {
        m_products->references().rows()->FieldByName(QStringLiteral("SUP_ID"))->setValue(row.value(QStringLiteral("Codigo")));
        checkSupplier();
    }
    dbeSupId->setFocus(Qt::OtherFocusReason);
}

// Checks the text in the box rather than the field, so a code just typed counts even before the
// edit has written it. Refused and Failed keep the focus on the supplier; other results count as
// passed and move on to the reference.
bool TFrmReferenceSupplier::checkSupplier()
{
    const RegistrationResult r = m_products->references().CheckSupplier(dbeSupId->text());
    if (r.kind == RegistrationResult::Refused || r.kind == RegistrationResult::Failed) {
        r.kind == RegistrationResult::Refused ? MsgWarning(r.message) : MsgError(r.text());
        dbeSupId->setFocus(Qt::OtherFocusReason);
        return false;
    }
    dbeReference->setFocus(Qt::OtherFocusReason);
    return true;
}

// Setting key to 0 marks Enter as used, so it is not handled a second time. An empty or blank
// supplier box goes on to the base class like other keys.
void TFrmReferenceSupplier::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && focus == dbeSupId && !dbeSupId->text().trimmed().isEmpty()) {
        key = 0;
        checkSupplier();
        return;
    }
    // Enter in the units field jumps to the post button, passing over the bar code below it.
    if (enter && focus == dbeQtdeUnit) {
        key = 0;
        btnPost->setFocus(Qt::OtherFocusReason);
        return;
    }
    TFrmPadraoCad2::FormKeyDown(key, shift);
}
