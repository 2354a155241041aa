#pragma once
// The shop's bank accounts ("Conta Bancária") with what bank slips and remittance
// files need, each at a bank of the bank registration. Opened by the menu item
// frmBank.

#include "registrations/forms/TFrmRegistration.h"

class TFrmBank final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmBank(QWidget* parent = nullptr);

    DBEdit* dbeNumberBank;
    DBEdit* dbeAgen;
    DBEdit* dbeAgenDigit;
    DBEdit* dbeAccount;
    DBEdit* dbeDigit;
    DBEdit* dbeCart;
    DBEdit* dbeMod;
    DBEdit* dbeConv;
    DBEdit* dbeBankId;
    BitButton* btnBank;
    DBEdit* dbeBankNumber;
    DBEdit* dbeBankName;
    DBEdit* dbeAccountCont;
    DBMemo* dbmNote;
};
