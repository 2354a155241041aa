#pragma once
// The CFOP codes ("CFOP - Nota fiscal"): the four-digit code, typed only while the
// CFOP is new, and its description. Opened by the menu item frmCfop.

#include "registrations/forms/TFrmRegistration.h"

class TFrmCfop final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmCfop(QWidget* parent = nullptr);

    DBEdit* dbeCode;
    DBEdit* dbeDescription;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
};
