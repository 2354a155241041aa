#pragma once
// The product classification: sections, groups (within a section), subgroups (within
// a section and one of its groups) and genres. New rows are saved active, so the
// subgroup query and the stock reports, which read active rows only, find them.

#include "registrations/RegistrationDeclaration.h"

class TDmBasic;

RegistrationDeclaration SessionProductRegistration(TDmBasic& basic);
RegistrationDeclaration GroupProductRegistration(TDmBasic& basic);
RegistrationDeclaration SubGroupRegistration(TDmBasic& basic);
RegistrationDeclaration GeneroRegistration(TDmBasic& basic);
