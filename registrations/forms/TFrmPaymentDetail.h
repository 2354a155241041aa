#pragma once
// The instalment row of a payment method ("Detalhe"): the interval in days of the row
// being edited. Enter in it, Gravar or Esc keep it (a negative or empty interval is
// refused and the dialog stays); the caller drops the change of a dialog closed
// otherwise. Made on the stack by the payment form for one modal showing; UI thread
// only.

#include "core/forms/TFrmPadraoCad2.h"

class DBEdit;
class TDmPayment;

class TFrmPaymentDetail final : public TFrmPadraoCad2
{
    Q_OBJECT

public:
    // `payment` has its current instalment row in edit.
    TFrmPaymentDetail(TDmPayment* payment, QWidget* parent = nullptr);

    DBEdit* dbeBilletInt;

public slots:
    void btnPostClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    TDmPayment* m_payment;
};
