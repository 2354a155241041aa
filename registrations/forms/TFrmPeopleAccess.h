#pragma once
// The customer's remote-access entries ("Acesso"): kind of access, address, user,
// password and notes on the edit panel above the list. The dialog stays open after a
// post. A password is masked in the edit and the list and kept protected; "Ver
// Senha" shows the entry's password in the clear to a supervisor, or to another user
// once a supervisor's password was given. Entries are written with the customer.
// Made by the customer window, whose record is being edited, for one modal showing.

#include "registrations/forms/TFrmRegistrationDetail.h"

class TFrmPeopleAccess final : public TFrmRegistrationDetail
{
    Q_OBJECT

public:
    explicit TFrmPeopleAccess(QWidget* parent = nullptr);

    DBComboBox* cbAccess;
    DBEdit* dbeIp;
    DBEdit* dbeUser;
    DBEdit* dbePassword;
    DBMemo* dbmNote;
    BitButton* btnShowPassword;

public slots:
    void btnShowPasswordClick();
};
