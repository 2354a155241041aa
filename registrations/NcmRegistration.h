#pragma once
// The NCM tax table kept by hand: NCM codes with the rates products take over.
// Inactive rows neither load nor appear in the NCM searches. A code has one active
// row: a save of a code another active row holds is refused (the database's unique
// index keeps it so as well).

#include "registrations/RegistrationDeclaration.h"

class DbConnection;
class TDmBasic;

RegistrationDeclaration NcmRegistration(TDmBasic& basic);

// The key of the active row of `ncm`, 0 when none.
int FindActiveNcm(DbConnection& db, const QString& ncm);
