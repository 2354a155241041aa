#pragma once
// The product groups ("Grupo"), each in a section looked up by its code. Opened by
// the menu item FrmGroupProduct.

#include "registrations/forms/TFrmRegistration.h"

class TFrmGroupProduct final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmGroupProduct(QWidget* parent = nullptr);

    DBEdit* dbeSessionId;
    BitButton* btnSessionId;
    DBEdit* dbeSessionDescription;
    DBEdit* dbeDescription;
};
