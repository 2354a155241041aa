/*
 * Prints the promotional coupons of a saved pre-sale and closes a command with its payment. Each
 * job has a check that changes nothing, to be asked first, and a second call that does the work;
 * both checks require a loaded pre-sale that nobody is keying. The work goes through the order
 * dataset shared with the counter: fields are edited, posted and sent with ApplyUpdates, and a
 * rejected update is cancelled so that the dataset does not keep what was not stored. The coupon
 * count comes from the pre-sale's total and the parameter PROMOTION.
 */
#include "sales/presale/PreSaleCoupons.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "platform/dataset/EditMask.h"
#include "sales/OrderReceipt.h"
#include "sales/ReceiptPrinting.h"
#include "sales/TDmOrderSale.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSaleMoney.h"
#include "sales/presale/PreSalePayment.h"
#include "sales/presale/PreSalePosting.h"

#include <QHash>

namespace {

QString padded(const QString& text)
{
    // Cutting comes before filling because leftJustified alone leaves a longer text at its length;
    // together they make each line exactly kReceiptColumns wide.
    return text.left(kReceiptColumns).leftJustified(kReceiptColumns, QLatin1Char(' '));
}

bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

// Item entry is tested besides Keying(), since the counter holds the two as separate states and
// either one means the pre-sale is still being worked on.
bool savedPreSaleLoaded(PreSaleCounter& counter)
{
    return counter.Sale().HasOrder() && !counter.Keying() && !counter.ItemEntryEnabled();
}

} // namespace

Outcome CanPrintPromotionCoupons(PreSaleCounter& counter)
{
    if (!savedPreSaleLoaded(counter))
        return Outcome::NothingToDo();
    ClientDataSet* order = counter.Sale().cdsOrderSale;
    if (FieldText(order->FieldByName(QStringLiteral("ODS_PROMOTION"))) == QLatin1String("S"))
        return Outcome::Refusal(QString(), QStringLiteral("Cupom promocional já impresso!"));
    const QString amount = counter.Parameter(QStringLiteral("PROMOTION"));
    // The zero total makes this a test of the parameter alone: no count at all means coupons are
    // switched off, whatever the pre-sale is worth.
    if (!PromotionCouponCount(Money(), amount))
        return Outcome::Refusal(
            QString(),
            QStringLiteral("Cupom promocional desligado: o parâmetro PROMOTION [ %1 ] não é um valor maior que zero!").arg(amount));
    return Outcome::Success();
}

QStringList PromotionCouponLines(PreSaleCounter& counter, const QString& participant, const QString& telephone)
{
    QStringList lines;
    counter.Sale().PrintReceiptHeader(lines, QString());
    // The mask places its own brackets and hyphen, so punctuation typed by the clerk must go
    // first: "(00) 12345-6789" becomes "00123456789" and prints as "(00)12345-6789".
    QString digits;
    for (const QChar c : telephone)
        if (c.isDigit())
            digits += c;
    lines << padded(QStringLiteral(" ")) << padded(QStringLiteral("Participante: ") + participant.left(30))
          << padded(QStringLiteral("Telefone: ") + FormatMaskText(QStringLiteral("(99)99999-9999;0; "), digits))
          << QString(kReceiptColumns, QLatin1Char('-')) << padded(QStringLiteral(" ")) << padded(QStringLiteral(" "));
    return lines;
}

