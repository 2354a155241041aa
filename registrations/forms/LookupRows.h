#pragma once
// Lookup rows several registration forms share, each a code edit, its search button
// and what the code looked up shown read-only (TFrmRegistration::addLookupRow). The
// form's module declares the matching lookup.
//   city:       dbeCityId, btnCity, dbeCityName, dbeUf (CityLookup())
//   section:    dbeSessionId, btnSessionId, dbeSessionDescription
//   account:    dbeContaId, btnConta, dbeContaDescription

#include "registrations/forms/TFrmRegistration.h"

TFrmRegistration::LookupRow addCityRow(TFrmRegistration& form, int row);
TFrmRegistration::LookupRow addSectionRow(TFrmRegistration& form, int row);
TFrmRegistration::LookupRow addAccountRow(TFrmRegistration& form, int row);
