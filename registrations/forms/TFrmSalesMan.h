#pragma once
// The salesmen ("Vendedor"): type (fixed after the first save), name, address, city,
// document by type, telephones, birth date for a person, commission and the inactive
// switch; deleted logically. Opened by the menu item FrmSalesMan.

#include "registrations/forms/TFrmRegistration.h"

class TFrmSalesMan final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmSalesMan(QWidget* parent = nullptr);

    DBRadioGroup* dbrType;
    DBEdit* dbeName;
    DBEdit* dbeAddress;
    DBEdit* dbeNumber;
    DBEdit* dbeCompletion;
    DBEdit* dbeNeighbor;
    DBEdit* dbeCep;
    DBEdit* dbeCityId;
    BitButton* btnCity;
    DBEdit* dbeCityName;
    DBEdit* dbeUf;
    DBEdit* dbeDoc;
    DBEdit* dbeInsEstadual;
    DBEdit* dbeTelephone1;
    DBEdit* dbeTelephone2;
    DBEdit* dbeMobile;
    DBDateEdit* dbdDateNasc;
    DBCurrencyEdit* rcComissao;
    DBCheckBox* cbInativo;
    DBMemo* dbmNote;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void dbrTypeClick();

protected:
    void RecordShown() override;

private:
    void showType(bool company);
};
