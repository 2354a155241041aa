#pragma once
// Cities (with the codes fiscal documents need), banks as institutions and the shop's
// bank accounts; and the city look-up every address of the other registrations uses.

#include "registrations/RegistrationDeclaration.h"

#include <QStringList>

class TDmBasic;

RegistrationDeclaration CityRegistration(TDmBasic& basic);
RegistrationDeclaration AgencyBankRegistration(TDmBasic& basic);
RegistrationDeclaration BankRegistration(TDmBasic& basic);

// CIT_ID of a record, shown as CIT_NAME and CIT_UF; emptied before each look-up.
RegistrationLookup CityLookup();

// The city form's states: the federative units and "EX" for abroad, in list order.
QStringList CityStates();
// The IBGE code of a city's state: the unit's code, 54 for abroad, 0 for none.
int CityStateCode(const QString& state);
