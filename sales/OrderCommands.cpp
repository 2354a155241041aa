/*
 * Decides whether a loaded order may be edited, cancels it, or releases it to be sent to the point
 * of sale again. The checks read the flags of the order's operation type and the facts gathered
 * from its receivables, then ask the supervisor where the type calls for it. Changes are made in
 * the module's datasets and reach the database by a single ApplyUpdates on the order. A question
 * not yet answered goes back to the caller before anything is changed, and the next call runs
 * through all the checks again.
 */
#include "sales/OrderCommands.h"

#include "core/base/DayLog.h"
#include "sales/TDmOrderSale.h"

namespace {

// Only an exact "S" is a yes; any other content counts as no.
bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

// All three stay false for an order without receivables, so none of the refusals based on them
// applies. A receivable whose counter sale was cancelled sets anyWithSale but not anyAtCounter:
// that blocks the deletion and not the edit.
struct ReceivableFacts {
    bool anyPaid = false;
    bool anyAtCounter = false;      // carried by a counter sale that was not cancelled
    bool anyWithSale = false;       // carried by a counter sale at all
};

// Looks at every receivable of the order, not only the one under the cursor.
ReceivableFacts receivables(TDmOrderSale& m)
{
    ReceivableFacts f;
    ClientDataSet* acr = m.cdsAccountReceivable;
    // Walks the dataset's own cursor, which is why it is put back on the first row at the end. The
    // row the caller stood on is not restored.
    for (acr->First(); !acr->Eof(); acr->Next()) {
        f.anyPaid = f.anyPaid || !acr->FieldByName(QStringLiteral("ACR_DATEPAYMENT"))->isNull();
        const bool sale = !acr->FieldByName(QStringLiteral("POS_ID"))->isNull();
        f.anyWithSale = f.anyWithSale || sale;
        f.anyAtCounter = f.anyAtCounter || (sale && FieldText(acr->FieldByName(QStringLiteral("POS_CANCEL"))) != QLatin1String("S"));
    }
    acr->First();
    return f;
}

// Either flag is enough: an order whose type touches the financial side or the stock needs the
// supervisor.
bool needsAuthorisation(TDmOrderSale& m)
{
    const auto o = [&m](const char* n) { return m.cdsOrderSale->FieldByName(QString::fromLatin1(n)); };
    return isYes(o("TPT_GERFINAN")) || isYes(o("TPT_GERESTOCK"));
}

Outcome refused(const char* message)
{
    return Outcome::Refusal(QString(), QString::fromUtf8(message));
}

} // namespace

QString DeleteOrderQuestion()
{
    return QStringLiteral("Deseja Excluir este Pedido ?");
}

QString ResendOrderQuestion()
{
    return QStringLiteral("Deseja Reenviar a Pré-Venda para o ECF ?");
}

// Facts that refuse the edit outright come first, so the supervisor is not asked in vain for
// those. The exported and status checks follow the authorisation and can still refuse after it was
// given.
Outcome CanEditOrder(TDmOrderSale& m, const SupervisorCheck& authorise)
{
    if (!m.HasOrder())
        return refused("Informe um pedido!");
    const auto o = [&m](const char* n) { return m.cdsOrderSale->FieldByName(QString::fromLatin1(n)); };
    const ReceivableFacts facts = receivables(m);
    if (isYes(o("TPT_GERFINAN")) && facts.anyPaid)
        return refused("Pedido já baixado no financeiro!");
    if (isYes(o("TPT_GERECF")) && facts.anyAtCounter)
        return refused("Venda já enviada para o PAF-ECF");
    // An empty function counts as a refusal, so a caller that passes none cannot edit an order
    // that needs authorisation.
    if (needsAuthorisation(m) && !(authorise && authorise()))
        return Outcome::NothingToDo();
    if ((isYes(o("TPT_GERECF")) || o("TPT_TYPEOPERATION")->asInteger() == 8) && isYes(o("ODS_EXPORTED"))) {
        // The cancel flag alone does not choose the text: with a single blank in ODS_DATEHRCANCEL
        // the order is still reported as sent. Both cases refuse.
        const bool cancelled = isYes(o("ODS_CANCEL")) && o("ODS_DATEHRCANCEL")->asString() != QLatin1String(" ");
        return refused(cancelled ? "Venda cancelada no PAF-ECF" : "Venda já enviada para o PAF-ECF");
    }
    // Reached with a paid receivable only when TPT_GERFINAN is not "S", as the first check took
    // the other case.
    if (FieldText(o("ODS_STATUS")) != QLatin1String("O") && facts.anyPaid)
        return refused("Pedido já baixado no Financeiro!");
    return Outcome::Success();
}

