/*
 * Carries a pre-sale from F8 to the stored order. Prepare checks header and items, prices
 * promotions afresh and tells whether a payment is needed; after the payment the caller runs
 * Complete, or PaymentCancelled when it was given up. Complete remembers the keyed amounts, lets
 * save spread the discount, plan the receivables, draw the keys and apply the changes, and puts
 * the amounts back if save does not succeed. The steps share the module's datasets, so each one
 * depends on the cursor and edit state the step before it left.
 */
#include "sales/presale/PreSalePosting.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DisplayFormat.h"
#include "sales/StockGuard.h"
#include "sales/TDmOrderSale.h"
#include "sales/exchange/ExchangeVoucher.h"
#include "platform/dataset/CommitHook.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSaleMoney.h"
#include "sales/presale/PreSalePayment.h"

#include <QHash>

namespace {

// Only the exact text "S" counts as yes; a blank field is a no.
bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

} // namespace

// The number of receivable keys a save has to draw: rows with 3 and 1 instalments give 4.
int PreSaleTitles::count() const
{
    int n = 0;
    for (const Row& r : rows)
        n += int(r.parts.size());
    return n;
}

// Divides the total among the payment rows and builds the receivables of each row's part. Nothing
// is written to the receivables here, so a refusal leaves them alone, but the header's card field
// and change are set, so the header must accept edits.
OutcomeWith<PreSaleTitles> PlanPreSaleTitles(TDmOrderSale& dm, Money total, int changeMethod)
{
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* payments = dm.cdsOrderSalexPayment;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    PreSaleTitles titles;
    const Money paid = dm.TotalPayments();
    // A sale type that creates no receivables still records its change: 50.00 paid on 42.30 gives
    // 7.70. Without payments the change field is left as it is.
    if (!isYes(o("TPT_GERFINAN"))) {
        if (paid > Money())
            o("ODS_VLRTROCO")->setAsMoney(paid > total ? paid - total : Money());
        return {Outcome::Success(), titles};
    }
    struct Paid {
        int method;
        Money value;
        InstalmentTerms terms;
        int rank; // the order in which the rows pay the total
    };
    QList<Paid> rows;
    for (payments->First(); !payments->Eof(); payments->Next()) {
        const int method = payments->FieldByName(QStringLiteral("PAY_ID"))->asInteger();
        QString card;
        const std::optional<InstalmentTerms> terms = dm.PaymentTerms(method, &card);
        if (!terms)
            return Outcome::Refusal(QString(), QStringLiteral("Forma de Pagamento não localizado!"));
        // The header has a single field for this, so with several rows the last row's value
        // remains.
        o("PAY_CREDITDEBIT")->setAsString(card);
        // What is paid now comes first, the payment the change is given in last among
        // it; rows stored earlier (a command order's) pay only what is left.
        const bool now = payments->FieldByName(QStringLiteral("OSP_ID"))->asInteger() < 0;
        const int rank = now ? (method == changeMethod ? 1 : 0) : 2;
        rows.append({method, FieldMoney(payments->FieldByName(QStringLiteral("OSP_VALUEBUY"))), *terms, rank});
    }
    QList<Money> pays(rows.size());
    // A total below 0 counts as 0, so no row is given a negative part.
    Money left = total > Money() ? total : Money();
    // With a total of 100.00, 60.00 by card now, 50.00 in cash now as the change method and 30.00
    // stored earlier on credit, the card pays 60.00, the cash 40.00 and the stored row nothing.
    // The 10.00 left of the cash is change; the 30.00 on credit simply gives no title.
    for (int rank = 0; rank <= 2; ++rank) {
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[i].rank != rank)
                continue;
            pays[i] = qMin(rows[i].value, left);
            left -= pays[i];
        }
    }
    // Change is what comes back out of the drawer: the unused part of payments
    // settled at once and not by card. The rest of a payment the total does not need
    // (a discount given when closing) lowers its titles.
    Money change;
    for (int i = 0; i < int(rows.size()); ++i) {
        // The unused part goes in as the row's change, which PreSaleReceivables takes off, so the
        // instalments cover what the row really pays.
        const PreSalePaymentRow row{rows[i].value, rows[i].value - pays[i], rows[i].terms};
        if (!row.terms.card && row.terms.daysBetween == 0)
            change += row.change;
        // Judged on the part the row pays and not on its full value, since the instalments are cut
        // from that part.
        if (const QString tooSmall = InstalmentsRefusal(pays[i], row.terms); !tooSmall.isEmpty())
            return Outcome::Refusal(kPaymentsField, tooSmall);
        titles.rows.append({rows[i].method, PreSaleReceivables(row, o("ODS_DATE")->asDate())});
    }
    if (paid > Money())
        o("ODS_VLRTROCO")->setAsMoney(change);
    return {Outcome::Success(), titles};
}

