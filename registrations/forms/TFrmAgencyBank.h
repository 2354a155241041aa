#pragma once
// The banks as institutions ("Banco"): number, name and the place of payment printed
// on bank slips. Opened by the menu item FrmAgencyBank.

#include "registrations/forms/TFrmRegistration.h"

class TFrmAgencyBank final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmAgencyBank(QWidget* parent = nullptr);

    DBEdit* dbeNrobank;
    DBEdit* dbeDescription;
    DBEdit* dbeLocPayment;
};
