#pragma once
// The NCM tax table kept by hand ("NCM"): description, NCM code (at most eight
// digits), the rates and the inactive switch. Opened by the menu item FrmNcm.

#include "registrations/forms/TFrmRegistration.h"

class TFrmNcm final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmNcm(QWidget* parent = nullptr);

    DBEdit* dbeDesc;
    DBEdit* dbeNcm;
    DBCurrencyEdit* rxDbAlqta;
    DBCurrencyEdit* rxDbPisEnt;
    DBCurrencyEdit* rxDbCofEnt;
    DBCurrencyEdit* rxDbPisSaiReal;
    DBCurrencyEdit* rxDbCofSaiReal;
    DBCurrencyEdit* rxDbPisSaiPres;
    DBCurrencyEdit* rxDbCofSaiPres;
    DBCheckBox* cbInativo;

public slots:
    void edtCodigoKeyDown() override;
};
