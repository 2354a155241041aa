#pragma once
// The users' registration: name, login, password, the inactive switch and the type
// (0 user, 1 supervisor, 2 point-of-sale operator) of USERS, never the reserved user
// 888888 nor an inactive one. A stored password is never shown or read back: the
// password typed (SetTypedPassword) replaces it as a salted hash, and an edit that
// types none keeps what was stored. Neither the typed text nor the hash goes to a
// statement's text or the day log: both travel as bound values.
// Owned by its parent (the users form); UI thread only.

#include "registrations/RegistrationModule.h"

class TDmBasic;

class TDmUsers final : public RegistrationModule
{
    Q_OBJECT

public:
    explicit TDmUsers(TDmBasic& basic, QObject* parent = nullptr);

    // The text of the password field; empty keeps the stored password of an edit.
    void SetTypedPassword(const QString& typed) { m_typed = typed; }
    const QString& TypedPassword() const { return m_typed; }

private:
    QString m_typed;
};

// The declaration the users' module runs, with the password rules over `typed`.
RegistrationDeclaration UsersRegistration(TDmBasic& basic, const QString* typed);
