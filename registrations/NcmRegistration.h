#pragma once
// The NCM tax table kept by hand: NCM codes with the rates products take over.
// Inactive rows neither load nor appear in the NCM searches.

#include "registrations/RegistrationDeclaration.h"

class TDmBasic;

RegistrationDeclaration NcmRegistration(TDmBasic& basic);
