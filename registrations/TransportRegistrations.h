#pragma once
// Carriers, vehicles and drivers, which the sales invoices and transport manifests
// refer to; each in a city of the city registration.

#include "registrations/RegistrationDeclaration.h"

#include <QStringList>

class TDmBasic;

RegistrationDeclaration TransportRegistration(TDmBasic& basic);
RegistrationDeclaration VehicleRegistration(TDmBasic& basic);
// The drivers a transport manifest names; never deleted, only marked 'I' (no longer
// offered by the driver search, still opened by their code).
RegistrationDeclaration ConductorRegistration(TDmBasic& basic);

// The vehicle's three lists, stored as the position of the entry.
QStringList VehicleTruckTypes();
QStringList VehicleBodyTypes();
QStringList VehicleOwnerKinds();