Outcome DeleteOrder(TDmOrderSale& m, const SupervisorCheck& authorise, const Confirmations& answers)
{
    if (!m.HasOrder())
        return Outcome::NothingToDo();
    ClientDataSet* order = m.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const ReceivableFacts facts = receivables(m);
    if (isYes(o("TPT_GERFINAN")) && facts.anyPaid)
        return refused("Pedido já baixado no financeiro!");
    // Stricter than for editing: even a cancelled counter sale keeps the order from being deleted.
    if (isYes(o("TPT_GERECF")) && facts.anyWithSale)
        return refused("Venda já enviada para o PAF-ECF");
    if (needsAuthorisation(m) && !(authorise && authorise()))
        return Outcome::NothingToDo();
    // Nothing has been touched yet, so the caller may ask the user and call again.
    if (!answers.yes(DeleteOrderQuestion()))
        return Outcome::Question(DeleteOrderQuestion());
    Outcome result;
    try {
        order->Edit();
        o("ODS_STATUS")->setAsString(QStringLiteral("I"));
        order->Post();
        // Marks the rows instead of deleting them. Post changes only the dataset; the database
        // waits for ApplyUpdates below.
        const auto inactivate = [](ClientDataSet* rows, const char* status, const char* value) {
            for (rows->First(); !rows->Eof(); rows->Next()) {
                rows->Edit();
                rows->FieldByName(QString::fromLatin1(status))->setAsString(QString::fromLatin1(value));
                rows->Post();
            }
        };
        inactivate(m.cdsProductxStock, "PRS_STATUS", "I");
        try {
            inactivate(m.cdsAccountReceivable, "ACR_STATUS", "I");
        } catch (const std::exception& e) {
            // Nothing has been applied at this point, so dropping the pending changes leaves the
            // order in the database as it was. The caller gets NothingToDo, and the reason is in
            // the log alone.
            WriteLog(QStringLiteral("Erro ao Inativar Financeiro: ") + QString::fromUtf8(e.what()));
            order->CancelUpdates();
            order->Close();
            return Outcome::NothingToDo();
        }
        // The credit row goes with the order, in the same apply; the credit sum leaves
        // rows of cancelled orders out.
        inactivate(m.cdsDebitPeople, "ODX_STATUS", "A");
        // The zero allows no errors, and the result is the number of errors, so only 0 means that
        // the cancellation was stored.
        result = order->ApplyUpdates(0) == 0 ? Outcome::Notice(QStringLiteral("Pedido de venda cancelado com sucesso!!"))
                                               : Outcome::Failure(QStringLiteral("Erro ao grava registro"));
    } catch (const std::exception& e) {
        result = Outcome::Failure(QStringLiteral("Erro ao excluir pedido: ") + QString::fromUtf8(e.what()));
    }
    // Runs after success and failure alike, so changes that could not be applied do not linger in
    // the dataset.
    order->CancelUpdates();
    order->Close();
    return result;
}

Outcome ResendOrder(TDmOrderSale& m, const Confirmations& answers)
{
    // An order in edit is left alone, because the Post and ApplyUpdates below work on the same
    // dataset.
    if (!m.HasOrder() || m.Editing())
        return Outcome::NothingToDo();
    ClientDataSet* order = m.cdsOrderSale;
    if (!isYes(order->FieldByName(QStringLiteral("ODS_EXPORTED"))))
        return Outcome::NothingToDo();
    if (!answers.yes(ResendOrderQuestion()))
        return Outcome::Question(ResendOrderQuestion());
    // A sale the counter made of this order and did not cancel would be emitted twice.
    const DbResult live = m.Query(QStringLiteral(
                                          "SELECT COUNT(*) FROM POINTSALE WHERE ODS_ID = :ODS_ID "
                                          "AND COALESCE(POS_STATUS, 'A') <> 'I' AND COALESCE(POS_CANCEL, 'N') <> 'S'"), {{QStringLiteral("ODS_ID"), order->FieldByName(QStringLiteral("ODS_ID"))->asInteger()}});
    // The COALESCE defaults make a sale with neither a status nor a cancel mark count as live, so
    // it blocks the resend.
    if (live.value(0, 0).toInt() > 0)
        return refused("Venda já enviada para o PAF-ECF");
    order->Edit();
    order->FieldByName(QStringLiteral("ODS_EXPORTED"))->setAsString(QStringLiteral("N"));
    order->Post();
    // On failure the flag goes back to its former value and the order stays open, unlike after a
    // deletion.
    if (order->ApplyUpdates(0) > 0) {
        order->CancelUpdates();
        return Outcome::Failure(QStringLiteral("Erro ao grava registro"));
    }
    return Outcome::Success();
}
