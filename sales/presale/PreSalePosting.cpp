#include "sales/presale/PreSalePosting.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DisplayFormat.h"
#include "sales/TDmOrderSale.h"
#include "sales/exchange/ExchangeVoucher.h"
#include "platform/dataset/CommitHook.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSaleMoney.h"
#include "sales/presale/PreSalePayment.h"

#include <QHash>

namespace {

bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

} // namespace

PreSalePosting::PreSalePosting(PreSaleCounter& counter) : m_counter(counter) {}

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
            if (FieldMoney(i("IOS_QUANTIDY")) <= Money())
                return refused("IOS_QUANTIDY", QStringLiteral("A Quantidade deve ser preenchido!"));
            if (const Outcome posted = m_counter.PostItem(true); !posted.ok())
                return posted;
        }
        if (items->State() == DataSetState::Insert || items->State() == DataSetState::Edit)
            items->Cancel();
        m_counter.CloseItemPanel();
        m_counter.GridRows();
        PreSaleTotals totals = m_counter.Totalize();
        if (items->IsEmpty())
            return refused("", QStringLiteral("Para finalizar a venda, e necessário que tenha pelo menos um item!"));
        if (o("PEO_ID")->isNull())
            return refused("PEO_ID", QStringLiteral("O Cliente deve ser preenchido!"));
        if (o("SLM_ID")->isNull())
            return refused("SLM_ID", QStringLiteral("O Vendedor deve ser preenchido!"));
        const Money exchange = FieldMoney(o("ODB_VALUETOTGERAL"));
        if (totals.total <= Money() && exchange <= Money())
            return refused("", QStringLiteral("Venda sem Produto(s)"));
        // The cash day is asked again at the save: it may have closed while keying.
        if (isYes(o("TPT_GERFINAN")) && dm.CashDayClosed(o("ODS_DATE")->asDate()))
            return refused("", QStringLiteral("Caixa do dia [ ") + DisplayFormat::DateText(o("ODS_DATE")->asDate()) +
                                   QStringLiteral(" ] já fechado!"));
        const Money credit = !o("ODB_ID")->isNull() && exchange > Money() ? exchange : Money();
        o("ODS_VALUEDISCOUNT")->setAsMoney(credit);
        m_counter.SetSaleDiscount(credit);
        o("ODS_VALUETOTUNIT")->setAsMoney(totals.products);
        if (totals.total < credit)
            o("ODS_VALUETOTGERAL")->setAsMoney(Money());
        if (credit.isZero())
            applyPromotionPrices();
        totals = m_counter.Totalize();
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
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        return Outcome::Failure(QStringLiteral("Erro ao executar a operação: ") +
                                (t ? t->message() : QString::fromUtf8(e.what())));
    }
}

void PreSalePosting::applyPromotionPrices()
{
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* items = dm.cdsItemOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    QStringList marks;
    QVariantMap params;
    for (items->First(); !items->Eof(); items->Next()) {
        const QString name = QStringLiteral("P%1").arg(marks.size());
        marks << QLatin1Char(':') + name;
        params.insert(name, i("PRD_ID")->asInteger());
    }
    if (marks.isEmpty())
        return;
    params.insert(QStringLiteral("DAY"), order->FieldByName(QStringLiteral("ODS_DATE"))->asDate());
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
        if (found == promotion.constEnd() || quantity < found->second)
            continue;
        // An item already at its promotion price (a second F8) still saves the
        // difference to its table price.
        const bool onOffer = FieldText(i("IOS_OFFER")) == QLatin1String("S");
        before += quantity.mul(FieldMoney(i(onOffer ? "PRD_PRICESALE" : "IOS_VALUEUNIT")));
        items->Edit();
        i("IOS_VALUEUNIT")->setAsMoney(found->first);
        i("IOS_OFFER")->setAsString(QStringLiteral("S"));
        // The item's total follows its new price, so the items add up to the sale.
        dm.StoreItemTotal();
        items->Post();
        after += quantity.mul(found->first);
        m_counter.SetOfferItems(true);
    }
    if (m_counter.HasOfferItems())
        order->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->setAsMoney(before - after);
}

