#pragma once
// The vehicles ("Veículo "): plate, RENAVAM, RNTRC, city, weights, truck and body
// types and the owner with his document by type. The three lists keep the position
// of the chosen entry. Opened by the menu item FrmVehicle.

#include "registrations/forms/TFrmRegistration.h"

class TFrmVehicle final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmVehicle(QWidget* parent = nullptr);

    DBRadioGroup* dbrType;
    DBEdit* dbePlaque;
    DBEdit* dbeRenavam;
    DBEdit* dbeRntrc;
    DBEdit* dbeIdAntt;
    DBEdit* dbeCityId;
    BitButton* btnCity;
    DBEdit* dbeCityName;
    DBEdit* dbeUf;
    DBCurrencyEdit* dbeTara;
    DBCurrencyEdit* dbePesoKlg;
    DBCurrencyEdit* dbePesoMcb;
    DBComboBox* cbTypeCam;
    DBComboBox* cbTypeCar;
    DBEdit* dbeNameProp;
    DBEdit* dbeDocProp;
    DBEdit* dbeIestProp;
    DBComboBox* cbTypeProp;

public slots:
    void dbrTypeClick();

protected:
    void RecordShown() override;
};
