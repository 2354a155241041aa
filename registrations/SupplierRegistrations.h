#pragma once
// The supplier registration over the supplier data module's chain (deleted
// logically, a document held by another active supplier refused, a company's
// invalid state registration kept when the user says so) and its two nested lists,
// the supplier's bank accounts and contacts, whose rows are posted into the
// supplier's record and written with it.

#include "registrations/RegistrationDeclaration.h"

class TDmSupplier;

RegistrationDeclaration SupplierRegistration(TDmSupplier& supplier);
RegistrationDeclaration SupplierAccountRegistration(TDmSupplier& supplier);
RegistrationDeclaration SupplierContactRegistration(TDmSupplier& supplier);
