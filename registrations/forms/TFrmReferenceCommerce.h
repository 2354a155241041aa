#pragma once
// The customer's commercial references ("Referências Comérciais"): company, contact,
// telephone, last purchase and its value, city and notes, the list above the edit
// panel. A posted or cancelled reference closes the dialog, which refuses to close
// while a reference is being typed; the reference is written with the customer.
// Made by the customer window, whose record is being edited, for one modal showing.

#include "registrations/forms/TFrmRegistrationDetail.h"

class TFrmReferenceCommerce final : public TFrmRegistrationDetail
{
    Q_OBJECT

public:
    explicit TFrmReferenceCommerce(QWidget* parent = nullptr);

    DBEdit* dbeDesc;
    DBEdit* dbeContact;
    DBEdit* dbeTelephone;
    DBDateEdit* dtLastBuy;
    DBCurrencyEdit* rxValueBuy;
    DBEdit* dbeCityId;
    BitButton* btnCity;
    DBEdit* dbeCityName;
    DBMemo* DBMemo1;

protected:
    void AfterPost() override;
    void AfterCancel() override;
};
