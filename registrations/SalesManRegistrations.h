#pragma once
// Salesmen (deleted logically) and the three levels of cost centres: accounts,
// sub-accounts under an account, operations under an account and one of its
// sub-accounts.

#include "registrations/RegistrationDeclaration.h"

class TDmBasic;

RegistrationDeclaration SalesManRegistration(TDmBasic& basic);
RegistrationDeclaration GroupCostCenterRegistration(TDmBasic& basic);
RegistrationDeclaration SubGroupCostCenterRegistration(TDmBasic& basic);
RegistrationDeclaration OperationCostCenterRegistration(TDmBasic& basic);
