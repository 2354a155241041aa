#pragma once
// F6 of the pre-sale screen: a saved pre-sale is cancelled after its checks (the
// cash day, settled titles, the point of sale having taken it) and the supervisor's
// authorisation: its header, stock rows and receivables become inactive, the
// customer's credit row active, and a goods-exchange voucher it used is voided with
// its stock credits, all in one transaction; then the cancellation receipt. A
// voucher that cannot be found is reported and the cancellation goes on without it.
// Ctrl+R hands a pre-sale back to the point of sale (the orders' ResendOrder).
// QtCore only; UI thread only; never throws.

#include "sales/OrderCommands.h"
#include "sales/presale/PreSaleCounter.h"

// Asked once the checks and the supervisor passed.
QString DeletePreSaleQuestion();

// Done, informing "Pré venda cancelada com sucesso!!" (after what the voucher and
// the receipt printer had to say), when the pre-sale was cancelled; a refusal with
// the check's text; Nothing when nothing is loaded or the supervisor refused.
Outcome DeletePreSale(PreSaleCounter& counter, const SupervisorCheck& authorise, const Confirmations& answers = {});
