// CounterSale: the payment road, from the received value to the completed sale.
#include "pos/CounterSale.h"

#include "pos/CounterSaleSupport.h"
#include "pos/CounterTef.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"
#include "pos/TefSaleEvents.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/devices/PaperCutTable.h"

#include <QDateTime>

using namespace countersale;

namespace {

// Text form for the log: the mask groups thousands and keeps two decimals, so 1234.5 has its cents
// written in full.
QString amountText(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

// PAY_ECF as the printer and the gateways take it: two digits.
QString twoDigits(const QString& index)
{
    // A single character gets a leading zero, so " 1" becomes "01"; "12" passes unchanged and an
    // empty index stays empty.
    const QString t = index.trimmed();
    return t.size() == 1 ? QLatin1Char('0') + t : t;
}

// The sale row's values a refused payment must leave as they were.
const char* const kPaymentTouched[] = {"POS_STATUS", "POS_VLRRECEBIDO", "POS_VLRRTROCO", "POS_VALUEDISCOUNT",
                                       "POS_VALUETOTGERAL", "POS_NUMBER", "POS_NUMBERSERECF", "POS_MFADDECF",
                                       "POS_BOX", "POS_CCF", "POS_COO", "POS_TOTVALTRI"};

} // namespace

// Rebuilds the figures from the database rather than trusting the row on screen: the items' sum
// replaces the stored total, then discount and earlier payments come off. With items of 100, a
// discount of 10 and 40 already paid, the subtotal is 90 and 50 is still to receive. The row is
// posted but not applied here.
OutcomeWith<ReceivedValueStart> CounterSale::PrepareReceivedValue()
{
    try {
        ClientDataSet* s = m_ecf.cdsPointSale;
        // Set before any step that can throw, so that after a failure too the next code entry
        // takes the sale record up again.
        NewSalePending = true;
        cancelPendingItem();
        const Money total = queryMoney(kItemsTotalSql);
        const Money paid = queryMoney(kPaymentsTotalSql);
        // The dataset may already be in edit from an earlier step, so Edit is called just when it
        // is not.
        if (!SaleEditing())
            s->Edit();
        sale("POS_VALUETOTGERAL")->setAsMoney(total);
        ReceivedValueStart start;
        start.subtotal = total - money("POS_VALUEDISCOUNT");
        start.received = start.subtotal - paid;
        sale("POS_VLRRECEBIDO")->setAsMoney(start.received);
        sale("POS_VLRRTROCO")->setAsMoney(total < start.received ? start.received - start.subtotal : Money());
        s->Post();
        return {Outcome::Success(), start};
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao finalizar Venda[") + ErrorMessage(e) + QStringLiteral("]"));
        return Outcome::Failure(ErrorMessage(e));
    }
}

Money CounterSale::ReturnValueBuy()
{
    return queryMoney(kPaymentsTotalSql);
}

// Exactly one side of the split can be above zero. For a subtotal of 100 with 30 paid, receiving
// 80 gives a change of 10, while receiving 50 leaves a balance of 20. An exact payment takes the
// first branch and gives zero for both.
ReceivedValueSplit CounterSale::SplitReceivedValue(Money received, Money paid, Money subtotalShown)
{
    ReceivedValueSplit split;
    if (received + paid - subtotalShown >= Money())
        split.change = paid + received - subtotalShown;
    else
        split.balanceDue = subtotalShown - (paid + received);
    // The row is left in edit, without a Post, so the caller can go on changing it.
    // POS_VLRRECEBIDO takes the value of this payment alone, without what was paid before.
    ClientDataSet* s = m_ecf.cdsPointSale;
    if (!SaleEditing())
        s->Edit();
    sale("POS_VLRRECEBIDO")->setAsMoney(received);
    sale("POS_VLRRTROCO")->setAsMoney(split.change);
    return split;
}

// The checks run from the cheapest to explain to the question, and the first one that fails
// decides the outcome. The question comes back as an outcome, so the caller calls again with the
// answer and the checks before it run once more.
Outcome CounterSale::CheckFinish(Money received, Money paid, const Confirmations& answers)
{
    const Outcome ncm = CheckItemsNcm();
    if (!ncm.ok())
        return ncm;
    // With something already paid, the sale has been through the checks below at its first
    // payment, so a further payment repeats just the NCM check and is not asked about again.
    if (!paid.isZero())
        return Outcome::Success();
    if (queryMoney(kItemsTotalSql).isZero())
        return Outcome::Refusal(QStringLiteral("PRD_ID"),
                                QStringLiteral("Para Finalizar o Cupom é necessário que tenha pelo menos uma venda!"));
    // SubTotal takes the discount off the stored total, so a discount equal to the whole total is
    // stopped here even though the sale has items.
    if (SubTotal() <= Money())
        return Outcome::Refusal(QStringLiteral("POS_VALUEDISCOUNT"),
                                QStringLiteral("Para Finalizar o Cupom, o SubTotal deve ser maior que Zero!"));
    if (received <= Money())
        return Outcome::Refusal(QStringLiteral("POS_VLRRECEBIDO"),
                                QStringLiteral("Para Finalizar o Cupom, o Valor Recebido deve ser maior que Zero!"));
    const QString question = QStringLiteral("Deseja Finalizar Venda ?");
    if (!answers.yes(question))
        return Outcome::Question(question, QStringLiteral("POS_VLRRECEBIDO"));
    return Outcome::Success();
}

// Decides the next step without touching the sale. A method goes to a gateway when it is both
// linked ('S') and has a PAY_TEF of 1 or more; otherwise the dialog just closes. The
// linked-payment and change rules apply to gateway methods alone, so cash with change passes at
// the second test.
OutcomeWith<CounterSale::MethodStep> CounterSale::CheckMethod(const SalePaymentMethod& method, Money received, Money change)
{
    if (received <= Money())
        return Outcome::Refusal(QString(), QStringLiteral("O Valor da transação deve ser maior Zero!"));
    if (method.linked.trimmed() != QLatin1String("S") || method.tef < 1)
        return {Outcome::Success(), MethodStep::Close};
    // The count comes from the database for this sale and terminal, so it sees payments already
    // applied, not one still being chosen.
    const DbResult linked = m_ecf.Connection().prepareOnce(kLinkedPaymentsSql).query(
        {{QStringLiteral("POS_ID"), sale("POS_ID")->asInteger()}, {QStringLiteral("PST_ID"), m_ecf.TerminalId()}});
    if (!linked.isEmpty() && linked.value(0, "EXIST").toInt() > 0)
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("Forma de Pagto Cartão TEF / Consulta Cheque só "
                                                                         "permite uma transação por venda!"));
    if (change > Money())
        return Outcome::Refusal(QString(), QStringLiteral("Forma de Pagto Cartão TEF não permite Troco!"));
    // RunTefTransaction handles codes 1 to 3; a higher code has no transaction to run, so the
    // dialog is cancelled instead of recording a payment.
    if (method.tef > 3)
        return {Outcome::Success(), MethodStep::Cancel};
    return {Outcome::Success(), MethodStep::RunTef};
}

