#pragma once
// The ISSQN group a service item of a sales invoice carries in its NF-e, as layout
// 4.00 takes it: the item's ISS base, rate and value, the municipality where the tax
// is due (the company's city), the service of the national list the shop invoices
// ("09.01", written as the list writes it), the tax due as usual (indISS 1) and
// withheld by the customer (vISSRet: the whole ISS, as the shop's invoices always
// declared it; left out when there is none), and no tax incentive (indIncentivo 2). Pure.

#include "platform/base/Money.h"
#include "platform/fiscal/NfeTaxGroup.h"

#include <QString>

// The item of the national service list the shop's service items are invoiced under.
inline const QString kServiceListItem = QStringLiteral("09.01");

// `cityIbge`: the IBGE code of the company's city; "0" when it is no number.
NfeTaxGroup ServiceIssqnGroup(Money base, Money rate, Money value, const QString& cityIbge);