// Earlier receivables are cleared first, so a repeated save does not add them twice. The caller
// must have drawn titles.count() keys from firstKey on: with firstKey 500 and rows of 3 and 1
// parts, the first row gets 500 to 502 and the second 503.
void WritePreSaleTitles(TDmOrderSale& dm, const PreSaleTitles& titles, int firstKey, int userId)
{
    dm.ClearReceivables();
    int key = firstKey;
    for (const PreSaleTitles::Row& r : titles.rows) {
        dm.AppendReceivables(r.parts, key, r.paymentId, userId);
        key += int(r.parts.size());
    }
}

PreSalePosting::PreSalePosting(PreSaleCounter& counter) : m_counter(counter) {}

// The order matters: the open item is settled, old promotion prices come off, the sale is checked,
// then voucher or promotion is applied and the sale totalled again. Nothing is stored here; the
// result says whether a payment has to follow and for how much.
OutcomeWith<PreSaleCheckout> PreSalePosting::Prepare(bool pendingQuantity)
{
    PreSaleCheckout p;
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* items = dm.cdsItemOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    const auto refused = [](const char* field, const QString& message) {
        return Outcome::Refusal(QString::fromLatin1(field), message);
    };
    try {
        if (!m_counter.Keying())
            return Outcome::NothingToDo();
        const bool keyingItem = items->State() == DataSetState::Insert || items->State() == DataSetState::Edit;
        // A product typed with its quantity is posted rather than lost.
        if (keyingItem && pendingQuantity && !i("PRD_ID")->isNull()) {
            // Checked before PostItem, so the clerk is sent to the quantity and the item stays
            // open.
            if (FieldMoney(i("IOS_QUANTIDY")) <= Money())
                return refused("IOS_QUANTIDY", QStringLiteral("A Quantidade deve ser preenchido!"));
            if (const Outcome posted = m_counter.PostItem(true); !posted.ok())
                return posted;
        }
        // The state is read again because PostItem may have closed the item. What is still open is
        // dropped.
        if (items->State() == DataSetState::Insert || items->State() == DataSetState::Edit)
            items->Cancel();
        m_counter.CloseItemPanel();
        // Every F8 prices the sale afresh: promotion prices of an F8 whose payment
        // was dropped come off, so their saving is not taken twice.
        undoPromotionPrices();
        m_counter.GridRows();
        // Totalled at the normal prices, after the old promotion prices are off; the checks below
        // use these figures.
        PreSaleTotals totals = m_counter.Totalize();
        if (items->IsEmpty())
            return refused("", QStringLiteral("Para finalizar a venda, e necessário que tenha pelo menos um item!"));
        if (o("PEO_ID")->isNull())
            return refused("PEO_ID", QStringLiteral("O Cliente deve ser preenchido!"));
        if (o("SLM_ID")->isNull())
            return refused("SLM_ID", QStringLiteral("O Vendedor deve ser preenchido!"));
        const Money exchange = FieldMoney(o("ODB_VALUETOTGERAL"));
        // A total of 0 passes only when an exchange voucher brings an amount.
        if (totals.total <= Money() && exchange <= Money())
            return refused("", QStringLiteral("Venda sem Produto(s)"));
        // The cash day is asked again at the save: it may have closed while keying.
        if (isYes(o("TPT_GERFINAN")) && dm.CashDayClosed(o("ODS_DATE")->asDate()))
            return refused("", QStringLiteral("Caixa do dia [ ") + DisplayFormat::DateText(o("ODS_DATE")->asDate()) +
                                   QStringLiteral(" ] já fechado!"));
        // The voucher counts only when one is linked to the order and its amount is above 0.
        const Money credit = !o("ODB_ID")->isNull() && exchange > Money() ? exchange : Money();
        o("ODS_VALUEDISCOUNT")->setAsMoney(credit);
        m_counter.SetSaleDiscount(credit);
        o("ODS_VALUETOTUNIT")->setAsMoney(totals.products);
        // A voucher larger than the goods does not make the total negative: 80.00 of goods against
        // 100.00 gives 0.
        if (totals.total < credit)
            o("ODS_VALUETOTGERAL")->setAsMoney(Money());
        // Promotion prices and a voucher exclude each other, as both use the header's discount
        // field.
        if (credit.isZero())
            applyPromotionPrices();
        // Voucher or promotion has changed the amounts, so the value to be paid comes from this
        // second count.
        totals = m_counter.Totalize();
        // The payment is taken afresh at every F8: rows of one whose save was refused
        // are not paid a second time.
        PreSalePayment(dm).DeletePayments();
        // With nothing left to pay, as when the voucher covers the goods, these checks and the
        // payment are skipped.
        if (totals.total > Money()) {
            if (o("COP_ID")->isNull() || o("COP_NAME")->asString().isEmpty())
                return refused("COP_ID", QStringLiteral("A Empresa deve ser preenchida!"));
            if (o("SLM_ID")->isNull() || o("SLM_NAME")->asString().isEmpty())
                return refused("SLM_ID", QStringLiteral("O Vendedor deve ser preenchido!"));
            p.needsPayment = true;
            // The dialog is paid in cents, as "Total" shows it: a weighed or labelled item
            // leaves fractions of a cent that typed payments could never cover.
            p.saleTotal = totals.total.rounded(2);
            p.discountLocked = m_counter.HasOfferItems();
            m_counter.SetStatus(0, QString());
        }
        return {Outcome::Success(), p};
    } catch (const std::exception& e) {
        // What nobody foresaw: the day log keeps it, and the screen says F8 stopped.
        WriteLog(QStringLiteral("Erro ao Executar btnPostClick: ") + QString::fromUtf8(e.what()));
        // The program's own exceptions carry their text in message(); others are read from what().
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        return Outcome::Failure(QStringLiteral("Erro ao executar a operação: ") +
                                (t ? t->message() : QString::fromUtf8(e.what())));
    }
}

