#pragma once
// The key fields of an order's header (company, operation type, payment, customer,
// salesman, exchange voucher): each key the record holds is looked up and the
// columns it brings are copied into the current cdsOrderSale record (never written:
// they are joined columns). The order form runs them on Enter in a key edit and the
// save runs them again to check the header. Keys are bound, never spliced. QtCore
// only; UI thread only; dataset calls throw DataSetError, statements DbError.

#include "core/base/Outcome.h"

#include <QString>

class TDmOrderSale;

enum class OrderKey {
    Company = 1,
    TypeOperation = 2,
    Payment = 5,
    Customer = 6,
    Salesman = 7,
    Exchange = 8,
};

// Asked before a customer with overdue titles is taken, when the shop warns of them
// (WARNTITLEPAY 1) and the operation generates finance.
QString OverdueTitlesQuestion();

// Looks up the key `kind` of the current order: Done when found, NotFound (its
// field the key's column: COP_ID, TPT_ID, PAY_ID, PEO_ID, SLM_ID, ODB_ID) when the
// key is empty or unknown (for a company that exists without a document model, with
// that as its reason), or the overdue-titles question on PEO_ID unless
// `answers` holds it (a no drops the customer). `keepPayment` keeps the payment of an
// operation type that generates finance (the save's reload).
Outcome LoadOrderKeyField(TDmOrderSale& module, OrderKey kind, bool keepPayment = false,
                          const Confirmations& answers = {});

// The refusal of a key that was not found: `message` ("O campo Empresa é inválido")
// with the lookup's reason on a line of its own (a company that exists without a
// document model says which setting is missing).
Outcome KeyRefusal(const Outcome& found, const QString& message);

// The payment's point-of-sale code (PAY_ECF) is set: kind 8 orders need one.
bool PaymentHasEcfCode(TDmOrderSale& module);
