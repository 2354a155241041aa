#pragma once
// The order discounts brought in line with their titles before a sales report reads
// them: the routine of the receivables (installed with SetOrderDiscountUpdate at
// start-up) run for one company. Until one is installed, nothing is done while the
// system parameter UPDATEDISCOUNT is "0" (its seeded value), and otherwise the user
// is warned that the discounts were not brought up to date. QtCore only; UI thread.

#include "core/base/Outcome.h"

#include <QString>

#include <functional>

class DbConnection;

// (connection, company code as typed) -> what the user should know, if anything.
using OrderDiscountUpdate = std::function<Outcome(DbConnection& connection, const QString& company)>;
void SetOrderDiscountUpdate(OrderDiscountUpdate update);

inline const QString kOrderDiscountsNotUpdated =
    QStringLiteral("Os descontos dos pedidos não foram atualizados: a atualização de descontos não está disponível.");

// Runs the installed update, or the stand-in above: Nothing for "0", a Notice with
// kOrderDiscountsNotUpdated otherwise.
Outcome SyncOrderDiscounts(DbConnection& connection, const QString& company);
