#pragma once
// The one check of a typed password against USERS, shared by the log-on, the
// supervisor check of the back office and of the point of sale, and the users form:
// every active user in scope is tried (the reserved user 888888 never is), stored
// hashes are verified, and a value an earlier version stored scrambled is accepted
// once and replaced by a hash on the spot. Also the bootstrap of a database without
// any user who could log on: the first administrator.
// UI thread (one connection per thread). Never throws: a failed query is a day-log
// line and counts as no match.

#include <QString>

class DbConnection;

// User types (USU_TYPEUSER).
inline constexpr int kUserTypeUser = 0;
inline constexpr int kUserTypeSupervisor = 1;
inline constexpr int kUserTypeOperator = 2; // point of sale only

// Whose password the typed text is tried against.
struct UserPasswordScope {
    QString login;                // that login (trimmed); empty: any login (supervisors only)
    bool supervisorsOnly = false; // only USU_TYPEUSER 1
};

struct UserPasswordMatch {
    bool found = false;
    int userId = 0;
    QString name;
    QString login;
    int userType = 0;
    bool upgraded = false; // a scrambled value was replaced by a hash
};

UserPasswordMatch CheckUserPassword(DbConnection& db, const UserPasswordScope& scope, const QString& typed);

// True while USERS has no active user who could log on to the back office (type 0
// or 1 with a stored password): only then is a first administrator created. False
// when the table cannot be read, so a broken query never opens that door.
bool NeedsFirstAdministrator(DbConnection& db);

// Creates the first administrator (a supervisor) with its key from SEQUENCES, the
// login as its name, the password hashed and a right to every item of the menu
// (GrantableMenuItems), all in one transaction. Refused, with the reason in `error`
// (a message for the user), when a login or password is missing or too long, when
// meanwhile someone else created a user, or when the database refuses the row.
bool CreateFirstAdministrator(DbConnection& db, const QString& login, const QString& password, QString* error);
