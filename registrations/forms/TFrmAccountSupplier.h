#pragma once
// The supplier's bank accounts ("Conta Corrente(s)"): a bank of the bank
// registration with its number and name shown, the account, the branch and an
// identifier; on two pages, the list while browsing. Made by the supplier window,
// whose record is being edited, for one modal showing.

#include "registrations/forms/TFrmRegistrationDetail.h"

class TFrmAccountSupplier final : public TFrmRegistrationDetail
{
    Q_OBJECT

public:
    explicit TFrmAccountSupplier(QWidget* parent = nullptr);

    DBEdit* dbeBankId;
    BitButton* btnBank;
    DBEdit* dbeBankNumber;
    DBEdit* dbeBankName;
    DBEdit* dbeAccount;
    DBEdit* dbeIdentify;
    DBEdit* dbeAgency;
};