// Puts the normal price back on items marked as on offer. The mark is set to "N" in the same edit,
// so a second run changes nothing. StoreItemTotal is called while the row is still in edit and
// after the price is set, so that the total follows the price.
void PreSalePosting::undoPromotionPrices()
{
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* items = dm.cdsItemOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    for (items->First(); !items->Eof(); items->Next()) {
        if (FieldText(i("IOS_OFFER")) != QLatin1String("S"))
            continue;
        items->Edit();
        i("IOS_VALUEUNIT")->setAsMoney(FieldMoney(i("PRD_PRICESALE")));
        i("IOS_OFFER")->setAsString(QStringLiteral("N"));
        dm.StoreItemTotal();
        items->Post();
    }
    m_counter.SetOfferItems(false);
}

// A first pass collects the candidate products, one query asks which promotions hold, and a second
// pass reprices the items. The header's discount receives the saving: 3 units going from 10.00 to
// 8.00 count 30.00 before and 24.00 after, so 6.00.
void PreSalePosting::applyPromotionPrices()
{
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* items = dm.cdsItemOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    // Only the products that came with a promotion price when they were keyed are
    // asked whether it holds today and for the quantity: a sale without any asks
    // nothing.
    QStringList marks;
    QVariantMap params;
    for (items->First(); !items->Eof(); items->Next()) {
        if (FieldMoney(i("PRD_PRPROMOTION")) <= Money())
            continue;
        // Numbered names give each candidate its own parameter, as in :P0, :P1. A product keyed
        // twice is listed twice, which does not change what IN finds.
        const QString name = QStringLiteral("P%1").arg(marks.size());
        marks << QLatin1Char(':') + name;
        params.insert(name, i("PRD_ID")->asInteger());
    }
    // An empty list would leave IN () in the statement, which is not valid SQL.
    if (marks.isEmpty())
        return;
    params.insert(QStringLiteral("DAY"), order->FieldByName(QStringLiteral("ODS_DATE"))->asDate());
    // The promotion's date is still included: a promotion dated on the sale's day holds.
    const DbResult r = dm.Query(QStringLiteral("SELECT PRD_ID, PRD_PRPROMOTION, COALESCE(PRD_QTDEPROMOTION, 0) FROM PRODUCT "
                                               "WHERE PRD_DTPROMOTION >= :DAY AND PRD_PRPROMOTION > 0 "
                                               "AND PRD_QTDEPROMOTION > 0 AND PRD_ID IN (%1)")
                                    .arg(marks.join(QStringLiteral(", "))),
                                params);
    if (r.isEmpty())
        return;
    QHash<int, QPair<Money, Money>> promotion; // product -> (price, least quantity)
    for (int row = 0; row < r.rowCount(); ++row)
        promotion.insert(r.value(row, 0).toInt(), {VariantMoney(r.value(row, 1)), VariantMoney(r.value(row, 2))});
    m_counter.SetOfferItems(false);
    Money before;
    Money after;
    for (items->First(); !items->Eof(); items->Next()) {
        const auto found = promotion.constFind(i("PRD_ID")->asInteger());
        const Money quantity = FieldMoney(i("IOS_QUANTIDY"));
        // The least quantity is compared with each item row by itself: two rows of 2 do not reach
        // a minimum of 3.
        if (found == promotion.constEnd() || quantity < found->second)
            continue;
        // Must be added up before the price is overwritten, or the saving would come out as 0.
        before += quantity.mul(FieldMoney(i("IOS_VALUEUNIT")));
        items->Edit();
        i("IOS_VALUEUNIT")->setAsMoney(found->first);
        i("IOS_OFFER")->setAsString(QStringLiteral("S"));
        // The item's total follows its new price, so the items add up to the sale.
        dm.StoreItemTotal();
        items->Post();
        after += quantity.mul(found->first);
        m_counter.SetOfferItems(true);
    }
    // The flag was cleared before the loop, so it is true here only if an item was repriced.
    if (m_counter.HasOfferItems())
        order->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->setAsMoney(before - after);
}

