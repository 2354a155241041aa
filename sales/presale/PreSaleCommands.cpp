/*
 * Cancels a saved pre-sale in three stages. The checks and questions come first and change
 * nothing, so a refusal or an unanswered question leaves the rows as they were. Then the status
 * fields are edited in the client datasets of the order module, where they stay pending until one
 * ApplyUpdates on the header sends them, with a commit hook adding the voucher to the same
 * transaction. Only after that succeeds are the receipt printed, the order closed and the
 * counter's screen reset.
 */
#include "sales/presale/PreSaleCommands.h"

#include "core/base/DayLog.h"
#include "core/lookups/BusinessLookups.h"
#include "platform/dataset/DisplayFormat.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/TDmOrderSale.h"
#include "sales/exchange/ExchangeVoucher.h"
#include "platform/dataset/CommitHook.h"
#include "sales/presale/PreSalePrinting.h"

namespace {

bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

// Walks the whole set and leaves its cursor past the last row. The edits are only posted to the
// client dataset, so nothing is stored until the caller applies the updates; an empty set is left
// alone.
void setAll(ClientDataSet* rows, const char* field, const char* value)
{
    for (rows->First(); !rows->Eof(); rows->Next()) {
        rows->Edit();
        rows->FieldByName(QString::fromLatin1(field))->setAsString(QString::fromLatin1(value));
        rows->Post();
    }
}

QString closedDay(const QDate& day)
{
    return QStringLiteral("Caixa do dia [ ") + DisplayFormat::DateText(day) + QStringLiteral(" ] já fechado!");
}

Outcome refused(const QString& message)
{
    return Outcome::Refusal(QString(), message);
}

} // namespace

QString DeletePreSaleQuestion()
{
    return QStringLiteral("Deseja Excluir esta Pré Venda ?");
}

