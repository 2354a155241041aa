#pragma once
// The users' registration ("Usuários"), the reference of the registration forms: a
// declaration in its module (TDmUsers) and the controls here. A stored password is
// never shown: the password field starts empty, a text typed there replaces the
// stored one as a salted hash, and an edit that leaves it empty keeps what was
// stored. A saved user's key stays in the code field, and a user chosen with F9 is
// loaded at once. Opened by the menu item frmUsers; frees itself when closed. UI
// thread only.

#include "registrations/forms/TFrmRegistration.h"

class TDmUsers;

class TFrmUsers final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmUsers(QWidget* parent = nullptr);

    TDmUsers* dmUsers() const;

    DBEdit* dbeName;
    DBEdit* dbeUsers;
    QLineEdit* dbePassword;
    DBCheckBox* cbInativo;
    DBRadioGroup* dbrTypeUser;

public slots:
    void btnSearchClick() override;

protected:
    void RecordShown() override;
    void AfterSave() override;
};