// The payment rows are deleted while their sale is still the current one; only then does the next
// pre-sale begin.
Outcome PreSalePosting::PaymentCancelled()
{
    TDmOrderSale& dm = m_counter.Sale();
    PreSalePayment(dm).DeletePayments();
    m_counter.CloseItemPanel();
    return m_counter.NewPreSale();
}

// Three items of 10.00 with a discount of 1.00 at 3.33 percent get 0.33, 0.33 and 0.34. Shares are
// matched to items by position, so both loops must skip the placeholder and visit the rows in the
// same order. Each item's total is lowered in place, so a second run needs the keyed totals
// restored first.
void PreSalePosting::spreadDiscount(Money discount, Money percent)
{
    ClientDataSet* items = m_counter.Sale().cdsItemOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    QList<Money> totals;
    for (items->First(); !items->Eof(); items->Next())
        if (i("IOS_ID")->asInteger() != kPreSalePlaceholder)
            totals.append(FieldMoney(i("IOS_VALUETOT")));
    const QList<Money> shares = SpreadPreSaleDiscount(totals, discount, percent);
    qsizetype n = 0;
    for (items->First(); !items->Eof(); items->Next()) {
        if (i("IOS_ID")->asInteger() == kPreSalePlaceholder)
            continue;
        // value() gives a share of 0 past the end of the list, where indexing would be invalid.
        const Money share = shares.value(n++);
        items->Edit();
        // The share is an amount: the item shows its total less it from now on.
        m_counter.Sale().SetItemDiscountType(QStringLiteral("F"));
        i("IOS_VALUEDISCOUNT")->setAsMoney(share);
        i("IOS_VALUETOT")->setAsMoney(FieldMoney(i("IOS_VALUETOT")) - share);
        items->Post();
    }
}

