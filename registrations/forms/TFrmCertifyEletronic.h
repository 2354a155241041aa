#pragma once
// The digital certificates ("Certificado Digital Nfe", menu item FrmCertifyEletronic):
// the certificate file with its button, the password (masked, kept protected), the
// kind ("A1" file or "A3" device), the serial number, the expiry date and the
// inactive switch. The button beside the file chooses the file and then one of the
// certificates it holds (or, for "A3", one on the devices), which fills the serial
// number and offers its expiry date; nothing of the running fiscal set-up changes
// until the certificate is saved. A delete marks the row inactive. After a save the
// user may have every company take the system's security libraries.
// Owns its module; UI thread only.

#include "registrations/forms/TFrmRegistration.h"

class DBCheckBox;
class DBDateEdit;
class DBSecretEdit;

class TFrmCertifyEletronic final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmCertifyEletronic(QWidget* parent = nullptr);

    DBEdit* dbePath;
    BitButton* SpeedButton1;
    DBSecretEdit* dbePassword;
    DBEdit* dbeSerie;
    DBEdit* DBEdit1;
    DBDateEdit* dbdValidate;
    DBCheckBox* dbcStatus;

public slots:
    void SpeedButton1Click();

protected:
    void AfterSave() override;
};
