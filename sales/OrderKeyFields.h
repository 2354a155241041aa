#pragma once
// The key fields of an order's header (company, operation type, payment, customer,
// salesman, exchange voucher): each key the record holds is looked up and the
// columns it brings are copied into the current cdsOrderSale record (never written:
// they are joined columns). The order form runs them on Enter in a key edit and the
// save runs them again to check the header. Keys are bound, never spliced. QtCore
// only; UI thread only; dataset calls throw DataSetError, statements DbError.

class TDmOrderSale;

enum class OrderKey {
    Company = 1,
    TypeOperation = 2,
    Payment = 5,
    Customer = 6,
    Salesman = 7,
    Exchange = 8,
};

enum class KeyLookup {
    Found,
    NotFound,
    // The clerk answered No to the overdue-title question: the entry is dropped.
    Refused,
};

// Looks up the key `kind` of the current order. `keepPayment` keeps the payment of
// an operation type that generates finance (the save's reload).
KeyLookup LoadOrderKeyField(TDmOrderSale& module, OrderKey kind, bool keepPayment = false);

// The payment's point-of-sale code (PAY_ECF) is set: kind 8 orders need one.
bool PaymentHasEcfCode(TDmOrderSale& module);
