#pragma once
// The small fiscal tables: the fiscal printer's tax rates (ALIQUOT), the CFOP codes
// (CODEFISCOOPERATION: four digits, entries 1-3 and exits 5-7; a saved code is not
// changed) and the fiscal document models with their series and last number per
// company (TEMPLATENF, where NF-e and MDF-e numbers come from; a model is never
// deleted here, and moving its number backwards asks first, since a number issued
// again is rejected by the tax authority). Rates are exact decimals between 0 and 100.

#include "registrations/RegistrationDeclaration.h"

class TDmBasic;

RegistrationDeclaration AliquotRegistration(TDmBasic& basic);
RegistrationDeclaration CfopRegistration(TDmBasic& basic);
RegistrationDeclaration TemplateNfRegistration(TDmBasic& basic);

// COP_ID of a record, shown as COP_NAME; `requiredMessage` for an empty code.
RegistrationLookup CompanyLookup(const QString& requiredMessage);
// CFO_ID of a record (an allowed CFOP, a fiscal rule), shown as CFO_CODE and
// CFO_DESCRIPTION, both emptied before each look-up.
RegistrationLookup CfopLookup();
