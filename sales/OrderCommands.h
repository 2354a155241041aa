#pragma once
// The order form's commands on a loaded order besides the save: the checks before
// "Alterar", the cancellation of "Excluir" (order, stock rows, receivables and the
// credit row in one apply) and "Reenviar Venda ECF". Each answers an Outcome: a
// refusal carries the system's text and changes nothing, a question is answered by
// calling again. The supervisor's authorisation comes from the caller (the password
// dialog), asked only where the rules need it; a refused authorisation is Nothing.
// QtCore only; UI thread only; dataset and statement failures throw.

#include "core/base/Outcome.h"

#include <QString>

#include <functional>

class TDmOrderSale;

using SupervisorCheck = std::function<bool()>;

// The questions of "Excluir" and "Reenviar".
QString DeleteOrderQuestion();
QString ResendOrderQuestion();

// Done when the loaded order may be edited; the caller then puts it in edit.
Outcome CanEditOrder(TDmOrderSale& module, const SupervisorCheck& authorise);
// After the checks asks DeleteOrderQuestion() and cancels the order: Done with the
// notice "Pedido de venda cancelado com sucesso!!"; the order is closed in every
// case that got past the question.
Outcome DeleteOrder(TDmOrderSale& module, const SupervisorCheck& authorise, const Confirmations& answers = {});
// Hands an order the point of sale took back to it (ODS_EXPORTED 'N') after
// ResendOrderQuestion(), unless a counter sale that was not cancelled already carries
// it. Nothing when the order was not sent.
Outcome ResendOrder(TDmOrderSale& module, const Confirmations& answers = {});
