/*
 * Edits the interval of one instalment row that is already in edit, bound to the payment module's
 * cdsPaymentxBillet. The save and cancel hooks pass the outcome to SaveBillet and CancelBullet on
 * that same module.
 */
#include "registrations/forms/TFrmPaymentDetail.h"

#include "registrations/TDmPayment.h"
#include "registrations/forms/FieldPanel.h"

#include "platform/ui/CodeField.h"

#include <QApplication>

TFrmPaymentDetail::TFrmPaymentDetail(TDmPayment* payment, QWidget* parent)
    : TFrmDetailDialog(payment->cdsPaymentxBillet, parent)
    , m_payment(payment)
{
    setObjectName(QStringLiteral("FrmPaymentDetail"));
    setWindowTitle(QStringLiteral("Detalhe"));
    for (BitButton* unused : {btnCancel, btnSair}) {
        unused->setTag(0);
        unused->setVisible(false);
    }
    FieldPanel panel(pnDados, rowSource());
    dbeBilletInt = panel.addEdit(QStringLiteral("dbeBilletInt"), QStringLiteral("Intervalor"), QStringLiteral("PAB_BILLETINT"), 0, 0);
    InstallCodeField(dbeBilletInt);
    dbeBilletInt->setFocus(Qt::OtherFocusReason);
}

RegistrationResult TFrmPaymentDetail::SaveRow()
{
    return m_payment->SaveBillet();
}

void TFrmPaymentDetail::CancelRow()
{
    m_payment->CancelBillet();
}

void TFrmPaymentDetail::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Enter in the interval and Esc keep it, as Gravar does.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The focus test limits this to Enter in the interval; Enter elsewhere goes on to the base
    // handler. The key is zeroed before posting, so the caller has none left to handle.
    if ((enter && QApplication::focusWidget() == dbeBilletInt) || key == Qt::Key_Escape) {
        key = 0;
        btnPostClick();
        return;
    }
    TFrmDetailDialog::FormKeyDown(key, shift);
}
