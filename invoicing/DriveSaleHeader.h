#pragma once
// The header lookups of a sales invoice (company, operation type, payment, customer,
// delivery address, carrier, vehicle, salesman): the key the invoice holds is looked
// up and the columns it brings are copied into the current cdsDriveSale record
// (joined columns: shown and used, never written). The invoice form runs them on
// Enter in a key edit, the save runs them again to check the header, and the order
// import runs the payment's. Keys are bound, never spliced. QtCore only; UI thread
// only; dataset calls throw DataSetError, statements DbError.

#include "core/base/Outcome.h"

class TDmDriveSale;

enum class DriveSaleKey {
    Company = 1,
    TypeOperation = 2,
    Payment = 5,
    Customer = 6,
    Delivery = 7,
    Carrier = 8,
    Vehicle = 9,
    Salesman = 10,
};

// The column a key is held in (COP_ID, TPT_ID, PAY_ID, PEO_ID, PPD_ID, TPR_ID,
// VHC_ID, SLM_ID).
QString DriveSaleKeyColumn(DriveSaleKey kind);

// Looks the key `kind` of the invoice up (putting the invoice in edit first): Done
// when found, NotFound on the key's column when it is empty or unknown. `arg`: for
// the operation type, 1 keeps the payment an operation that generates receivables
// would clear (the save's reload); for the delivery address, a customer key whose only
// address is taken (NotFound, nothing touched, when the customer has none or several).
// The customer asks the overdue-titles question (sales' OverdueTitlesQuestion) unless
// `answers` holds it, when the shop warns of them (WARNTITLEPAY 1) and the operation
// generates receivables.
Outcome LoadDriveSaleHeader(TDmDriveSale& module, DriveSaleKey kind, int arg = 0, const Confirmations& answers = {});