// What a save changes of the pre-sale as keyed: each item's discount and total, the
// header's amounts and the sale's discount.
struct PreSalePosting::Keyed {
    struct Item {
        QVariant type;
        QVariant discount;
        QVariant total;
    };
    QHash<int, Item> items; // by IOS_ID
    QVariant headerDiscount;
    QVariant total;
    QVariant change;
    Money saleDiscount;
};

// Amounts are kept as QVariant, so a field that was null goes back as null and not as 0. The loop
// leaves the item cursor at the end.
PreSalePosting::Keyed PreSalePosting::keep() const
{
    Keyed k;
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* items = dm.cdsItemOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    for (items->First(); !items->Eof(); items->Next())
        k.items.insert(i("IOS_ID")->asInteger(),
                       {i("PRD_TYPEDISCOUNT")->value(), i("IOS_VALUEDISCOUNT")->value(), i("IOS_VALUETOT")->value()});
    ClientDataSet* order = dm.cdsOrderSale;
    k.headerDiscount = order->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->value();
    k.total = order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL"))->value();
    k.change = order->FieldByName(QStringLiteral("ODS_VLRTROCO"))->value();
    k.saleDiscount = m_counter.SaleDiscount();
    return k;
}

// Has to work from whatever state the failed save left behind. Items are matched by IOS_ID and not
// by position, since the save may have deleted rows; an item without a kept entry is left alone.
void PreSalePosting::restore(const Keyed& k)
{
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* items = dm.cdsItemOrderSale;
    ClientDataSet* order = dm.cdsOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    try {
        if (items->State() == DataSetState::Insert || items->State() == DataSetState::Edit)
            items->Cancel();
        for (items->First(); !items->Eof(); items->Next()) {
            const auto found = k.items.constFind(i("IOS_ID")->asInteger());
            if (found == k.items.constEnd())
                continue;
            items->Edit();
            dm.SetItemDiscountType(found->type);
            i("IOS_VALUEDISCOUNT")->setValue(found->discount);
            i("IOS_VALUETOT")->setValue(found->total);
            items->Post();
        }
        // A header already in insert or edit stays in that state; one in browse must be opened
        // before its fields can be set.
        if (order->State() == DataSetState::Browse)
            order->Edit();
        order->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->setValue(k.headerDiscount);
        order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL"))->setValue(k.total);
        order->FieldByName(QStringLiteral("ODS_VLRTROCO"))->setValue(k.change);
        m_counter.SetSaleDiscount(k.saleDiscount);
        // Runs last, once the items, the header and the sale's discount are all back.
        m_counter.Totalize();
    } catch (const std::exception& e) {
        // Only logged, so the caller still receives the reason the save itself gave.
        WriteLog(QStringLiteral("Erro ao restaurar a Pré Venda: ") + QString::fromUtf8(e.what()));
    }
}

OutcomeWith<int> PreSalePosting::Complete(const PreSalePayment* payment)
{
    // A save that does not go through leaves the pre-sale as it was keyed: the next F8
    // charges the items then on screen, with their own discount only.
    const Keyed keyed = keep();
    OutcomeWith<int> saved = save(payment);
    if (!saved.ok())
        restore(keyed);
    return saved;
}

