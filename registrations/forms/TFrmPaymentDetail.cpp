#include "registrations/forms/TFrmPaymentDetail.h"

#include "registrations/TDmPayment.h"
#include "registrations/forms/FieldPanel.h"

#include "core/base/MessageBox.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DataSource.h"

#include <QApplication>

TFrmPaymentDetail::TFrmPaymentDetail(TDmPayment* payment, QWidget* parent)
    : TFrmPadraoCad2(parent)
    , m_payment(payment)
{
    setObjectName(QStringLiteral("FrmPaymentDetail"));
    setWindowTitle(QStringLiteral("Detalhe"));
    for (BitButton* unused : {btnInsert, btnEdit, btnDelete, btnCancel, btnSair}) {
        unused->setTag(0);
        unused->setVisible(false);
    }
    btnPost->setEnabled(true);
    auto* source = new DataSource(this, payment->cdsPaymentxBillet);
    FieldPanel panel(pnDados, source);
    dbeBilletInt = panel.addEdit(QStringLiteral("dbeBilletInt"), QStringLiteral("Intervalor"), QStringLiteral("PAB_BILLETINT"), 0, 0);
    InstallCodeField(dbeBilletInt);
    dbeBilletInt->setFocus(Qt::OtherFocusReason);
}

void TFrmPaymentDetail::btnPostClick()
{
    // What is being typed counts.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    const RegistrationResult r = m_payment->SaveBillet();
    if (r.kind == RegistrationResult::Refused) {
        MsgWarning(r.message);
        dbeBilletInt->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}

void TFrmPaymentDetail::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((enter && QApplication::focusWidget() == dbeBilletInt) || key == Qt::Key_Escape) {
        key = 0;
        btnPostClick();
        return;
    }
    TFrmPadraoCad2::FormKeyDown(key, shift);
}