// Runs the transaction before anything of the payment is written; the approved answer stays
// pending in the gateway, where RecordSalePayments reads it. A decline is a success outcome
// holding false, while an exception becomes a failure, so the caller must look at both.
OutcomeWith<bool> CounterSale::RunTefTransaction(const SalePaymentMethod& method, Money value)
{
    const QString index = twoDigits(method.ecfIndex);
    FiscalPrinter& ecf = m_ecf.Devices.AcbrEcf;
    const bool fiscalPrinter = Kind() == QLatin1Char('E');
    // A cheque query goes through gpTefDial whatever the card gateway is; codes 1 and 2 are mapped
    // by TefGatewayOf.
    const TefGateway gateway = method.tef == 3 ? TefGateway::gpTefDial : TefGatewayOf(method.tef);
    QString document;
    try {
        // The linked document: the coupon's COO on a fiscal printer, the sale otherwise.
        document = fiscalPrinter ? ecf.NumCOO() : sale("POS_ID")->asString();
        // Printer retries are off while the gateway works. Both ways out, the normal one and the
        // catch, turn them on again, so a new early return in between would have to do the same.
        ecf.settings().retry = false;
        TefClient& client = m_tef.Select(gateway);
        bool approved = false;
        if (method.tef == 3) {
            approved = client.CHQ(value, index, document);
        } else {
            // Without a fiscal printer the TEF events are told so by this state; SettleTefVouchers
            // puts it back to 0 after the vouchers are printed.
            if (!fiscalPrinter)
                m_tef.Events().EcfStateForTef = 1;
            approved = client.CRT(value, index, document);
        }
        ecf.settings().retry = true;
        // After a declined card the gateway is shut down and selected anew, so the next attempt
        // starts from a fresh client. A cheque query that is not approved skips this.
        if (!approved && method.tef != 3) {
            m_tef.Deinitialize(gateway);
            m_tef.Select(gateway);
        }
        return {Outcome::Success(), approved};
    } catch (const std::exception& e) {
        ecf.settings().retry = true;
        // `document` is declared outside the try so it can be logged here; it is still empty when
        // reading the COO was what failed.
        if (method.tef != 3)
            WriteLog(QStringLiteral("Valor: ") + amountText(value) + QStringLiteral(" Forma de Pgto: ") + index +
                     QStringLiteral(" Nro Coo: ") + document);
        return {Outcome::Failure(ErrorMessage(e)), false};
    }
}