// Stores the pre-sale and returns its ODS_ID. payment may be null, for a sale with nothing to pay;
// no discount is spread then. On a refusal or failure the amounts stay altered until Complete
// restores them, so it must be called through Complete.
OutcomeWith<int> PreSalePosting::save(const PreSalePayment* payment)
{
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* items = dm.cdsItemOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    try {
        // Reset on each attempt; further down it decides how the header's discount is written.
        m_spread = false;
        Money discount;
        if (payment) {
            discount = payment->SaleTotal - payment->Total;
            if (payment->Discount > Money() && discount > Money()) {
                // Brought to centavos before it is spread, half to even: 12.345 becomes 12.34.
                discount = discount.rounded(2, Rounding::HalfEven);
                m_counter.SetSaleDiscount(discount);
                // A typed percentage is used as it is; a fixed discount is turned into its share
                // of the sale, so 5.00 on 200.00 gives 2.50.
                const Money percent = PreSaleDiscountPercent(!payment->PercentDiscount,
                                                             payment->PercentDiscount ? payment->Discount : discount,
                                                             payment->SaleTotal);
                spreadDiscount(discount, percent);
                m_spread = true;
            }
        }
        // With the filter off, the search for the placeholder and the test for an empty sale see
        // all items and not just the visible ones.
        items->SetFiltered(false);
        if (items->Locate(QStringLiteral("IOS_ID"), kPreSalePlaceholder))
            items->Delete();
        if (items->IsEmpty()) {
            m_counter.InsertItem();
            return Outcome::Refusal(QString(), QStringLiteral("Venda sem Produto(s)"));
        }
        const PreSaleTotals totals = m_counter.Totalize();

        // Noted now, because the header gets its real key further down. Only a new order draws an
        // ODS_ID; an order already stored keeps its own.
        const bool placeholderHeader = order->State() == DataSetState::Insert ||
                                       o("ODS_ID")->asInteger() == kPreSalePlaceholder;

        o("ODS_EXPORTED")->setAsString(QStringLiteral("N"));
        o("ODS_QUANTIDY")->setAsMoney(totals.quantity);
        const Money exchange = FieldMoney(o("ODB_VALUETOTGERAL"));
        // After a spread the header shows voucher plus sale discount: 20.00 and 5.00 give 25.00,
        // provided the voucher is below the goods. With items on offer and no spread, the field
        // already holds the promotion's saving and is not overwritten.
        if (m_spread) {
            if (exchange < totals.products)
                o("ODS_VALUEDISCOUNT")->setAsMoney(exchange + m_counter.SaleDiscount());
        } else if (!m_counter.HasOfferItems()) {
            o("ODS_VALUEDISCOUNT")->setAsMoney(totals.discount);
        }
        // The stored total is goods less discount, held at 0 when the discount is larger.
        const Money net = FieldMoney(o("ODS_VALUETOTUNIT")) - FieldMoney(o("ODS_VALUEDISCOUNT"));
        o("ODS_VALUETOTGERAL")->setAsMoney(net > Money() ? net : Money());
        // Everything the receivables need before a key is drawn.
        const OutcomeWith<PreSaleTitles> titles =
            PlanPreSaleTitles(dm, FieldMoney(o("ODS_VALUETOTGERAL")), payment ? payment->ChangePaymentId : 0);
        if (!titles.ok()) {
            // A header that was posted but has unsaved changes is reopened, so keying can go on
            // after the refusal.
            if (order->State() == DataSetState::Browse && order->ChangeCount() > 0)
                order->Edit();
            return static_cast<const Outcome&>(titles);
        }
        const int receivableCount = titles.value.count();
        const bool moveStock = isYes(o("TPT_GERESTOCK"));
        const int stockRows = moveStock ? dm.StockDebitCount() : 0;
        const int newPayments = dm.NewPaymentRows();

        // Every key of the save in one draw; a failed draw stores nothing.
        QList<SequenceBlock> blocks;
        if (placeholderHeader)
            blocks.append({QStringLiteral("ODS_ID"), 1});
        if (receivableCount > 0)
            blocks.append({QStringLiteral("ACR_ID"), receivableCount});
        if (stockRows > 0)
            blocks.append({QStringLiteral("PRS_ID"), stockRows});
        if (newPayments > 0)
            blocks.append({QStringLiteral("OSP_ID"), newPayments});
        QHash<QString, int> keys;
        if (!blocks.isEmpty()) {
            bool ok = false;
            NextSequenceBlocks(dm.Connection(), blocks, &ok);
            for (const SequenceBlock& b : blocks) {
                // A first key of 0 or less counts as a failed draw. The exception leaves before
                // any drawn key is written and becomes a Failure in the catch below.
                if (!ok || b.first <= 0)
                    throw TivraError(QStringLiteral("Erro ao gerar a chave ") + b.name +
                                     QStringLiteral(": a pré venda não foi gravada."));
                keys.insert(b.name, b.first);
            }
        }
        if (placeholderHeader)
            o("ODS_ID")->setAsInteger(keys.value(QStringLiteral("ODS_ID")));
        // Needs the final ODS_ID, so it follows the key. A number already given is kept.
        if (o("ODS_NUMBER")->isNull() || o("ODS_NUMBER")->asInteger() == 0)
            o("ODS_NUMBER")->setValue(o("ODS_ID")->value());

        // A block that was not drawn reads as 0 here; for receivables that happens only when there
        // are none to number.
        WritePreSaleTitles(dm, titles.value, keys.value(QStringLiteral("ACR_ID")), m_counter.User().id);
        // Called even when the sale moves no stock, so the module is told that case as well.
        dm.RebuildStockDebits(moveStock, keys.value(QStringLiteral("PRS_ID")));
        // The temporary keys from the payment step are replaced before anything is applied.
        if (newPayments > 0)
            dm.KeyNewPaymentRows(keys.value(QStringLiteral("OSP_ID")));
        o("ODS_TIMEPRINT")->setAsString(dm.ServerTime());
        if (order->State() == DataSetState::Insert || order->State() == DataSetState::Edit)
            order->Post();

        // The voucher is claimed inside the save's own transaction: a second sale
        // keyed with the same voucher meanwhile is refused here.
        // So is the stock, the debits written: another counter may have sold it since
        // the item was keyed.
        const int voucher = o("ODB_ID")->asInteger();
        const int orderId = o("ODS_ID")->asInteger();
        // Collected before the changes are applied. The hook holds the list by reference, so it
        // must outlive the hook.
        const QList<StockHeld> held = StockToHold(dm);
        int refused = 0;
        try {
            // An exception thrown by either check comes out of ApplyUpdates and is caught below.
            // The hook exists only inside this try block, so it does not reach later saves.
            CommitHook hook(dm.dspOrderSale, [&dm, voucher, orderId, &held](DbTransaction& tx) {
                if (voucher > 0)
                    ClaimExchangeVoucher(dm.Connection(), tx, voucher, orderId);
                CheckStockInTransaction(dm, tx, held);
            });
            refused = order->ApplyUpdates(0);
        } catch (const ExchangeVoucherRefused& e) {
            order->Edit();
            return Outcome::Refusal(QStringLiteral("ODB_ID"), e.message());
        } catch (const StockShortage& e) {
            order->Edit();
            return Outcome::Refusal(kPreSaleItemsField, e.message());
        }
        // Rows can also be refused without an exception, so the count is tested separately.
        if (refused > 0) {
            order->Edit();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"));
        }
        // Reached only once the changes are applied. orderId was read before, so the result does
        // not depend on what these calls do to the dataset.
        m_counter.EndKeying();
        m_counter.SavedFor(o("COP_ID")->asInteger());
        m_counter.ShowSavedPreSale();
        OutcomeWith<int> saved{Outcome::Success(), orderId};
        saved.field = kPreSaleNumberField;
        return saved;
    } catch (const std::exception& e) {
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        // Covers a failure after the header was posted: it is opened again so that restore and the
        // clerk can change it.
        if (order->State() == DataSetState::Browse && order->ChangeCount() > 0)
            order->Edit();
        return Outcome::Failure(QStringLiteral("Erro ao grava registro: ") + (t ? t->message() : QString::fromUtf8(e.what())));
    }
}
