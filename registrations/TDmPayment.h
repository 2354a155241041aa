#pragma once
// The payment methods (PAYMENT), with their nested instalment rows (PAYMENTXBILLET):
// how many instalments and how many days apart, the interest, boletos on a bank
// account, the card fee, the fiscal printer's code and the movements that offer the
// method. The reserved method 999999 never loads. A new method checks the credit
// limit and is offered nowhere until ticked; unticking "Gera Boleto" while editing
// forgets the account at once; a save refuses negative counts and rates outside
// 0-100, turns empty counts into 0 and a hidden card fee into 0. Deleted physically:
// the database refuses a method a document uses.
// Owned by its parent (the payment form); UI thread only; results as in
// RegistrationModule.

#include "registrations/RegistrationModule.h"

class TDmPayment final : public RegistrationModule
{
    Q_OBJECT

public:
    explicit TDmPayment(DbConnection& connection, QObject* parent = nullptr);

    SqlQuery* sqqPayment;
    SqlQuery* sqqPaymentxBillet;
    // The method's instalment rows, by PAB_ID.
    ClientDataSet* cdsPaymentxBillet;

    // The detail dialog on the current instalment row: false when the method is not
    // being edited or has no rows.
    bool StartBilletEdit();
    // The interval typed into the row: required and not negative.
    RegistrationResult SaveBillet();
    void CancelBillet();

private:
    void followBoletoSwitch(DataField* field);
};
