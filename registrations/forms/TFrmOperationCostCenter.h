#pragma once
// The cost-centre operations ("Operação"), each under an account and one of that
// account's sub-accounts, with their ledger account. Opened by the menu item
// FrmOperationCostCenter.

#include "registrations/forms/TFrmRegistration.h"

class TFrmOperationCostCenter final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmOperationCostCenter(QWidget* parent = nullptr);

    DBEdit* dbeContaId;
    BitButton* btnConta;
    DBEdit* dbeContaDescription;
    DBEdit* dbeSubContaId;
    BitButton* btnSubConta;
    DBEdit* dbeSubContaDescription;
    DBEdit* dbeDescription;
    DBEdit* dbeAccountCont;
};
