#pragma once
// The instalment row of a payment method ("Detalhe"): the interval in days of the row
// being edited. Enter in it, Gravar or Esc keep it (an empty or negative interval is
// refused and the dialog stays). Made on the stack by the payment form for one modal
// showing; UI thread only.

#include "registrations/forms/TFrmDetailDialog.h"

class DBEdit;
class TDmPayment;

class TFrmPaymentDetail final : public TFrmDetailDialog
{
    Q_OBJECT

public:
    // `payment` has its current instalment row in edit.
    TFrmPaymentDetail(TDmPayment* payment, QWidget* parent = nullptr);

    DBEdit* dbeBilletInt;

public slots:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    RegistrationResult SaveRow() override;
    void CancelRow() override;

private:
    TDmPayment* m_payment;
};
