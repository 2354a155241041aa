#pragma once
// The cities ("Cidades") with the codes fiscal documents need: IBGE, federal revenue,
// state and country. Opened by the menu item frmCity.

#include "registrations/forms/TFrmRegistration.h"

class TFrmCity final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmCity(QWidget* parent = nullptr);

    DBEdit* dbeName;
    DBComboBox* dbcUf;
    DBEdit* dbeIbge;
    DBEdit* dbeRecFed;
    DBEdit* dbeCodPais;
    DBEdit* dbeNamePais;
};
