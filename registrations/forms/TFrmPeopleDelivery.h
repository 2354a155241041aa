#pragma once
// The customer's delivery addresses ("Endereço de Entrega"): the list above the edit
// panel (street, number, complement, district, CEP, telephone, city). A posted or
// cancelled address closes the dialog; the address is written with the customer.
// Made by the customer window, whose record is being edited, for one modal showing.

#include "registrations/forms/TFrmRegistrationDetail.h"

class TFrmPeopleDelivery final : public TFrmRegistrationDetail
{
    Q_OBJECT

public:
    explicit TFrmPeopleDelivery(QWidget* parent = nullptr);

    DBEdit* dbeCityId;
    BitButton* btnCity;
    DBEdit* dbeCityName;
    DBEdit* dbeAddress;
    DBEdit* dbeNumber;
    DBEdit* dbeComp;
    DBEdit* dbeNeighbor;
    DBEdit* dbeCep;
    DBEdit* dbeTelephone;

protected:
    void AfterPost() override;
    void AfterCancel() override;
};