OutcomeWith<int> PrintPromotionCoupons(PreSaleCounter& counter, const QString& participant, const QString& telephone)
{
    TDmOrderSale& dm = counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    int printed = 0;
    try {
        const std::optional<int> count = PromotionCouponCount(FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL"))),
                                                              counter.Parameter(QStringLiteral("PROMOTION")));
        if (!count)
            return {Outcome::Success(), 0};
        const QStringList lines = PromotionCouponLines(counter, participant, telephone);
        for (int n = 0; n < *count; ++n) {
            // A failed print ends the run before the mark is set, so CanPrintPromotionCoupons
            // still allows another run; the caller learns how many coupons did come out.
            if (const Outcome r = PrintReceiptLines(lines); !r.ok())
                return {r, printed};
            ++printed;
        }
        // The mark that blocks a second run is stored only after the last coupon. If storing
        // fails, the paper is already out, hence the count beside the failure.
        order->Edit();
        order->FieldByName(QStringLiteral("ODS_PROMOTION"))->setAsString(QStringLiteral("S"));
        order->Post();
        if (order->ApplyUpdates(0) > 0) {
            order->CancelUpdates();
            return {Outcome::Failure(QStringLiteral("Erro ao grava registro")), printed};
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao imprimir cupom promocional[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
    }
    return {Outcome::Success(), printed};
}

// The same text asks the question and looks up its answer, so both uses must take it from here.
QString CloseCommandQuestion()
{
    return QStringLiteral("Deseja Finalizar a Comanda ?");
}

Outcome CanCloseCommand(PreSaleCounter& counter, const Confirmations& answers)
{
    ClientDataSet* order = counter.Sale().cdsOrderSale;
    if (!savedPreSaleLoaded(counter) || FieldText(order->FieldByName(QStringLiteral("ODS_STATUS"))) != QLatin1String("O"))
        return Outcome::NothingToDo();
    return answers.yes(CloseCommandQuestion()) ? Outcome::Success() : Outcome::Question(CloseCommandQuestion());
}

// Spreads the closing discount over the items, plans the receivables, draws the keys, then stamps
// and stores the header. The order matters: the receivables need the discounted total, and the key
// blocks need the number of receivables.
Outcome CloseCommand(PreSaleCounter& counter, const PreSalePayment& payment)
{
    TDmOrderSale& dm = counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* items = dm.cdsItemOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    try {
        // The discount in money, however it was typed: a sale of 100.00 with 90.00 to pay gives
        // 10.00. When nothing was typed or the difference is not positive, the items stay
        // untouched.
        const Money discount = (payment.SaleTotal - payment.Total).rounded(2, Rounding::HalfEven);
        if (payment.Discount > Money() && discount > Money()) {
            const Money percent = PreSaleDiscountPercent(!payment.PercentDiscount,
                                                         payment.PercentDiscount ? payment.Discount : discount,
                                                         payment.SaleTotal);
            QList<Money> totals;
            // The totals are gathered before any item changes, as the shares are worked out from
            // the whole list. The second pass takes shares by position, so both passes must meet
            // the items in the same order.
            for (items->First(); !items->Eof(); items->Next())
                totals.append(FieldMoney(i("IOS_VALUETOT")));
            const QList<Money> shares = SpreadPreSaleDiscount(totals, discount, percent);
            qsizetype n = 0;
            for (items->First(); !items->Eof(); items->Next()) {
                items->Edit();
                dm.SetItemDiscountType(QStringLiteral("F"));
                // The share adds to a discount the item already has: 1.00 with a share of 0.50
                // becomes 1.50.
                i("IOS_VALUEDISCOUNT")->setAsMoney(FieldMoney(i("IOS_VALUEDISCOUNT")) + shares.value(n++));
                if (const Outcome posted = counter.PostItem(true); !posted.ok())
                    return posted;
            }
            counter.SetSaleDiscount(discount);
            order->Edit();
            const auto o = [order](const char* f) { return order->FieldByName(QString::fromLatin1(f)); };
            o("ODS_VALUEDISCOUNT")->setAsMoney(FieldMoney(o("ODS_VALUEDISCOUNT")) + discount);
            const Money total = FieldMoney(o("ODS_VALUETOTGERAL")) - discount;
            // Never below zero: a stored total of 8.00 less 10.00 is kept as 0, not -2.00.
            o("ODS_VALUETOTGERAL")->setAsMoney(total > Money() ? total : Money());
        } else {
            // Clears a sale discount left on the counter, which the totals would otherwise go on
            // showing.
            counter.SetSaleDiscount(Money());
        }
        if (order->State() == DataSetState::Browse)
            order->Edit();
        // The receivables follow the closed total and every payment, those taken now too.
        const OutcomeWith<PreSaleTitles> titles = PlanPreSaleTitles(
            dm, FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL"))), payment.ChangePaymentId);
        if (!titles.ok()) {
            order->CancelUpdates();
            return static_cast<const Outcome&>(titles);
        }
        // Both kinds of key are drawn in one call, sized beforehand: two new payments and three
        // receivables ask for blocks of 2 and 3. A kind with no rows asks for none.
        QList<SequenceBlock> blocks;
        if (const int newPayments = dm.NewPaymentRows(); newPayments > 0)
            blocks.append({QStringLiteral("OSP_ID"), newPayments});
        if (titles.value.count() > 0)
            blocks.append({QStringLiteral("ACR_ID"), titles.value.count()});
        QHash<QString, int> keys;
        if (!blocks.isEmpty()) {
            bool ok = false;
            NextSequenceBlocks(dm.Connection(), blocks, &ok);
            for (const SequenceBlock& b : blocks) {
                // One missing key stops the closing before any payment or receivable row is given
                // a number.
                if (!ok || b.first <= 0) {
                    order->CancelUpdates();
                    return Outcome::Failure(QStringLiteral("Erro ao gerar a chave ") + b.name + QStringLiteral(" da comanda"));
                }
                keys.insert(b.name, b.first);
            }
        }
        if (keys.contains(QStringLiteral("OSP_ID")))
            dm.KeyNewPaymentRows(keys.value(QStringLiteral("OSP_ID")));
        if (isYes(order->FieldByName(QStringLiteral("TPT_GERFINAN"))))
            WritePreSaleTitles(dm, titles.value, keys.value(QStringLiteral("ACR_ID")), counter.User().id);
        // Read once from the server, so the closing and print times are identical and do not
        // depend on the workstation's clock.
        const QString now = dm.ServerTime();
        order->FieldByName(QStringLiteral("ODS_CLOSED"))->setAsString(now);
        order->FieldByName(QStringLiteral("ODS_TIMEPRINT"))->setAsString(now);
        order->Post();
        if (order->ApplyUpdates(0) > 0) {
            order->CancelUpdates();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"));
        }
        return Outcome::Success();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao finalizar comanda[ ") + QString::fromUtf8(e.what()) + QStringLiteral(" ]"));
        if (order->Active())
            order->CancelUpdates();
        return Outcome::NothingToDo();
    }
}
