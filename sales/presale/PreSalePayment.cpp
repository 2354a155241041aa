/*
 * Takes the payment of a pre-sale, one received value at a time. Show loads the starting amounts,
 * the discount methods work out Total, and Post writes each received value to the module's
 * cdsOrderSalexPayment until the rows cover the total less the discount. The sum paid is read back
 * from those rows through the module and not kept here. PreSalePosting later reads SaleTotal,
 * Total, the discount and ChangePaymentId from the same object.
 */
#include "sales/presale/PreSalePayment.h"

#include "core/base/DayLog.h"
#include "core/helpers/Pricing.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DisplayFormat.h"
#include "sales/TDmOrderSale.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSaleMoney.h"

namespace {

// Also formats the percentages named in the discount refusal.
QString amountText(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

} // namespace

PreSalePayment::PreSalePayment(TDmOrderSale& module) : m_dm(module) {}

Outcome PreSalePayment::Show()
{
    m_dm.cdsPayment->Close();
    m_dm.cdsPayment->Open();
    Total = SaleTotal;
    Received = SaleTotal;
    Discount = DiscountPercent;
    return Recompute();
}

Money PreSalePayment::DiscountAmount() const
{
    // Taken from SaleTotal and not from Total, so recomputing does not discount an amount already
    // discounted.
    return DiscountValue(PercentDiscount ? u"P" : u"F", Discount, SaleTotal);
}

Outcome PreSalePayment::Recompute()
{
    if (Discount <= Money()) {
        Total = SaleTotal;
        return Outcome::Success();
    }
    const Money amount = DiscountAmount();
    // An amount equal to the total is refused too; the return comes before Total is written.
    if (amount >= Total)
        return Outcome::Refusal(QString(), QStringLiteral("Valor do Desconto não pode ser maior que o Valor Total!"));
    Total = SaleTotal - amount;
    return Outcome::Success();
}

// The typed discount gives way to the preset of the new mode, since the same number means
// something else there: 10 is a tenth of the sale as a percentage but 10.00 as an amount. Without
// a discount only the received value is cleared.
Outcome PreSalePayment::SetPercentDiscount(bool percent)
{
    PercentDiscount = percent;
    Received = Money();
    if (Discount <= Money())
        return Outcome::Success();
    Discount = percent ? DiscountPercent : FixedDiscount;
    return Recompute();
}

Money PreSalePayment::RemainingValue() const
{
    return SaleTotal - m_dm.TotalPayments();
}

// A blank or non-numeric code and a closed list give false without a search. On success the list
// stays on the method found, and Post reads the method's fields from that position.
bool PreSalePayment::LocatePayment(const QString& code)
{
    bool number = false;
    const int id = code.trimmed().toInt(&number);
    return number && m_dm.cdsPayment->Active() && m_dm.cdsPayment->Locate(QStringLiteral("PAY_ID"), id);
}

bool PreSalePayment::givesChange(int paymentId)
{
    // Change comes out of the drawer: only a payment settled at once and not by card
    // can be larger than what is owed.
    const std::optional<InstalmentTerms> terms = m_dm.PaymentTerms(paymentId);
    return terms && !terms->card && terms->daysBetween == 0;
}

// The refusals come before the first write to the payment rows, so a refused value leaves the
// earlier payments as they were.
OutcomeWith<bool> PreSalePayment::Post()
{
    ClientDataSet* methods = m_dm.cdsPayment;
    ClientDataSet* rows = m_dm.cdsOrderSalexPayment;
    ClientDataSet* items = m_dm.cdsItemOrderSale;
    const QString received = QStringLiteral("Received");
    try {
        // Has to run before the customer check, which reads the method the list stands on.
        if (!PaymentCode.trimmed().isEmpty() && !LocatePayment(PaymentCode))
            return Outcome::Refusal(QString(), QStringLiteral("Forma de Pagamento não localizado!"));
        if (CustomerName == QLatin1String("CONSUMIDOR FINAL") && !methods->IsEmpty() &&
            methods->FieldByName(QStringLiteral("PAY_INTBILLET"))->asInteger() > 0)
            return Outcome::Refusal(QString(), QStringLiteral("Venda a prazo, informe um cliente válido!"));
        if (Received <= Money())
            return Outcome::Refusal(received, QStringLiteral("Informe o Valor Recebido!"));
        // The loop below moves through the items, so an item still being edited is dropped first.
        if (items->State() == DataSetState::Edit || items->State() == DataSetState::Insert)
            items->Cancel();
        // Product limits are percentages, so a fixed amount is converted: 5.00 on 200.00 is 2.50.
        // A product limited to 2.00 then refuses, one limited to 2.50 passes.
        const Money practised = PercentDiscount ? Discount : PreSaleDiscountPercent(true, Discount, SaleTotal);
        for (items->First(); !items->Eof(); items->Next()) {
            const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
            if (i("IOS_ID")->asInteger() == kPreSalePlaceholder)
                continue;
            const Money largest = FieldMoney(i("PRD_VALUEDISCOUNT"));
            if (Discount > Money() && largest < practised)
                return Outcome::Refusal(QStringLiteral("Discount"),
                                        QStringLiteral("[ Desconto maior que o permitido: ") + amountText(largest) +
                                            QStringLiteral(" - Descto Praticado: ") + amountText(practised) +
                                            QStringLiteral(" ]\r[ Codigo: ") + i("PRD_ID")->asString() +
                                            QStringLiteral(" - EAN:") + i("PRD_BARCODE")->asString() + QStringLiteral(" - ") +
                                            i("PRD_DESCRIPTION")->asString() + QStringLiteral(" ]"));
        }
        // Worked out again from the discount as it stands now, whatever Total held before.
        const Money owed = SaleTotal - DiscountAmount();
        Total = owed;
        // A blank code means the method the list stands on. With an empty list it stays blank and
        // the search below refuses.
        if (PaymentCode.trimmed().isEmpty() && !methods->IsEmpty())
            PaymentCode = methods->FieldByName(QStringLiteral("PAY_ID"))->asString();
        if (!LocatePayment(PaymentCode))
            return Outcome::Refusal(QString(), QStringLiteral("Forma de Pagamento não localizado!"));
        const int method = methods->FieldByName(QStringLiteral("PAY_ID"))->asInteger();
        const Money paidBefore = m_dm.TotalPayments();
        // With 90.00 owed and 50.00 paid, receiving 60.00 overpays: cash is accepted and gives
        // change, a card is refused against the balance of 40.00.
        const bool overpays = paidBefore + Received > owed;
        if (overpays && !givesChange(method))
            return Outcome::Refusal(received, QStringLiteral("O valor recebido [ R$") + amountText(Received) +
                                                  QStringLiteral(" ] é maior que o saldo devedor [ R$") +
                                                  amountText(owed - paidBefore) +
                                                  QStringLiteral(" ]: troco somente em forma de pagamento à vista."));
        const auto r = [rows](const char* n) { return rows->FieldByName(QString::fromLatin1(n)); };
        // One row per method: 20.00 and later 30.00 in the same method become a single row of
        // 50.00.
        if (rows->Locate(QStringLiteral("PAY_ID"), method)) {
            rows->Edit();
            r("OSP_VALUEBUY")->setAsMoney(FieldMoney(r("OSP_VALUEBUY")) + Received);
        } else {
            // The key is temporary until the save draws the real ones. Key and date are fetched
            // before Append, so a failure in either leaves no half-filled row.
            const int key = m_dm.NextPaymentPlaceholder();
            if (!m_today.isValid())
                m_today = m_dm.ServerDate();
            rows->Append();
            r("OSP_ID")->setAsInteger(key);
            r("PAY_ID")->setAsInteger(method);
            r("OSP_VALUEBUY")->setAsMoney(Received);
            r("OSP_STATUS")->setAsString(QStringLiteral("A"));
            r("SYS_DATE")->setAsDate(m_today);
            r("PAY_DESCRIPTION")->setValue(methods->FieldByName(QStringLiteral("PAY_DESCRIPTION"))->value());
            r("PAY_QTDEPARCEL")->setValue(methods->FieldByName(QStringLiteral("PAY_QTDEPARCEL"))->value());
        }
        rows->Post();
        // Kept for the posting, which lets this method pay last among today's payments so that the
        // unused part falls on it.
        if (overpays)
            ChangePaymentId = method;
        // Summed again after the row is posted, so it includes the value just received.
        const Money paid = m_dm.TotalPayments();
        if (paid < owed) {
            PaymentCode.clear();
            Received = Money();
            BalanceShown = true;
            Balance = owed - paid;
            OutcomeWith<bool> more{Outcome::Success(), false};
            more.field = kPaymentsField;
            return more;
        }
        return {Outcome::Success(), true};
    } catch (const std::exception& e) {
        // An exception ends here: the caller gets NothingToDo, and the text goes to the day log
        // alone.
        WriteLog(QStringLiteral("Erro ao finalizar Pagamento[") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
    }
    return Outcome::NothingToDo();
}

void PreSalePayment::DeletePayments()
{
    ClientDataSet* rows = m_dm.cdsOrderSalexPayment;
    if (!rows->Active())
        return;
    if (rows->State() == DataSetState::Edit || rows->State() == DataSetState::Insert)
        rows->Cancel();
    // Each Delete shortens the set, so the loop runs until it is empty instead of stepping with
    // Next.
    while (!rows->IsEmpty()) {
        rows->First();
        rows->Delete();
    }
    ChangePaymentId = 0;
}
