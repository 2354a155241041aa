#pragma once
// The carriers ("Transporte"): name, address, document by type, state registration
// (shown in its state's mask for a company), city, telephone and contact. Opened by
// the menu item FrmTransport.

#include "registrations/forms/TFrmRegistration.h"

class TFrmTransport final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmTransport(QWidget* parent = nullptr);

    DBRadioGroup* dbrType;
    DBEdit* dbeName;
    DBEdit* dbeAddress;
    DBEdit* dbeNumber;
    DBEdit* dbeNeighbor;
    DBEdit* dbeComp;
    DBEdit* dbeCep;
    DBEdit* dbeCityId;
    BitButton* btnCity;
    DBEdit* dbeCityName;
    DBEdit* dbeUf;
    DBEdit* dbeDoc;
    DBEdit* dbeInsc;
    DBEdit* dbeTelephone;
    DBEdit* dbeContact;

public slots:
    void dbrTypeClick();

protected:
    void RecordShown() override;
};
