#pragma once
// Printing a saved pre-sale: the 48-column receipt on the receipt printer (also the
// cancellation receipt after a deletion), with the maker's paper cut and, on a first
// print, the cash drawer; or, for operation types that print on A4, the order
// report's print set (cdsPrint), which the caller's report prints. QtCore only; UI
// thread only; failures go to the day log with the texts below, and a printer that
// cannot be activated is the failure the caller shows.

#include "core/base/Outcome.h"

#include <QString>

#include <functional>

class PreSaleCounter;
class TDmOrderSale;

// Prints the A4 order report of the module's print set (the forms' report).
using PreSaleA4Printer = std::function<void(TDmOrderSale& module)>;

// The loaded pre-sale's receipt: `kind` "D" is the cancellation receipt, empty the
// sale's; `exchangeId` the voucher whose goods are listed as returned; `reprint` "S"
// keeps the drawer shut (else it opens when the parameter OPENBOX is "1"). Done when
// printed, the printer's failure, or Nothing (a failure logged).
Outcome PrintPreSaleReceipt(TDmOrderSale& module, const QString& kind, int exchangeId, const QString& reprint);

// Fills cdsPrint from the loaded pre-sale for the A4 report: one row per item by
// PRD_SERVICE, blank rows up to a page (43 rows for a quote's kind, 15 otherwise),
// the observation in a row of its own and the totals on the last row.
void FillPreSalePrintSet(PreSaleCounter& counter);

// Ctrl+P: reloads pre-sale `number` and prints it by its operation type's
// TPT_PRINTMAT (not "S": the receipt; "S": the A4 report). The company block is left
// out when COMPANYORDERSALE is not "0" (in memory only: nothing of it is stored).
// The receipt's outcome; Nothing for the A4 report and what failed (logged).
Outcome ReprintPreSale(PreSaleCounter& counter, int number, const PreSaleA4Printer& printA4);

// After a save: asks PrintAfterPostingQuestion() when a receipt printer port is set
// and PRINTPRESALE is not "1", and prints as a first print (the drawer may open).
// Without a port (and PRINTPRESALE not "1") nothing is printed and the outcome is a
// Notice saying so (NoReceiptPortText()).
QString PrintAfterPostingQuestion();
QString NoReceiptPortText();
Outcome PrintAfterPosting(PreSaleCounter& counter, const PreSaleA4Printer& printA4, const Confirmations& answers = {});
