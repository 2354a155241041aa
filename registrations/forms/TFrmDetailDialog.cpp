/*
 * Handles the ending of a one-row edit, while the derived dialog supplies SaveRow() and
 * CancelRow(). Saving closes through accept(); the other buttons go through reject(), and both
 * paths meet in done(), which drops the row unless the result is Accepted.
 */
#include "registrations/forms/TFrmDetailDialog.h"

#include "registrations/RegistrationModule.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/DataSource.h"

#include <QApplication>

TFrmDetailDialog::TFrmDetailDialog(ClientDataSet* rows, QWidget* parent)
    : TFrmPadraoCad2(parent)
    , m_source(new DataSource(this, rows))
{
    for (BitButton* unused : {btnInsert, btnEdit, btnDelete}) {
        unused->setTag(0);
        unused->setVisible(false);
    }
    btnPost->setEnabled(true);
    btnCancel->setEnabled(true);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmDetailDialog::btnSairClick);
}

void TFrmDetailDialog::btnPostClick()
{
    // What is still being typed counts.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const RegistrationResult r = SaveRow();
    // Nothing to save also counts as success, so pressing Gravar on an unchanged row closes the
    // dialog.
    if (r.ok() || r.kind == RegistrationResult::Nothing) {
        accept();
        return;
    }
    if (r.kind == RegistrationResult::Refused) {
        FocusOnItsPage(ControlOfField(pnDados, r.field), this);
        MsgWarning(r.message);
    } else {
        MsgError(r.text());
    }
}

void TFrmDetailDialog::btnCancelClick()
{
    reject();
}

void TFrmDetailDialog::btnSairClick()
{
    reject();
}

void TFrmDetailDialog::done(int result)
{
    // Dropping the row here rather than in the button handlers also covers Esc and the window's
    // close button, which QDialog turns into a reject.
    if (result != QDialog::Accepted)
        CancelRow();
    TFrmPadraoCad2::done(result);
}
