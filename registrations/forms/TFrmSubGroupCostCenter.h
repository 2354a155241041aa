#pragma once
// The cost-centre sub-accounts ("Sub Conta"), each under an account. Opened by the
// menu item FrmSubGroupCostCenter.

#include "registrations/forms/TFrmRegistration.h"

class TFrmSubGroupCostCenter final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmSubGroupCostCenter(QWidget* parent = nullptr);

    DBEdit* dbeContaId;
    BitButton* btnConta;
    DBEdit* dbeContaDescription;
    DBEdit* dbeDescription;
};
