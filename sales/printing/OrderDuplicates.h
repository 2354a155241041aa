#pragma once
// The trade duplicate ("Fatura / Duplicata") of a receivable: the list of the order's
// receivables (cdsSearchAccReceivable), and the print set filled from its marked rows,
// one duplicate per title (cdsDuplicate) with the goods it was for (cdsItemDuplicate,
// by FATNBR). Reads the database, writes only the module's in-memory sets. QtCore
// only; UI thread only; dataset and statement failures throw.

class TDmOrderSale;

// Opens cdsSearchAccReceivable on the order's live receivables, first title first
// (none marked), and the module's cdsCompany on the first title's company.
void OpenOrderReceivables(TDmOrderSale& module, int orderId);

// Fills cdsDuplicate and cdsItemDuplicate from the rows of cdsSearchAccReceivable
// marked "X". True when at least one title was filled.
bool PrintDuplicates(TDmOrderSale& module);
