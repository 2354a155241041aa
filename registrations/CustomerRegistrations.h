#pragma once
// The customer's nested lists edited in their dialogs (delivery addresses,
// commercial references, remote-access entries): each a registration over one row of
// TDmBasic's customer chain, posted into the customer's record and written when the
// customer is saved, dropped with the customer's cancel. An access entry's password
// is kept protected (SecretProtection.h) from the moment its row is posted; an entry
// stored in the clear by an earlier version is protected when next saved.

#include "registrations/RegistrationDeclaration.h"

#include <QStringList>

class ClientDataSet;
class TDmBasic;

RegistrationDeclaration DeliveryAddressRegistration(TDmBasic& basic);
RegistrationDeclaration CommercialReferenceRegistration(TDmBasic& basic);
RegistrationDeclaration PeopleAccessRegistration(TDmBasic& basic);

// The access list's kinds, in the order the combo offers them.
QStringList AccessKinds();
// The password of the access entry the dataset stands on, in the clear; empty when
// it has none or its protected form does not open (*ok false then).
QString AccessPassword(const ClientDataSet& access, bool* ok = nullptr);
