#pragma once
// The product subgroups ("Sub Grupo"), each in a section and one of that section's
// groups; only active subgroups load. Opened by the menu item FrmSubGroup.

#include "registrations/forms/TFrmRegistration.h"

class TFrmSubGroup final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmSubGroup(QWidget* parent = nullptr);

    DBEdit* dbeSessionId;
    BitButton* btnSessionId;
    DBEdit* dbeSessionDescription;
    DBEdit* dbeGroupId;
    BitButton* btnGroupProduct;
    DBEdit* dbeGroupDescription;
    DBEdit* dbeDescription;
};
