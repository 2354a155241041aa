#pragma once
// The users' registration ("Usuários"), the reference of the registration forms: a
// declaration in its module (TDmUsers) and the controls here. A stored password is
// never shown: the password field starts empty, a text typed there replaces the
// stored one as a salted hash, and an edit that leaves it empty keeps what was
// stored. Opened by the menu item frmUsers; frees itself when closed. UI thread only.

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

protected:
    void RecordShown() override;
};