// Limits what may be added once a linked payment is stored, since such a sale may not end with
// change. With a subtotal of 100 and 60 linked, receiving 40 passes but 50 is refused, as 110
// exceeds 100. Without linked payments any value passes.
Outcome CounterSale::CheckLinkedBalance(Money received, Money subtotal)
{
    const DbResult r = m_ecf.Connection().prepareOnce(kLinkedPaymentsSql).query(
        {{QStringLiteral("POS_ID"), sale("POS_ID")->asInteger()}, {QStringLiteral("PST_ID"), m_ecf.TerminalId()}});
    const Money linked = r.isEmpty() ? Money() : VariantMoneyOf(r.value(0, "LINKED"));
    if (linked > Money() && received + linked > subtotal)
        return Outcome::Refusal(QStringLiteral("POS_VLRRECEBIDO"), QStringLiteral("Venda com Cartão Tef / Cheque não permite "
                                                                                  "o valor restante acima do Saldo Devedor!"));
    return Outcome::Success();
}

// Writes the payment row, settles the sale's status, adds the card row for a TEF method and
// applies it all together. The status then picks the way out: still open returns the balance,
// completed goes on to the coupon, the emission or the plain ticket. Exceptions end in
// failRecording and cancel the whole sale; a refused apply without a pending card answer just
// undoes this payment and leaves the sale usable.
OutcomeWith<RecordedPayment> CounterSale::RecordSalePayments(const SalePaymentMethod& method, Money received, Money paid,
                                                             bool customerShown, const SalePaymentHooks& hooks)
{
    RecordedPayment result;
    ClientDataSet* s = m_ecf.cdsPointSale;
    ClientDataSet* payments = m_ecf.cdsPaymentxPointSale;
    ClientDataSet* cards = m_ecf.cdsPointCard;
    FiscalPrinter& ecf = m_ecf.Devices.AcbrEcf;
    const bool fiscalPrinter = Kind() == QLatin1Char('E');
    // Values are kept in the order of kPaymentTouched and put back by position in `undo`, so both
    // loops must walk the same array.
    QVariantList before;
    for (const char* n : kPaymentTouched)
        before << sale(n)->value();
    // Zero means the row was not created yet; `undo` deletes a row only when its key was drawn,
    // and finds it by that key because the cursor may have moved.
    int paymentKey = 0;
    int cardKey = 0;
    // A refused recording leaves the sale as it was: the rows of this payment go.
    const auto undo = [&] {
        // By the time of a refused apply the sale row has been posted, so it must be opened again
        // before the old values go back.
        if (!SaleEditing())
            s->Edit();
        int i = 0;
        for (const char* n : kPaymentTouched)
            sale(n)->setValue(before[i++]);
        s->Post();
        if (cardKey > 0 && cards->Locate(QStringLiteral("PTC_ID"), cardKey))
            cards->Delete();
        if (paymentKey > 0 && payments->Locate(QStringLiteral("PSP_ID"), paymentKey))
            payments->Delete();
    };
    try {
        // The credit limit of a customer on the screen, for a method that weighs it: a
        // negative available credit needs the supervisor.
        if (method.checksLimit && customerShown && method.tef == 0) {
            try {
                // A customer without a loaded limit counts as 0, which asks nothing. With -50
                // available and 20 received the supervisor is asked, and a missing hook counts as
                // a refusal. Returning here is harmless to the sale because no row has been
                // changed yet.
                const Money limit = AvailableLimit.value_or(Money());
                if (limit < Money() && limit < received &&
                    !(hooks.supervisorConsents &&
                      hooks.supervisorConsents(QStringLiteral("Valor de venda acima do limite disponivel para o cliente!"))))
                    return {Outcome::NothingToDo(), result};
            } catch (const std::exception& e) {
                // An error in the limit check does not stop the payment: it becomes a notice and
                // the recording goes on.
                result.notices << QStringLiteral("Erro validar limite[") + ErrorMessage(e);
            }
        }
        if (!SaleEditing())
            s->Edit();
        bool ok = false;
        // The key is drawn before the row is appended, so a failed sequence leaves no half-filled
        // row. The throw reaches the outer catch, which fails the sale and not just this payment.
        paymentKey = NextSequence(m_ecf.Connection(), QStringLiteral("PSP_ID"), &ok);
        if (!ok || paymentKey <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave PSP_ID do pagamento"));
        payments->Append();
        const auto p = [payments](const char* n) { return payments->FieldByName(QString::fromLatin1(n)); };
        p("PSP_ID")->setAsInteger(paymentKey);
        p("PST_ID")->setAsInteger(m_ecf.TerminalId());
        p("PAY_ID")->setAsInteger(method.id);
        p("PAY_DESCRIPTION")->setAsString(method.description);
        p("PSP_VALUEBUY")->setAsMoney(received);
        p("SYS_DATE")->setAsDate(QDate::currentDate());
        p("PAY_ECF")->setAsString(method.ecfIndex);
        p("PAY_VINCULADO")->setAsString(method.linked);
        payments->Post();

        const Money subtotal = money("POS_VALUETOTGERAL") - money("POS_VALUEDISCOUNT");
        // The new row is posted in the dataset but not applied, so the stored sum does not include
        // it and `received` is added by hand. With a subtotal of 100, 60 stored and 50 received,
        // the total is 110: the sale is covered with a change of 10.
        const Money totalPaid = ReturnValueBuy() + received;
        if (totalPaid >= subtotal) {
            sale("POS_VLRRECEBIDO")->setAsMoney(totalPaid);
            sale("POS_VLRRTROCO")->setAsMoney(totalPaid - subtotal);
            // A partial payment does not raise this event, so the status stays open; the test
            // after the apply relies on that.
            const Outcome covered = ApplySaleEvent(*s, SaleEvent::PaymentsCovered, QDateTime::currentDateTime());
            if (!covered.ok())
                throw TivraError(covered.text());
        }

        // These are the answers left pending by RunTefTransaction. Other methods get an empty
        // list, so an old answer cannot alter a cash payment.
        const QList<TefAnswer> answers = method.tef > 0 ? m_tef.Pending() : QList<TefAnswer>();
        if (method.tef == 1 && !answers.isEmpty()) {
            // The gateway's discount, withdrawal and value before the discount.
            Money discount;
            // Discounts are summed over the pending answers and taken as a positive amount,
            // whatever sign the sum has. Withdrawal and totals come from the last answer alone.
            for (const TefAnswer& a : answers)
                discount += a.discount();
            discount = discount.abs();
            const TefAnswer& last = answers.last();
            if (discount > Money() || last.withdrawal() > Money()) {
                sale("POS_VALUEDISCOUNT")->setAsMoney(money("POS_VALUEDISCOUNT") + discount);
                // For a purchase of 100 that the gateway reduced to 90, the discount rises by 10,
                // the received value becomes 90 and the total 100, so total less discount still
                // matches what was charged.
                if (last.valueBeforeDiscount() > Money()) {
                    sale("POS_VLRRECEBIDO")->setAsMoney(last.total());
                    sale("POS_VALUETOTGERAL")->setAsMoney(last.valueBeforeDiscount());
                }
                if (last.withdrawal() > Money())
                    sale("POS_VLRRTROCO")->setAsMoney(last.withdrawal());
                // The local value follows the adjusted sale, and the payment row is rewritten with
                // it; the receipt line further down uses this same value.
                received = money("POS_VLRRECEBIDO");
                payments->Edit();
                p("PSP_VALUEBUY")->setAsMoney(received);
                payments->Post();
            }
        }
        if (method.tef > 0) {
            // A cheque query gets a card row too, since the test is PAY_TEF above 0.
            cardKey = NextSequence(m_ecf.Connection(), QStringLiteral("PTC_ID"), &ok);
            if (!ok || cardKey <= 0)
                throw TivraError(QStringLiteral("Erro ao gerar a chave PTC_ID do cartão"));
            cards->Append();
            const auto c = [cards](const char* n) { return cards->FieldByName(QString::fromLatin1(n)); };
            c("PST_ID")->setAsInteger(m_ecf.TerminalId());
            c("PTC_ID")->setAsInteger(cardKey);
            c("PAY_ID")->setAsInteger(method.id);
            // Read back from the payment row, so the card row carries the value after the
            // gateway's adjustment.
            c("PTC_VALUEBUY")->setAsMoney(MoneyOf(p("PSP_VALUEBUY")));
            // Without an answer, or with a blank administrator, the brand is stored as "CONVÊNIO";
            // without an answer the transaction type is left unset.
            const QString brand = answers.isEmpty() ? QString() : answers.last().administrator().trimmed();
            c("PTC_BANDEIRA")->setAsString(brand.isEmpty() ? QStringLiteral("CONVÊNIO") : brand);
            if (!answers.isEmpty())
                c("PTC_TYPETRANSACATION")->setAsString(answers.last().debit() ? QStringLiteral("D") : QStringLiteral("C"));
            cards->Post();
        }

        // Total and discount are printed with the first payment only, after the gateway's discount
        // has been added, so the receipt shows the final figures once.
        if (paid.isZero())
            result.receiptLines << ReceiptSummaryLines(money("POS_VALUETOTGERAL"), money("POS_VALUEDISCOUNT"));
        result.receiptLines << ReceiptPaymentLine(method.description, method.instalments, received);

        if (fiscalPrinter) {
            // The coupon's identity is read from the printer while the coupon is still open,
            // before closeFiscalCoupon ends it.
            sale("POS_NUMBER")->setAsInteger(ecf.NumCOO().toInt());
            sale("POS_NUMBERSERECF")->setAsString(ecf.NumSerie());
            sale("POS_MFADDECF")->setAsString(ecf.MFAdicional());
            sale("POS_BOX")->setAsInteger(ecf.NumECF().toInt());
        }
        // Text that is not a number becomes 0 here, as does an empty counter.
        sale("POS_CCF")->setAsInteger(CouponCcf.toInt());
        sale("POS_COO")->setAsInteger(CouponCoo.toInt());
        sale("POS_TOTVALTRI")->setAsMoney(queryMoney(kTaxTotalSql));
        s->Post();
        const Outcome applied = m_ecf.ApplySale();
        // Two ways to fail: with an approved card still pending the sale is cancelled and the card
        // left unconfirmed; otherwise `undo` takes back this payment and the operator can try
        // again.
        if (!applied.ok()) {
            // An approved card transaction is never left standing for a sale that was
            // not recorded.
            if (method.tef > 0 && !m_tef.Pending().isEmpty())
                return {failRecording(applied.reason.isEmpty() ? applied.message : applied.reason, true, result), result};
            undo();
            return {Outcome::Failure(QStringLiteral("Erro ao Finalizar a Venda!"), applied.reason), result};
        }

        // Still open means the payments did not reach the subtotal. With 100 due and 60 paid, 40
        // goes into POS_VLRRECEBIDO as the value for the next payment; this happens after the
        // apply, so it stays in the dataset. NewSalePending is cleared so that the sale is not
        // taken up again at the next code entry.
        if (sale("POS_STATUS")->asString().trimmed() == QString(QChar(SaleStatus::Open))) {
            s->Edit();
            result.balanceDue = subtotal - totalPaid;
            sale("POS_VLRRECEBIDO")->setAsMoney(result.balanceDue);
            s->Post();
            NewSalePending = false;
            return {Outcome::Success(), result};
        }

        result.completed = true;
        // The payment has been applied by now, so the stored sum includes it and nothing is added,
        // unlike in the coverage test above.
        result.receiptLines << CompletedSaleLines(queryMoney(kPaymentsTotalSql), money("POS_VLRRTROCO"),
                                                  m_ecf.cdsSettings->FieldByName(QStringLiteral("PST_MESSAGEFOOTER"))->isNull()
                                                      ? QString()
                                                      : m_ecf.Setting("PST_MESSAGEFOOTER"));
        if (fiscalPrinter) {
            // An exception while closing the coupon reaches the catch below, and the sale just
            // completed is then failed.
            const Outcome closed = closeFiscalCoupon(result, hooks, method.tef > 0);
            return {closed, result};
        }
        if (Kind() == QLatin1Char('S') || Kind() == QLatin1Char('N')) {
            if (!hooks.transmit) {
                WriteLog(QStringLiteral("Venda [ %1 ] concluída; a emissão do documento fiscal não está disponível")
                             .arg(sale("POS_ID")->asInteger()));
                // The sale stands: its card transaction is settled all the same.
                const Outcome settled = SettleTefVouchers();
                // Nothing means no voucher was pending, which is normal for a sale without a card;
                // other outcomes that are not ok become notices, as the sale itself is already
                // stored.
                if (!settled.ok() && settled.kind != Outcome::Nothing)
                    result.notices << settled.text();
                return {Outcome::Success(), result};
            }
            const TefSaleEvents& events = m_tef.Events();
            const EmissionEnd end = hooks.transmit(Kind(), sale("POS_ID")->asString(), events.TefVoucherCount);
            result.postFinance = EmissionPostsFinance(end);
            // This failure bypasses failRecording: `completed` stays true and `postFinance` holds
            // what the emission decided, so the caller must read the result along with the
            // outcome.
            if (!EmissionReachedEnd(end))
                return {Outcome::Failure(QStringLiteral("Venda [ %1 ] não transmitida!").arg(sale("POS_ID")->asInteger())),
                        result};
            return {Outcome::Success(), result};
        }
        result.printTicket = true;
        return {Outcome::Success(), result};
    } catch (const std::exception& e) {
        return {failRecording(ErrorMessage(e), method.tef > 0, result), result};
    }
}

// Drops the unapplied changes first, so that the failure status is not applied together with a
// half-recorded payment. No exception leaves it, which lets failRecording go on to the card
// transaction.
void CounterSale::FailSale()
{
    ClientDataSet* s = m_ecf.cdsPointSale;
    try {
        s->CancelUpdates();
        // A row that still has the placeholder key has no sale of its own to mark, so there is
        // nothing to update.
        if (s->Active() && !s->IsEmpty() && sale("POS_ID")->asInteger() != SaleFlags::PlaceholderKey) {
            s->Edit();
            ApplySaleEvent(*s, SaleEvent::RecordingFailed, QDateTime::currentDateTime());
            s->Post();
            const Outcome applied = m_ecf.ApplySale();
            if (!applied.ok())
                WriteLog(QStringLiteral("Erro ao Finalizar a venda ( ") + applied.text() + QStringLiteral(")"));
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Finalizar a venda ( ") + ErrorMessage(e) + QStringLiteral(")"));
    }
}

// The recording failed: the sale is 'D', an approved card transaction is not
// confirmed (on every terminal), and the screen closes.
Outcome CounterSale::failRecording(const QString& message, bool tef, RecordedPayment& result)
{
    WriteLog(QStringLiteral("Erro ao Finalizar a venda ( ") + message + QStringLiteral(")"));
    result.cancelledSale = true;
    result.completed = false;
    result.receiptLines.clear();
    FailSale();
    if (tef) {
        try {
            if (Model() > 1)
                m_ecf.Devices.AcbrEcf.settings().retry = false;
            m_tef.DropPending();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao Finalizar a venda ( ") + ErrorMessage(e) + QStringLiteral(")"));
        }
    }
    return Outcome::Failure(QStringLiteral("Venda Cancelada!") + QLatin1Char('\r') + message);
}

// Follows the printer's order: subtotal, payments, footer, closing, and only then the card
// vouchers and the signature slip, which are reports outside the coupon. Errors of a payment
// group, the vouchers or the slip become notices; an error in the subtotal or the closing is
// thrown to RecordSalePayments.
Outcome CounterSale::closeFiscalCoupon(RecordedPayment& result, const SalePaymentHooks& hooks, bool tefMethod)
{
    FiscalPrinter& ecf = m_ecf.Devices.AcbrEcf;
    const auto wait = [&hooks](const QString& text) {
        if (hooks.waitMessage)
            hooks.waitMessage(text);
    };
    wait(QStringLiteral("Totalizando Venda"));
    ecf.settings().retry = false;
    // The discount goes in as a negative adjustment: 5 off is passed as -5, where a positive value
    // would be a surcharge.
    ecf.SubtotalizaCupom(-money("POS_VALUEDISCOUNT"));
    const DbResult groups = m_ecf.Connection().prepareOnce(kPaymentGroupsSql).query(
        {{QStringLiteral("POS_ID"), sale("POS_ID")->asInteger()}, {QStringLiteral("PST_ID"), m_ecf.TerminalId()}});
    const bool model13 = Model() == 13;
    for (int g = 0; g < groups.rowCount(); ++g) {
        const QString index = groups.value(g, "PAY_ECF").toString().trimmed();
        const Money value = VariantMoneyOf(groups.value(g, "PSP_VALUEBUY"));
        const bool linked = groups.value(g, "PAY_VINCULADO").toString().trimmed() == QLatin1String("S");
        // The try covers a single group, so one the printer refuses is noted and the following
        // groups are still sent.
        try {
            // Model 13 takes the index without its leading zero, "01" as "1"; the others get two
            // digits, "1" as "01".
            ecf.EfetuaPagamento(model13 ? QString::number(index.toInt()) : twoDigits(index), value, QString(), linked);
            const int tef = groups.value(g, "PAY_TEF").toInt();
            const int interval = groups.value(g, "PAY_INTBILLET").toInt();
            // A linked method with an interval that is not TEF is a term sale: its group is kept
            // for the signature slip. The row is added after the printer took the payment, so a
            // refused group leaves none.
            if (linked && interval > 0 && tef != 1 && tef != 2 && tef != 3) {
                m_ecf.PrepareTermPayments();
                ClientDataSet* term = m_ecf.cdsPaymentPrazo;
                const QVariant name = m_ecf.Connection().queryValue(
                    QStringLiteral("SELECT PEO_NAME FROM PEOPLE WHERE PEO_ID = :PEO_ID"),
                    {{QStringLiteral("PEO_ID"), sale("PEO_ID")->asInteger()}});
                term->Append();
                term->FieldByName(QStringLiteral("PEO_NAME"))->setValue(name);
                term->FieldByName(QStringLiteral("PSP_VALUEBUY"))->setAsMoney(value);
                term->FieldByName(QStringLiteral("PAY_VINCULADO"))->setAsString(QStringLiteral("S"));
                term->FieldByName(QStringLiteral("PAY_ECF"))->setAsInteger(index.toInt());
                term->FieldByName(QStringLiteral("PAY_INTBILLET"))->setAsInteger(interval);
                term->Post();
            }
        } catch (const std::exception& e) {
            result.notices << ErrorMessage(e);
        }
    }
    ecf.InfoRodapeCupom(money("POS_TOTVALTRI"), QStringLiteral("IBPT"));
    ecf.FechaCupom(m_ecf.Setting("PST_MESSAGEFOOTER"));
    const bool lastLinked = groups.rowCount() > 0 &&
                            groups.value(groups.rowCount() - 1, "PAY_VINCULADO").toString().trimmed() == QLatin1String("S");
    if (tefMethod && groups.rowCount() > 0 && groups.value(0, "PAY_TEF").toInt() > 0 && lastLinked) {
        ecf.settings().retry = false;
        wait(QStringLiteral("Aguarde Finalizando..."));
        try {
            if (TefClient* client = m_tef.Active()) {
                // Printing comes before confirming: if a voucher fails to print, the exception
                // skips the confirmation. The callback answers true for each transaction offered.
                client->ImprimirTransacoesPendentes();
                client->ConfirmarTransacoesPendentes([](const TefAnswer&) { return true; });
            }
        } catch (const std::exception& e) {
            result.notices << ErrorMessage(e);
        }
        ecf.settings().retry = true;
    }
    if (m_tef.Initialized(TefGateway::gpTefDial)) {
        m_tef.Deinitialize(TefGateway::gpTefDial);
        m_tef.Deinitialize(TefGateway::gpTefDisc);
    }
    printTermSaleSlip(result);
    if (m_ecf.Setting("PST_OPENBOX").trimmed() == QLatin1String("S"))
        ecf.AbreGaveta();
    return Outcome::Success();
}

void CounterSale::printTermSaleSlip(RecordedPayment& result)
{
    ClientDataSet* term = m_ecf.cdsPaymentPrazo;
    if (!term->Active() || term->IsEmpty())
        return;
    try {
        Money total;
        QString customer;
        // Adds up the term groups into one slip. The customer's name is the same in each row,
        // having been read from the sale's PEO_ID, so keeping the last one is enough.
        for (term->First(); !term->Eof(); term->Next()) {
            total += MoneyOf(term->FieldByName(QStringLiteral("PSP_VALUEBUY")));
            customer = term->FieldByName(QStringLiteral("PEO_NAME"))->asString();
        }
        const QStringList lines = TermSaleSlipLines(CouponCcf, CouponCoo, customer, total, m_ecf.TerminalNumber());
        if (Model() > 1)
            m_ecf.Devices.AcbrEcf.RelatorioGerencial(lines, 1);
        // Done for models that print no slip too; with the dataset closed, a second call returns
        // at the first test.
        m_ecf.PrepareTermPayments();
        term->Close();
    } catch (const std::exception& e) {
        result.notices << ErrorMessage(e);
    }
}

// Reads POS_ID and PST_ID from the sale row, so it must run before ResetSale closes the dataset.
void CounterSale::PostSaleFinance()
{
    try {
        m_ecf.Connection().execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATEFINANCPOINTSALE(:COP_ID, :POS_ID, :PST_ID)"),
                                   {{QStringLiteral("COP_ID"), m_ecf.CompanyId()},
                                    {QStringLiteral("POS_ID"), sale("POS_ID")->asInteger()},
                                    {QStringLiteral("PST_ID"), sale("PST_ID")->asInteger()}});
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ERRO AO EXECUTAR SP_UPDATEFINANCPOINTSALE( ") + ErrorMessage(e) + QStringLiteral(")"));
    }
}

Outcome CounterSale::PrintTicketMemo(const QStringList& lines)
{
    if (Model() != 1 || m_ecf.Setting("PST_SATDLL").toInt() != 0)
        return Outcome::NothingToDo();
    PosPrinter& printer = m_ecf.Devices.ACBrPosPrinter1;
    const Outcome active = ActivatePosPrinter(printer, CounterPrinterModel(m_ecf.Setting("PST_SATMODELPRINT").toInt()),
                                              m_ecf.Setting("PST_LINEBUFFER").toInt(), m_ecf.Setting("PST_PORT").trimmed());
    if (!active.ok())
        return active;
    // Stays at Nothing unless printing throws. The deactivation after the catch runs in both
    // cases, so the port is released after an error as well.
    Outcome printed = Outcome::NothingToDo();
    try {
        printer.print(TicketMemoMarkup(lines), 1);
        printer.cutCounterReceipt();
    } catch (const std::exception& e) {
        printed = Outcome::Failure(ErrorMessage(e));
    }
    printer.deactivate();
    return printed;
}

// The error is logged and not passed on, so a gateway failure does not interrupt the cancellation
// under way.
void CounterSale::DropTefTransactions()
{
    try {
        m_tef.DropPending();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao desfazer a transação TEF ( ") + ErrorMessage(e) + QStringLiteral(")"));
    }
}

Outcome CounterSale::SettleTefVouchers()
{
    TefClient* client = m_tef.Active();
    if (!client || client->pending().isEmpty())
        return Outcome::NothingToDo();
    PosPrinter& printer = m_ecf.Devices.ACBrPosPrinter1;
    // Remembers whether this call opened the printer, which the emission may have left active; it
    // is deactivated at the end just in that case.
    const bool activated = !printer.isActive();
    if (activated) {
        const Outcome active = ActivatePosPrinter(printer, CounterPrinterModel(m_ecf.Setting("PST_SATMODELPRINT").toInt()),
                                                  m_ecf.Setting("PST_LINEBUFFER").toInt(), m_ecf.Setting("PST_PORT").trimmed());
        if (!active.ok())
            return active;
    }
    Outcome settled = Outcome::Success();
    TefSaleEvents& events = m_tef.Events();
    try {
        m_ecf.Devices.AcbrEcf.settings().retry = false;
        // Count and list are emptied before printing, so vouchers of an earlier run are not mixed
        // with this one's.
        events.TefVoucherCount = 0;
        events.TefVouchers.clear();
        // The order matters: an exception while printing jumps over the confirmation and comes
        // back as a failure, leaving the transactions unconfirmed by this call.
        client->ImprimirTransacoesPendentes();
        events.EcfStateForTef = 0;
        client->ConfirmarTransacoesPendentes([](const TefAnswer&) { return true; });
    } catch (const std::exception& e) {
        settled = Outcome::Failure(ErrorMessage(e));
    }
    if (activated)
        printer.deactivate();
    return settled;
}
