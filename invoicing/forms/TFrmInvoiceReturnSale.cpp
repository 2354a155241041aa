/*
 * Edits the current row of the module's cdsInvoiceReturn through a data-bound key field, with a
 * separate unbound edit for the number of a purchase invoice. The search fills that number and
 * CompanyId, Enter on it has LoadPurchaseKey read the key, and saving goes through SaveReturnKey.
 * Leaving by reject() cancels the row, whereas accept() follows a successful save and keeps it.
 */
#include "invoicing/forms/TFrmInvoiceReturnSale.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "invoicing/InvoiceReturnKeys.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSource.h"
#include "registrations/forms/FieldPanel.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>

TFrmInvoiceReturnSale::TFrmInvoiceReturnSale(TDmDriveSale& module, QWidget* parent)
    : TFrmPadraoCad2(parent)
    , m_dm(module)
{
    setObjectName(QStringLiteral("FrmInvoiceReturnSale"));
    setWindowTitle(QStringLiteral("Chave(s) Devolução"));
    dsInvoiceReturn = new DataSource(this, module.cdsInvoiceReturn);
    dsInvoiceReturn->setObjectName(QStringLiteral("dsInvoiceReturn"));
    FieldPanel panel(pnDados, dsInvoiceReturn);
    edtCodigo = new QLineEdit(pnDados);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    panel.place(edtCodigo, QStringLiteral("Nota de Entrada"), 0, 0);
    btnIdDriveBuy = panel.addSearchButton(QStringLiteral("btnIdDriveBuy"), 0, 1);
    dbeKey = panel.addEdit(QStringLiteral("dbeKey"), QStringLiteral("Chave"), QStringLiteral("IVR_KEY"), 1, 0, 4,
                           DBEdit::CharCase::Upper);
    dbeKey->setCharLimit(44);
    // Nothing but digits makes an access key.
    dbeKey->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), dbeKey));
    dbeKey->setStyleSheet(QStringLiteral("background-color: #e0e0e0"));
    // The dialog serves a single row that is already there, so inserting, editing and deleting are
    // hidden, and saving and cancelling are enabled from the start.
    for (BitButton* b : {btnInsert, btnEdit, btnDelete})
        b->setVisible(false);
    btnPost->setEnabled(true);
    btnCancel->setEnabled(true);

    InstallCodeField(edtCodigo, Guarded(this, QStringLiteral("edtCodigo"), [this] { btnIdDriveBuyClick(); }));
    ConnectGuarded(btnIdDriveBuy, &QPushButton::clicked, this, &TFrmInvoiceReturnSale::btnIdDriveBuyClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
}

// Spontaneous show events come from the window system, for example on restoring a minimised
// window. They are left out so that the focus stays where the user was working.
void TFrmInvoiceReturnSale::showEvent(QShowEvent* event)
{
    TFrmPadraoCad2::showEvent(event);
    if (!event->spontaneous())
        edtCodigo->setFocus(Qt::OtherFocusReason);
}

// Enter on a filled number loads the key and is consumed by zeroing it. With a blank number the
// test fails and the base class handles Enter as usual.
void TFrmInvoiceReturnSale::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focusWidget() == edtCodigo &&
        !edtCodigo->text().trimmed().isEmpty()) {
        key = 0;
        edtCodigoKeyDown();
        return;
    }
    TFrmPadraoCad2::FormKeyDown(key, shift);
}

void TFrmInvoiceReturnSale::edtCodigoKeyDown()
{
    // toInt() gives 0 for text that is not a number. CompanyId goes along to tell the lookup which
    // company was chosen in the search.
    LoadPurchaseKey(m_dm, edtCodigo->text().trimmed().toInt(), CompanyId);
    dbeKey->setFocus(Qt::OtherFocusReason);
}

// Choosing a row only fills in the number and the company; the key is not read yet. The focus
// returns to the number so that Enter loads it. An empty result means nothing was chosen, and the
// earlier values stay.
void TFrmInvoiceReturnSale::btnIdDriveBuyClick()
{
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Entrada"), skDriveBuy);
    if (!row.isEmpty()) {
        edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
        CompanyId = row.value(QStringLiteral("Empresa")).toInt();
    }
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmInvoiceReturnSale::btnPostClick()
{
    // A data-bound edit hands over its text when it loses the focus, so this must come before the
    // save or the last typing could be missed.
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
    const Outcome saved = SaveReturnKey(m_dm);
    // Whatever field the outcome names, the control offered for correction is dbeKey, the only
    // bound edit here.
    if (!ShowOutcome(this, saved, [this](const QString&) { return dbeKey; }))
        return;
    accept();
}

void TFrmInvoiceReturnSale::btnCancelClick()
{
    reject();
}

void TFrmInvoiceReturnSale::reject()
{
    // A key that was not kept is not left pending for the invoice's save.
    RunGuarded(this, QStringLiteral("FormClose"), [this] { CancelReturnKey(m_dm); });
    TFrmPadraoCad2::reject();
}
