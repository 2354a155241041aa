#pragma once
// The product sections ("Sessão "): a description; new keys from the counter "SPP_ID".
// Opened by the menu item FrmSessionProduct.

#include "registrations/forms/TFrmRegistration.h"

class TFrmSessionProduct final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmSessionProduct(QWidget* parent = nullptr);

    DBEdit* dbeDescription;
};
