#pragma once
// The product genres ("Genero"): class, description and the inactive switch.
// Opened by the menu item FrmGenero.

#include "registrations/forms/TFrmRegistration.h"

class TFrmGenero final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmGenero(QWidget* parent = nullptr);

    DBEdit* dbeClass;
    DBEdit* dbeDescription;
    DBCheckBox* cbInativo;
};
