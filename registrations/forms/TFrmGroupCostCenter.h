#pragma once
// The cost-centre accounts ("Conta"). Opened by the menu item FrmGroupCostCenter.

#include "registrations/forms/TFrmRegistration.h"

class TFrmGroupCostCenter final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmGroupCostCenter(QWidget* parent = nullptr);

    DBEdit* dbeDescription;
};
