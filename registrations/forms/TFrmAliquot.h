#pragma once
// The fiscal printer's tax rates ("Aliquota"): description, rate and the rate's
// position in the printer. No menu item opens it; it is registered by name.

#include "registrations/forms/TFrmRegistration.h"

class TFrmAliquot final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmAliquot(QWidget* parent = nullptr);

    DBEdit* dbeName;
    DBCurrencyEdit* dbeAliquot;
    DBEdit* dbeIdCoupom;
};
