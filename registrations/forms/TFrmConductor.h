#pragma once
// The drivers ("Condutor") that transport manifests name: address, city, phones, CPF,
// birth date and driving licence. Masked fields store their digits only; texts are
// typed in upper case. Deleting marks the driver 'I'. Opened by the menu item
// FrmConductor.

#include "registrations/forms/TFrmRegistration.h"

class TFrmConductor final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmConductor(QWidget* parent = nullptr);

    DBEdit* dbeName;
    DBEdit* dbeAddress;
    DBEdit* dbeNumber;
    DBEdit* dbeCompletion;
    DBEdit* dbeNeighbor;
    DBEdit* dbeCityId;
    BitButton* btnCity;
    DBEdit* dbeCityName;
    DBEdit* dbeUf;
    DBEdit* dbeCep;
    DBEdit* dbeTelephone;
    DBEdit* dbeMobile;
    DBEdit* dbeDoc;
    DBDateEdit* dbeDateNasc;
    DBEdit* dbeNumCnh;
    DBEdit* dbeModel;
    DBMemo* dbmNote;
};