Outcome DeletePreSale(PreSaleCounter& counter, const SupervisorCheck& authorise, const Confirmations& answers)
{
    TDmOrderSale& dm = counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* receivables = dm.cdsAccountReceivable;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto a = [receivables](const char* n) { return receivables->FieldByName(QString::fromLatin1(n)); };
    if (counter.Keying())
        return Outcome::NothingToDo();
    if (!dm.HasOrder())
        return Outcome::Missing(QString(), kPreSaleNumberField);
    try {
        if (isYes(o("TPT_GERFINAN"))) {
            // The payment form decides which cash day counts: with a card the day of the sale
            // itself (ODS_DATE), otherwise the day the first receivable was paid. Without a
            // payment row the sale is treated as not being by card.
            const bool card = dm.cdsOrderSalexPayment->RecordCount() > 0 &&
                              isYes(dm.cdsOrderSalexPayment->FieldByName(QStringLiteral("PAY_CREDITDEBIT")));
            if (!card) {
                const QDate paid = receivables->IsEmpty() ? QDate() : a("ACR_DATEPAYMENT")->asDate();
                if (paid.isValid() && dm.CashDayClosed(paid))
                    return refused(closedDay(paid));
                bool settled = false;
                // One paid title among several is enough to refuse, so every row is looked at:
                // with three titles and only the second paid, settled ends true.
                for (receivables->First(); !receivables->Eof(); receivables->Next())
                    settled = settled || !a("ACR_DATEPAYMENT")->isNull();
                receivables->First();
                if (settled)
                    return refused(QStringLiteral("Pré Venda já baixado no financeiro!"));
            } else if (dm.CashDayClosed(o("ODS_DATE")->asDate())) {
                return refused(closedDay(o("ODS_DATE")->asDate()));
            }
        }
        if ((isYes(o("TPT_GERECF")) && !receivables->IsEmpty() && !a("POS_ID")->isNull()) || isYes(o("ODS_EXPORTED")))
            return refused(QStringLiteral("Venda já enviada para o PAF-ECF"));
        const bool needsSupervisor = isYes(o("TPT_GERFINAN")) || isYes(o("TPT_GERESTOCK"));
        // The order of the conditions matters: authorise is called only when VerifyLogon does not
        // answer 1 for the user. An empty authorise counts as a refusal.
        if (needsSupervisor && VerifyLogon(dm.Connection(), counter.User().login) != 1 && !(authorise && authorise()))
            return Outcome::NothingToDo();
        // Nothing is edited before the answer is yes. The caller calls again with the answer, and
        // all the checks above run again on that call.
        if (!answers.yes(DeletePreSaleQuestion()))
            return Outcome::Question(DeletePreSaleQuestion());

        // What the clerk is told besides the cancellation, in order.
        QStringList notes;
        const int voucher = o("ODB_ID")->asInteger();
        const int company = o("COP_ID")->asInteger();
        // Only an ODB_ID above zero means a voucher was used. One that is not found clears the
        // flag, so the hook below skips it, and the note reaches the clerk with the final message.
        bool voidVoucher = voucher > 0;
        if (voidVoucher && !ExchangeVoucherExists(dm.Connection(), voucher, company)) {
            notes << QStringLiteral("Vale troca Nro [ %1 ] não encontrado; a pré venda é cancelada sem ele.").arg(voucher);
            voidVoucher = false;
        }
        order->Edit();
        o("ODS_STATUS")->setAsString(QStringLiteral("I"));
        order->Post();
        setAll(dm.cdsProductxStock, "PRS_STATUS", "I");
        try {
            setAll(receivables, "ACR_STATUS", "I");
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao Inativar Financeiro: ") + QString::fromUtf8(e.what()));
            order->CancelUpdates();
            counter.ClearScreen();
            counter.EndKeying();
            return Outcome::NothingToDo();
        }
        // The credit row goes with the pre-sale; the credit sum leaves rows of
        // cancelled sales out.
        setAll(dm.cdsDebitPeople, "ODX_STATUS", "A");
        // The voucher is voided in the deletion's own transaction: both stand or
        // neither does.
        int refused = 0;
        {
            // The hook must be alive while ApplyUpdates runs, hence the inner block: it is set
            // just before the call and gone right after it. The voucher values are captured by
            // copy.
            CommitHook hook(dm.dspOrderSale, [&counter, voucher, company, voidVoucher](DbTransaction& tx) {
                if (voidVoucher)
                    counter.Buy().VoidExchangeVoucher(tx, voucher, company);
            });
            refused = order->ApplyUpdates(0);
        }
        if (refused > 0) {
            order->CancelUpdates();
            counter.ClearScreen();
            counter.EndKeying();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"));
        }
        // Printing comes after the cancellation is stored and before the order is closed. A
        // printer failure becomes a note or a log line and cannot turn the cancellation into a
        // failure. Any parameter value but "1" prints.
        if (counter.Parameter(QStringLiteral("PRINTPRESALE")) != QLatin1String("1")) {
            try {
                if (const Outcome printed = PrintPreSaleReceipt(dm, QStringLiteral("D"), 0, QString()); printed.failed())
                    notes << printed.text();
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("Erro ao imprimir exclusão Pré Venda [") + QString::fromUtf8(e.what()) +
                         QStringLiteral("]"));
            }
        }
        order->Close();
        counter.PreSaleGone();
        Outcome done = Outcome::Success((notes << QStringLiteral("Pré venda cancelada com sucesso!!")).join(QLatin1Char('\n')));
        done.field = kPreSaleNumberField;
        return done;
    } catch (const std::exception& e) {
        // A TivraError carries its own message text, which is preferred over what() for the clerk.
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        if (order->Active())
            order->CancelUpdates();
        counter.ClearScreen();
        counter.EndKeying();
        return Outcome::Failure(QStringLiteral("Erro ao excluir pré venda: ") + (t ? t->message() : QString::fromUtf8(e.what())));
    }
}