Outcome PreSalePosting::PaymentCancelled()
{
    TDmOrderSale& dm = m_counter.Sale();
    PreSalePayment(dm).DeletePayments();
    m_counter.CloseItemPanel();
    return m_counter.NewPreSale();
}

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
        const Money share = shares.value(n++);
        items->Edit();
        // The share is an amount: the item shows its total less it from now on.
        i("PRD_TYPEDISCOUNT")->setAsString(QStringLiteral("F"));
        i("IOS_VALUEDISCOUNT")->setAsMoney(share);
        i("IOS_VALUETOT")->setAsMoney(FieldMoney(i("IOS_VALUETOT")) - share);
        items->Post();
    }
}

Money PreSalePosting::paymentsValue()
{
    return m_counter.Sale().TotalPayments();
}

OutcomeWith<int> PreSalePosting::Complete(const PreSalePayment* payment)
{
    TDmOrderSale& dm = m_counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* items = dm.cdsItemOrderSale;
    ClientDataSet* payments = dm.cdsOrderSalexPayment;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    try {
        m_spread = false;
        Money discount;
        if (payment) {
            discount = payment->SaleTotal - payment->Total;
            if (payment->Discount > Money() && discount > Money()) {
                discount = discount.rounded(2, Rounding::HalfEven);
                m_counter.SetSaleDiscount(discount);
                const Money percent = PreSaleDiscountPercent(!payment->PercentDiscount,
                                                             payment->PercentDiscount ? payment->Discount : discount,
                                                             payment->SaleTotal);
                spreadDiscount(discount, percent);
                m_spread = true;
            }
        }
        items->SetFiltered(false);
        if (items->Locate(QStringLiteral("IOS_ID"), kPreSalePlaceholder))
            items->Delete();
        if (items->IsEmpty()) {
            m_counter.InsertItem();
            return Outcome::Refusal(QString(), QStringLiteral("Venda sem Produto(s)"));
        }
        const PreSaleTotals totals = m_counter.Totalize();

        // Everything the receivables need before a key is drawn.
        const bool finance = isYes(o("TPT_GERFINAN"));
        struct Row {
            int paymentId;
            QList<Instalment> parts;
        };
        QList<Row> receivables;
        const bool placeholderHeader = order->State() == DataSetState::Insert ||
                                       o("ODS_ID")->asInteger() == kPreSalePlaceholder;

        o("ODS_EXPORTED")->setAsString(QStringLiteral("N"));
        o("ODS_QUANTIDY")->setAsMoney(totals.quantity);
        const Money exchange = FieldMoney(o("ODB_VALUETOTGERAL"));
        if (m_spread) {
            if (exchange < totals.products)
                o("ODS_VALUEDISCOUNT")->setAsMoney(exchange + m_counter.SaleDiscount());
        } else if (!m_counter.HasOfferItems()) {
            o("ODS_VALUEDISCOUNT")->setAsMoney(totals.discount);
        }
        const Money net = FieldMoney(o("ODS_VALUETOTUNIT")) - FieldMoney(o("ODS_VALUEDISCOUNT"));
        o("ODS_VALUETOTGERAL")->setAsMoney(net > Money() ? net : Money());
        const Money total = FieldMoney(o("ODS_VALUETOTGERAL"));
        const Money paid = paymentsValue();
        const Money change = paid > total ? paid - total : Money();
        if (paid > Money())
            o("ODS_VLRTROCO")->setAsMoney(change);

        if (finance) {
            // The change leaves the drawer once: it comes off the row that gave it.
            int changeRow = -1;
            int row = 0;
            const int changeMethod = payment ? payment->ChangePaymentId : 0;
            for (payments->First(); !payments->Eof(); payments->Next(), ++row)
                if (changeMethod == 0 || payments->FieldByName(QStringLiteral("PAY_ID"))->asInteger() == changeMethod)
                    changeRow = row;
            row = 0;
            for (payments->First(); !payments->Eof(); payments->Next(), ++row) {
                const int method = payments->FieldByName(QStringLiteral("PAY_ID"))->asInteger();
                QString card;
                const std::optional<InstalmentTerms> terms = dm.PaymentTerms(method, &card);
                if (!terms) {
                    if (order->State() == DataSetState::Browse && order->ChangeCount() > 0)
                        order->Edit();
                    return Outcome::Refusal(QString(), QStringLiteral("Forma de Pagamento não localizado!"));
                }
                o("PAY_CREDITDEBIT")->setAsString(card);
                PreSalePaymentRow r{FieldMoney(payments->FieldByName(QStringLiteral("OSP_VALUEBUY"))),
                                    row == changeRow ? change : Money(), *terms};
                receivables.append({method, PreSaleReceivables(r, o("ODS_DATE")->asDate())});
            }
        }
        int receivableCount = 0;
        for (const Row& r : receivables)
            receivableCount += int(r.parts.size());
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
                if (!ok || b.first <= 0)
                    throw TivraError(QStringLiteral("Erro ao gerar a chave ") + b.name +
                                     QStringLiteral(": a pré venda não foi gravada."));
                keys.insert(b.name, b.first);
            }
        }
        if (placeholderHeader)
            o("ODS_ID")->setAsInteger(keys.value(QStringLiteral("ODS_ID")));
        if (o("ODS_NUMBER")->isNull() || o("ODS_NUMBER")->asInteger() == 0)
            o("ODS_NUMBER")->setValue(o("ODS_ID")->value());

        dm.ClearReceivables();
        int key = keys.value(QStringLiteral("ACR_ID"));
        for (const Row& r : receivables) {
            dm.AppendReceivables(r.parts, key, r.paymentId, m_counter.User().id);
            key += int(r.parts.size());
        }
        dm.RebuildStockDebits(moveStock, keys.value(QStringLiteral("PRS_ID")));
        if (newPayments > 0)
            dm.KeyNewPaymentRows(keys.value(QStringLiteral("OSP_ID")));
        o("ODS_TIMEPRINT")->setAsString(dm.ServerTime());
        if (order->State() == DataSetState::Insert || order->State() == DataSetState::Edit)
            order->Post();

        // The voucher is claimed inside the save's own transaction: a second sale
        // keyed with the same voucher meanwhile is refused here.
        const int voucher = o("ODB_ID")->asInteger();
        const int orderId = o("ODS_ID")->asInteger();
        int refused = 0;
        try {
            CommitHook hook(dm.dspOrderSale, [&dm, voucher, orderId](DbTransaction& tx) {
                if (voucher > 0)
                    ClaimExchangeVoucher(dm.Connection(), tx, voucher, orderId);
            });
            refused = order->ApplyUpdates(0);
        } catch (const ExchangeVoucherRefused& e) {
            order->Edit();
            return Outcome::Refusal(QStringLiteral("ODB_ID"), e.message());
        }
        if (refused > 0) {
            order->Edit();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"));
        }
        m_counter.EndKeying();
        m_counter.SavedFor(o("COP_ID")->asInteger());
        m_counter.ShowSavedPreSale();
        OutcomeWith<int> saved{Outcome::Success(), orderId};
        saved.field = kPreSaleNumberField;
        return saved;
    } catch (const std::exception& e) {
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        if (order->State() == DataSetState::Browse && order->ChangeCount() > 0)
            order->Edit();
        return Outcome::Failure(QStringLiteral("Erro ao grava registro: ") + (t ? t->message() : QString::fromUtf8(e.what())));
    }
}
