#pragma once
// Lookup rows several registration forms share, each a code edit, its search button
// and what the code looked up shown read-only (TFrmRegistration::addLookupRow). The
// form's module declares the matching lookup.
//   city:       dbeCityId, btnCity, dbeCityName, dbeUf (CityLookup())
//   section:    dbeSessionId, btnSessionId, dbeSessionDescription
//   account:    dbeContaId, btnConta, dbeContaDescription

#include "registrations/forms/TFrmRegistration.h"

TFrmRegistration::LookupRow addCityRow(TFrmRegistration& form, int row);

// The name and address rows of a person's record from `row` on (three rows): name
// and trade name, street and number, complement, district and CEP (masked), bound to
// prefix + "_NAME", "_FANTASY", "_ADDRESS", "_NUMBER", "_COMPLETION", "_NEIGHBOR" and
// "_CEP", typed in upper case.
struct AddressEdits {
    DBEdit* name;
    DBEdit* fantasy;
    DBEdit* address;
    DBEdit* number;
    DBEdit* completion;
    DBEdit* neighbor;
    DBEdit* cep;
};
AddressEdits addAddressRows(TFrmRegistration& form, const QString& prefix, int row);
TFrmRegistration::LookupRow addSectionRow(TFrmRegistration& form, int row);
TFrmRegistration::LookupRow addAccountRow(TFrmRegistration& form, int row);
