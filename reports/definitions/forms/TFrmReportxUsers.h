#pragma once
// "Usuários": one user allowed to run a report definition being edited: the user's
// code (digits only; F9 or its button search the active users, Enter shows the
// login) beside the login it names. Gravar keeps the row (in memory, written with
// the definition) when the code names an active user not in the list yet; Cancelar,
// Sair or closing drop what the row was given. Made on the stack by the definition
// window for one modal showing; UI thread only.

#include "registrations/forms/LookupEdits.h"
#include "registrations/forms/TFrmDetailDialog.h"

class DBEdit;
class RegistrationModule;

class TFrmReportxUsers final : public TFrmDetailDialog
{
    Q_OBJECT

public:
    // `users` runs the user registration, its row in insert or edit.
    TFrmReportxUsers(RegistrationModule* users, QWidget* parent = nullptr);

    DBEdit* dbeUsuId;
    BitButton* btnSearchUser;
    DBEdit* dbeUsuName;

public slots:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    RegistrationResult SaveRow() override;
    void CancelRow() override;

private:
    RegistrationModule* m_users;
    LookupEdits m_lookups;
};
