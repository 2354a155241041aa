#pragma once
// The order form's commands on a loaded order besides the save: the checks before
// "Alterar", the cancellation of "Excluir" (order, stock rows, receivables and the
// credit row in one apply) and "Reenviar Venda ECF". Refusals are warning boxes with
// the system's texts and change nothing. The supervisor's authorisation comes from
// the caller (the password dialog), asked only where the rules need it. QtCore only;
// UI thread only; dataset and statement failures throw.

#include <functional>

class TDmOrderSale;

using SupervisorCheck = std::function<bool()>;

// True when the loaded order may be edited; the caller then puts it in edit.
bool CanEditOrder(TDmOrderSale& module, const SupervisorCheck& authorise);
// Asks "Deseja Excluir este Pedido ?" after the checks and cancels the order. True
// when it was cancelled ("Pedido de venda cancelado com sucesso!!" shown); the order
// is closed in every case that got past the checks.
bool DeleteOrder(TDmOrderSale& module, const SupervisorCheck& authorise);
// Hands an order the point of sale took back to it (ODS_EXPORTED 'N'), unless a
// counter sale that was not cancelled already carries it. True when it was resent.
bool ResendOrder(TDmOrderSale& module);
