#pragma once
// The payment methods ("Forma de Pagamento"): description, instalments and their
// interval, interest, boletos on a bank account (whose fields show only while "Gera
// Boleto" is ticked), the fiscal printer's code, the card fee (shown only for a card),
// the credit-limit, linked-payment and payment-terminal switches and the movements
// that offer the method. The instalment rows lie on a hidden panel; a double click
// on one opens TFrmPaymentDetail. Opened by the menu item frmPayment.

#include "registrations/forms/TFrmRegistration.h"

class DBGrid;
class QGroupBox;
class TDmPayment;

// In its own namespace: the counter's payment dialog has the same class name and both
// link into the back office.
namespace registrations {

class TFrmPayment final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmPayment(QWidget* parent = nullptr);

    TDmPayment* DmPayment() const;

    DBEdit* dbeDescription;
    DBCheckBox* cbInativo;
    DBEdit* dbeQtdeParcel;
    DBEdit* dbeIntBillet;
    DBEdit* dbeParcelJros;
    DBEdit* dbePercJros;
    DBEdit* dbeEcf;
    DBCheckBox* cbGerBillet;
    QLabel* lblConta;
    DBEdit* dbeIdBanco;
    BitButton* btnBanco;
    DBEdit* dbeAccount;
    DBCheckBox* cbCheckLimit;
    DBCheckBox* cbVinculado;
    DBCheckBox* cbType;
    DBCheckBox* cbTef;
    DBCheckBox* dbDebitCredit;
    QGroupBox* gbCartao;
    DBCurrencyEdit* dbeTaxa;
    QGroupBox* gbMovimenta;
    DBCheckBox* cbInput;
    DBCheckBox* cbOutput;
    DBCheckBox* cbFinancial;
    QFrame* pnBillet;
    DBGrid* DBGrid1;

public slots:
    void dbDebitCreditClick();
    void Timer1Timer();
    void DBGrid1DblClick();

protected:
    void RecordShown() override;
};

} // namespace registrations
