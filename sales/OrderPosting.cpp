/*
 * Saves a sales order with its items, receivables, stock debits and credit row. Post spreads the
 * order discount, runs the checks, draws the keys, fills the detail datasets and applies the whole
 * through dspOrderSale, with the stock checked once more inside the transaction. The steps hand
 * results on: checkCredit decides consumesCredit, checkFinance leaves m_terms for
 * writeReceivables, and drawKeys fills m_keys, from which takeKey serves the writers. Their order
 * is therefore fixed. Refusals and questions come back as an Outcome, and exceptions are turned
 * into failures at the end of Post.
 */
#include "sales/OrderPosting.h"

#include "core/base/DayLog.h"
#include "core/helpers/Numbers.h"
#include "core/lookups/BusinessLookups.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/CommitHook.h"
#include "sales/OrderItemEntry.h"
#include "sales/OrderKeyFields.h"
#include "sales/OrderMoney.h"
#include "sales/StockGuard.h"
#include "sales/TDmOrderSale.h"

#include <QHash>

#include <optional>

namespace {

// The quantities the order holds in the database, not those now on screen; checkStock gives them
// back to the stock it compares with.
const char* const kStoredItemsSql = "SELECT IOS_ID, PRD_ID, IOS_QUANTIDY FROM ITEMORDERSALE WHERE ODS_ID = :ODS_ID";
const char* const kTypeOperationSql =
    "SELECT TPT_ID, TPT_DESCRIPTION, TPT_GERFINAN, TPT_GERESTOCK FROM TYPEOPERATION WHERE TPT_ID = :ID";
// The customer's merchandise credit: active rows whose order is not cancelled and
// whose counter sale, if any, was not cancelled either, as the credit statement counts.
const char* const kCreditSql =
    "SELECT COALESCE(SUM(ODX.ODX_VALUETOTGERAL), 0) FROM ORDEREXTRACT ODX "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ODX.ODS_ID "
    "LEFT JOIN POINTSALE POS ON POS.POS_ID = ODX.POS_ID AND POS.PST_ID = ODX.PST_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ODX.PAY_ID "
    "WHERE ODX.PEO_ID = :PEO_ID AND ODX.ODX_STATUS = 'A' AND (ODS.ODS_ID IS NULL OR ODS.ODS_STATUS <> 'I') "
    "AND (POS.POS_ID IS NULL OR COALESCE(POS.POS_CANCEL, 'N') <> 'S') AND COALESCE(ODX.ODS_ID, 0) <> :ODS_ID";

// Items with this IOS_ID are left out when spreadDiscount hands out the discount.
const int kPlaceholderItem = 99999;
// An order with this ODS_ID has no number yet: drawKeys asks for one, and checkStock looks for no
// stored items.
const int kPlaceholderOrder = 99999;


QString amountText(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

// Flag columns count as set for "S"; other texts mean no.
bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

} // namespace

// Call it when the order is opened for editing, before its fields change. The operation and total
// kept here let the later checks recognise what the order already used; the total is zero when the
// operation generated no finance, because nothing was charged to the customer's limit.
void OrderFormState::beginEdit(const TDmOrderSale& module)
{
    ClientDataSet* order = module.cdsOrderSale;
    editTypeOperationId = order->FieldByName(QStringLiteral("TPT_ID"))->asInteger();
    previousTotal = isYes(order->FieldByName(QStringLiteral("TPT_GERFINAN")))
                        ? FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL")))
                        : Money();
}

OrderPosting::OrderPosting(TDmOrderSale& module) : m_dm(module) {}

// The answer is looked up by this exact text, so the caller has to confirm with the string
// returned here.
QString OrderPosting::ExchangeAboveSaleQuestion()
{
    return QStringLiteral("O Valor da Venda é menor que o valor da troca, deseja continuar ?");
}

// Foresees which numbers the writers will take and draws them together. Its conditions mirror
// those in Post, writeReceivables, writeStock and writeCreditRow; a change in one of them needs
// the same change here, or takeKey throws for a name that was not drawn.
void OrderPosting::drawKeys(const OrderFormState& state, bool consumesCredit)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    Q_UNUSED(state);
    QList<SequenceBlock> blocks;
    const int id = o("ODS_ID")->asInteger();
    if (id == kPlaceholderOrder || id <= 0)
        blocks.append({QStringLiteral("ODS_ID"), 1});
    if (isYes(o("TPT_GERFINAN"))) {
        const int n = o("PAY_QTDEPARCEL")->asInteger();
        // A payment with 0 instalments still reserves one number, one with 3 reserves three.
        if (n >= 0)
            blocks.append({QStringLiteral("ACR_ID"), n == 0 ? 1 : n});
    }
    if (isYes(o("TPT_GERESTOCK")) && m_dm.StockDebitCount() > 0)
        blocks.append({QStringLiteral("PRS_ID"), m_dm.StockDebitCount()});
    if (consumesCredit) {
        // writeCreditRow uses an existing row of the customer again, so a new number is needed
        // only when the dataset has none.
        bool has = false;
        ClientDataSet* credit = m_dm.cdsDebitPeople;
        for (credit->First(); !credit->Eof(); credit->Next())
            has = has || credit->FieldByName(QStringLiteral("PEO_ID"))->value() == o("PEO_ID")->value();
        if (!has)
            blocks.append({QStringLiteral("ODX_ID"), 1});
    }
    // Numbers left from an earlier attempt with this object must not be given out again.
    m_keys.clear();
    if (blocks.isEmpty())
        return;
    bool ok = false;
    NextSequenceBlocks(m_dm.Connection(), blocks, &ok);
    for (const SequenceBlock& b : blocks) {
        // One block without a valid first number ends the whole save, before receivables, stock
        // debits or the credit row are touched.
        if (!ok || b.first <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave ") + b.name + QStringLiteral(": o pedido não foi gravado."));
        m_keys.insert(b.name, b.first);
    }
}

// Gives the next number of a drawn block and moves the block on by one. Receivables and stock
// debits take just the first number of their block and pass it on as the starting point.
int OrderPosting::takeKey(const QString& name)
{
    const auto found = m_keys.find(name);
    if (found == m_keys.end())
        throw TivraError(QStringLiteral("Erro ao gerar a chave ") + name + QStringLiteral(": o pedido não foi gravado."));
    return (*found)++;
}

// Works in three passes over the items: the same percentage for the items, then SaveItem to
// recalculate them, then the rounding difference moved between them as amounts. The order's
// discount is finally set to what the items really add up to.
Outcome OrderPosting::spreadDiscount(const PostingInput& input)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    ClientDataSet* items = m_dm.cdsItemOrderSale;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    const auto aboveLimit = [&i](Money limit, Money practised) {
        return Outcome::Refusal(kDiscountField, QStringLiteral("[ Desconto maior que o permitido: ") + amountText(limit) +
                                                    QStringLiteral(" - Descto Praticado: ") + amountText(practised) +
                                                    QStringLiteral(" ]\n[ Codigo: ") + i("PRD_ID")->asString() +
                                                    QStringLiteral(" - EAN:") + i("PRD_BARCODE")->asString() +
                                                    QStringLiteral(" - ") + i("PRD_DESCRIPTION")->asString() +
                                                    QStringLiteral(" ]"));
    };
    const OrderItemsSummary before = m_dm.ItemsSummary();
    // Expenses and surcharge enlarge the base, so the rate alone may fall short. A fixed 50.00
    // with products of 900.00 and expenses of 100.00 gives 5 percent, which is 45.00 on the
    // products; the last pass has to place the other 5.00.
    const Money base = before.productsTotal + FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUEDESP"))) +
                       FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUEACRESCIMO")));
    const Money percent = SpreadPercent(input.discountFixed, input.discountValue, base);
    for (items->First(); !items->Eof(); items->Next()) {
        if (i("IOS_ID")->asInteger() == kPlaceholderItem)
            continue;
        const Money limit = FieldMoney(i("PRD_VALUEDISCOUNT"));
        // The product's limit is a percentage, so it is compared with the rate directly. A limit
        // of zero refuses a discount above zero.
        if (percent > limit)
            return aboveLimit(limit, percent);
        items->Edit();
        i("IOS_VALUEDISCOUNT")->setAsMoney(percent);
        m_dm.SetItemDiscountType(QStringLiteral("P"));
        items->Post();
    }
    OrderItemEntry entry(m_dm);
    QList<ClientDataSet::Bookmark> spread;
    for (items->First(); !items->Eof(); items->Next()) {
        items->Edit();
        // Passing false leaves out the stock question for the single item; checkStock looks at the
        // quantities of the whole order later.
        const Outcome saved = entry.SaveItem(false);
        if (saved.failed())
            return saved;
        // A failure ends the spread, but a refused item is posted as it stands, so that the row is
        // closed before the loop moves on.
        if (!saved.ok() && items->State() != DataSetState::Browse)
            items->Post();
        if (i("IOS_ID")->asInteger() != kPlaceholderItem)
            spread.append(items->GetBookmark());
    }
    // Item discounts rounded one by one need not add up to the order's discount: the
    // difference goes, as amounts, to the items from the last one back, each within
    // the discount its product allows. A fixed discount that does not fit is refused;
    // a percentage leaves each item its own share.
    const Money target = SpreadTarget(input.discountFixed, input.discountValue, before.productsTotal);
    // May be positive or negative. Three items of 33.33 at 10% give 3.33 each, 9.99 together,
    // while the target is 10.00; the missing 0.01 is offered to the last item first.
    Money left = target - m_dm.ItemsSummary().discountTotal;
    const Money hundred = Money::fromInt(100);
    for (qsizetype n = spread.size() - 1; n >= 0 && !left.isZero(); --n) {
        items->GotoBookmark(spread[n]);
        const Money gross = FieldMoney(i("VALUETOTSDSCTO"));
        const Money own = gross - FieldMoney(i("IOS_VALUETOT"));
        // Cut off instead of rounded, so the amount cannot pass the product's limit: 10% of 15.55
        // is 1.555 and allows 1.55, not 1.56. The gross caps a limit above 100 percent.
        const Money allowed = qMin(gross, gross.mul(FieldMoney(i("PRD_VALUEDISCOUNT"))).div(hundred).rounded(2, Rounding::Truncate));
        // A shortage is added up to the room the product has left, an excess is taken off down to
        // no discount. With 5.00 left, 4.00 allowed and 1.00 already given, 3.00 moves and 2.00
        // goes on to the item before.
        const Money moved = left > Money() ? qMin(left, qMax(Money(), allowed - own)) : qMax(left, -own);
        if (moved.isZero())
            continue;
        items->Edit();
        // The item changes from a percentage to an amount, because the corrected discount need not
        // match a percentage of two decimals. The total is stored again before the post so that it
        // agrees with the new discount.
        m_dm.SetItemDiscountType(QStringLiteral("F"));
        i("IOS_VALUEDISCOUNT")->setAsMoney(own + moved);
        m_dm.StoreItemTotal();
        items->Post();
        left -= moved;
    }
    if (input.discountFixed && left > Money() && !spread.isEmpty()) {
        // Named: the first item whose product allows less than the discount's share
        // of the products, else the last one.
        const Money share = before.productsTotal > Money()
                                ? RoundDecimals(input.discountValue.mul(hundred).div(before.productsTotal), 2)
                                : Money();
        items->GotoBookmark(spread.last());
        for (const ClientDataSet::Bookmark b : spread) {
            items->GotoBookmark(b);
            if (FieldMoney(i("PRD_VALUEDISCOUNT")) < share)
                break;
        }
        return aboveLimit(FieldMoney(i("PRD_VALUEDISCOUNT")), share);
    }
    // Post subtracts this field from the order total, so it takes the sum of the items' discounts
    // and not the percentage or amount typed.
    order->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->setAsMoney(m_dm.ItemsSummary().discountTotal);
    return Outcome::Success();
}

// Looks up the header keys again and checks that the required fields are filled. Company,
// operation and customer go in that order because each lookup reads what the one before left in
// the record. The observation is changed in the caller's copy, which Post then stores.
Outcome OrderPosting::checkHeader(QString& observation, const Confirmations& answers)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto refused = [](const char* field, const char* message) {
        return Outcome::Refusal(QString::fromLatin1(field), QString::fromUtf8(message));
    };
    // Type 7 gets a standard observation when none was typed. For the other types, the customer
    // name CONSUMIDOR FINAL is refused together with a payment whose interval is above zero.
    if (o("TPT_TYPEOPERATION")->asInteger() == 7) {
        if (observation.trimmed().isEmpty())
            observation = QStringLiteral(" ORÇAMENTO VÁLIDO POR 15 DIAS ");
    } else if (o("PEO_NAME")->asString() == QLatin1String("CONSUMIDOR FINAL") && o("PAY_INTBILLET")->asInteger() > 0) {
        return refused("PEO_ID", "Venda a prazo, informe um cliente válido!");
    }
    if (o("COP_ID")->isNull())
        return refused("COP_ID", "O Campo Empresa deve ser preenchido!");
    // The company passes through KeyRefusal so that the lookup's reason, such as a missing
    // document model, reaches the user.
    if (const Outcome company = LoadOrderKeyField(m_dm, OrderKey::Company); !company.ok())
        return KeyRefusal(company, QStringLiteral("O campo Empresa é inválido!"));
    if (o("TPT_ID")->isNull())
        return refused("TPT_ID", "O Campo Tipo de Operação deve ser preenchido!");
    // The true keeps the payment already chosen; without it the lookup would empty PAY_ID and the
    // payment check further down would refuse the order.
    if (!LoadOrderKeyField(m_dm, OrderKey::TypeOperation, true).ok())
        return refused("TPT_ID", "O Campo Tipo de Operação é invalido!");
    if (o("PEO_ID")->isNull())
        return refused("PEO_ID", "O Campo cliente deve ser preenchido!");
    const Outcome customer = LoadOrderKeyField(m_dm, OrderKey::Customer, false, answers);
    // A question is not ok either, so it has to be returned before the test that would report the
    // customer as invalid.
    if (customer.asks())
        return customer;
    if (!customer.ok())
        return refused("PEO_ID", "O campo Cliente é inválido");
    if (o("ODS_DATEDELIVERY")->isNull())
        return refused("ODS_DATEDELIVERY", "O Campo Data da Saída deve ser preenchida!");
    if (o("PAY_ID")->isNull())
        return refused("PAY_ID", "O Campo Forma de Pagto deve ser preenchida!");
    // The payment is looked up here just when the due date is missing, because that lookup
    // recalculates the date and would overwrite one the clerk chose.
    if (o("ODS_ONEVENCTO")->isNull() && !LoadOrderKeyField(m_dm, OrderKey::Payment).ok())
        return refused("PAY_ID", "O Campo Forma de Pagto é invalido!");
    if (o("TPT_TYPEOPERATION")->asInteger() == 8 && !PaymentHasEcfCode(m_dm))
        return refused("PAY_ID", "Forma de Pagamento inexistente no Emissor Fiscal!");
    if (o("ODS_ONEVENCTO")->isNull())
        return refused("ODS_ONEVENCTO", "O Campo Data do 1º Vencto deve ser preenchido!");
    if (o("SLM_ID")->isNull())
        return refused("SLM_ID", "O Campo Vendedor deve ser preenchida!");
    if (!LoadOrderKeyField(m_dm, OrderKey::Salesman).ok())
        return refused("SLM_ID", "O campo vendedor é inválido");
    return Outcome::Success();
}

// Compares, product by product, what the order needs with what is in stock plus what the order
// already holds. It applies when the operation moves stock and NOTCHECKSTOCK is not "1", and
// products without stock control are passed over.
Outcome OrderPosting::checkStock()
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    ClientDataSet* items = m_dm.cdsItemOrderSale;
    if (!isYes(order->FieldByName(QStringLiteral("TPT_GERESTOCK"))))
        return Outcome::Success();
    if (m_dm.Parameter(QStringLiteral("NOTCHECKSTOCK"), order->FieldByName(QStringLiteral("COP_ID"))->asInteger()) ==
        QLatin1String("1"))
        return Outcome::Success();
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    // The stock of every product of the order in one question, its products bound
    // one parameter each.
    QStringList marks;
    QVariantMap params;
    for (items->First(); !items->Eof(); items->Next()) {
        if (!isYes(i("PRD_CONTROLSTOCK")))
            continue;
        // Numbered by the marks collected so far, so skipped items leave no gap. A product on two
        // lines is bound twice, which does not change the result of IN.
        const QString name = QStringLiteral("P%1").arg(marks.size());
        marks << QLatin1Char(':') + name;
        params.insert(name, i("PRD_ID")->asInteger());
    }
    // Without this an order with no stock-controlled product would send an empty IN list, which is
    // not valid SQL.
    if (marks.isEmpty())
        return Outcome::Success();
    QHash<int, Money> stock;
    const DbResult r = m_dm.Query(QStringLiteral("SELECT PRD_ID, SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRS_STATUS = 'A' "
                                                 "AND PRD_ID IN (%1) GROUP BY PRD_ID")
                                      .arg(marks.join(QStringLiteral(", "))),
                                  params);
    for (int row = 0; row < r.rowCount(); ++row)
        stock.insert(r.value(row, 0).toInt(), VariantMoney(r.value(row, 1)));
    // What the order already holds in stock debits counts as available to it, and a
    // product on several lines needs all their quantities.
    QHash<int, Money> stored;
    const int orderId = order->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
    // A new order has no debits in the stock yet, so there is nothing to give back.
    if (orderId != kPlaceholderOrder && order->State() != DataSetState::Insert) {
        const DbResult s = m_dm.Query(QString::fromLatin1(kStoredItemsSql), {{QStringLiteral("ODS_ID"), orderId}});
        for (int row = 0; row < s.rowCount(); ++row)
            stored[s.value(row, 1).toInt()] += VariantMoney(s.value(row, 2));
    }
    QHash<int, Money> needed;
    for (items->First(); !items->Eof(); items->Next())
        if (isYes(i("PRD_CONTROLSTOCK")))
            needed[i("PRD_ID")->asInteger()] += FieldMoney(i("IOS_QUANTIDY"));
    for (items->First(); !items->Eof(); items->Next()) {
        if (!isYes(i("PRD_CONTROLSTOCK")))
            continue;
        const int product = i("PRD_ID")->asInteger();
        // With 3 in stock and 2 already held, lines of 2 and 3 need 5 and pass, while lines of 3
        // and 3 need 6 and are refused. A product without a stock row counts as zero.
        if (needed.value(product) > stock.value(product) + stored.value(product))
            return Outcome::Refusal(kItemsField, StockShortageText(i("PRD_DESCRIPTION")->asString()));
    }
    return Outcome::Success();
}

// Sets consumesCredit as well as checking it: true when PRESALE is "1" and the operation generates
// no finance but moves stock. drawKeys and writeCreditRow act on that flag later, so this must run
// before both.
Outcome OrderPosting::checkCredit(const OrderFormState& state, bool& consumesCredit)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    consumesCredit = false;
    if (m_dm.Parameter(QStringLiteral("PRESALE"), o("COP_ID")->asInteger()) != QLatin1String("1"))
        return Outcome::Success();
    const DbResult type =
        m_dm.Query(QString::fromLatin1(kTypeOperationSql), {{QStringLiteral("ID"), o("TPT_ID")->asInteger()}});
    if (type.isEmpty())
        return Outcome::Success();
    consumesCredit = type.value(0, "TPT_GERFINAN").toString().trimmed() == QLatin1String("N") &&
                     type.value(0, "TPT_GERESTOCK").toString().trimmed() == QLatin1String("S");
    if (!consumesCredit)
        return Outcome::Success();
    // This order's own credit row is left out of the sum and its stored total given
    // back instead, when the order is the one that was opened for editing.
    const Money credit = VariantMoney(m_dm.Query(QString::fromLatin1(kCreditSql), {{QStringLiteral("PEO_ID"), o("PEO_ID")->asInteger()},
                                                 {QStringLiteral("ODS_ID"), o("ODS_ID")->asInteger()}})
                                         .value(0, 0));
    const QString message = QStringLiteral("Crédito do cliente menor que o valor da venda em andamento!\n Valor Crédito [ R$") +
                            amountText(credit) + QStringLiteral(" ]");
    Money available = credit;
    if (state.editTypeOperationId != 0 && o("TPT_ID")->asInteger() == state.editTypeOperationId) {
        const QVariant stored = o("ODS_VALUETOTGERAL")->oldValue();
        available += VariantMoney(stored);
    }
    // With no credit at all the order is refused, whatever its own value is.
    if (available <= Money())
        return Outcome::Refusal(QString(), message);
    const Money needed = m_dm.ItemsSummary().productsTotal + FieldMoney(o("ODS_VALUEDESP"));
    if (needed > available)
        return Outcome::Refusal(QString(), message);
    return Outcome::Success();
}

// The part of the exchange voucher that the products do not use up: a voucher of 120.00 against
// products of 100.00 gives 20.00. Without a voucher, or with one not above the products, it is
// zero, and Post neither asks nor adds anything.
Money OrderPosting::exchangeExtra() const
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    const Money exchange = FieldMoney(order->FieldByName(QStringLiteral("ODB_VALUETOTGERAL")));
    const Money products = m_dm.ItemsSummary().productsTotal;
    if (order->FieldByName(QStringLiteral("ODB_ID"))->isNull() || exchange <= Money() || exchange <= products)
        return Money();
    return exchange - products;
}

// Checks the customer's limit and the instalments against ODS_VALUETOTGERAL, so Post has to set
// that total first. It leaves m_terms filled when the order is to have receivables, and empty
// otherwise.
Outcome OrderPosting::checkFinance(const OrderFormState& state)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    // Terms from an earlier attempt would make writeReceivables create titles for an operation
    // without finance.
    m_terms.reset();
    if (!isYes(o("TPT_GERFINAN")))
        return Outcome::Success();
    const Money total = FieldMoney(o("ODS_VALUETOTGERAL"));
    const int company = o("COP_ID")->asInteger();
    if (isYes(o("PAY_CHECKLIMIT")) &&
        m_dm.Parameter(QStringLiteral("CHECKLIMITPEOPLE"), company) == QLatin1String("0")) {
        const Money available = FieldMoney(o("LIMITE")) - GetCustomerBalance(m_dm.Connection(), o("PEO_ID")->asInteger());
        // The old total is still part of the customer's balance, so it is given back: with 200.00
        // available and 500.00 charged before, a new total of 650.00 passes and one of 750.00 does
        // not.
        if (total > available + state.previousTotal)
            return Outcome::Refusal(QString(), QStringLiteral("Valor de venda acima do limite disponivel para o cliente!"));
    }
    QString creditDebit;
    std::optional<InstalmentTerms> payment = m_dm.PaymentTerms(o("PAY_ID")->asInteger(), &creditDebit);
    if (!payment)
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("O Campo Forma de Pagto é invalido!"));
    // The count comes from the order and not from the payment just read, so the receivables match
    // the number of instalments the order shows.
    payment->count = o("PAY_QTDEPARCEL")->asInteger();
    if (const QString tooSmall = InstalmentsRefusal(total, *payment); !tooSmall.isEmpty())
        return Outcome::Refusal(QStringLiteral("PAY_ID"), tooSmall);
    o("PAY_CREDITDEBIT")->setAsString(creditDebit);
    // Kept after the refusals, so writeReceivables works only with accepted terms.
    m_terms = payment;
    return Outcome::Success();
}

// Clears the old receivables even when there are no terms, so an order changed to an operation
// without finance does not keep them. The total and first due date must be final by now.
void OrderPosting::writeReceivables(const OrderFormState& state)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    m_dm.ClearReceivables();
    if (!m_terms)
        return;
    const QList<Instalment> parts = SplitInstalments(FieldMoney(o("ODS_VALUETOTGERAL")), o("ODS_ONEVENCTO")->asDate(), *m_terms);
    if (!parts.isEmpty())
        m_dm.AppendReceivables(parts, takeKey(QStringLiteral("ACR_ID")), o("PAY_ID")->asInteger(), state.userId);
}

// The rebuild also runs when the operation moves no stock, then with a key of 0. A number is taken
// under the same condition by which drawKeys reserved the block.
void OrderPosting::writeStock()
{
    const bool move = isYes(m_dm.cdsOrderSale->FieldByName(QStringLiteral("TPT_GERESTOCK")));
    m_dm.RebuildStockDebits(move, move && m_dm.StockDebitCount() > 0 ? takeKey(QStringLiteral("PRS_ID")) : 0);
}

// Leaves at most one active row, that of the order's present customer, and sets the others to "I".
// This covers a change of customer and an operation that no longer consumes credit.
void OrderPosting::writeCreditRow(bool consumesCredit)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    ClientDataSet* credit = m_dm.cdsDebitPeople;
    const auto c = [credit](const char* n) { return credit->FieldByName(QString::fromLatin1(n)); };
    const QVariant customer = order->FieldByName(QStringLiteral("PEO_ID"))->value();
    bool used = false;
    for (credit->First(); !credit->Eof(); credit->Next()) {
        // Once a row has been used, further rows of the same customer are made inactive, so the
        // order is not deducted twice.
        const bool mine = c("PEO_ID")->value() == customer && !used;
        credit->Edit();
        if (consumesCredit && mine) {
            used = true;
            c("ODX_STATUS")->setAsString(QStringLiteral("A"));
            // Stored negative because the customer's credit is a plain sum of these rows: an order
            // of 80.00 lowers it by 80.00.
            c("ODX_VALUETOTGERAL")->setAsMoney(-FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL"))));
        } else {
            c("ODX_STATUS")->setAsString(QStringLiteral("I"));
        }
        credit->Post();
    }
    if (consumesCredit && !used) {
        credit->Append();
        c("ODX_ID")->setAsInteger(takeKey(QStringLiteral("ODX_ID")));
        c("ODX_STATUS")->setAsString(QStringLiteral("A"));
        c("PEO_ID")->setValue(customer);
        c("ODX_VALUETOTGERAL")->setAsMoney(-FieldMoney(order->FieldByName(QStringLiteral("ODS_VALUETOTGERAL"))));
        credit->Post();
    }
}

// Runs the whole save. The outer handler covers the spread and the early checks, the inner one the
// steps from the credit check to the database. When a question comes back, the caller asks it and
// calls again with the answer, so the steps before it run a second time.
OutcomeWith<PostedOrder> OrderPosting::Post(const PostingInput& input, const OrderFormState& state,
                                            const Confirmations& answers)
{
    ClientDataSet* order = m_dm.cdsOrderSale;
    ClientDataSet* items = m_dm.cdsItemOrderSale;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    try {
        m_dm.ClearParameterCache();
        // Held in an optional so that the scope can end before the updates are applied, and not at
        // the end of the block.
        std::optional<TDmOrderSale::LookupScope> lookups(std::in_place, m_dm);
        // Comes before the checks and totals, because the spread changes the items they read.
        // Without an order discount the items keep their own.
        if (input.discountValue > Money())
            if (Outcome spread = spreadDiscount(input); !spread.ok())
                return spread;
        QString observation = input.observation;
        if (Outcome header = checkHeader(observation, answers); !header.ok())
            return header;
        // Stored after checkHeader, which may have put its standard text in place of an empty
        // observation.
        o("ODS_OBS")->setValue(observation.toUtf8());
        if (Outcome stock = checkStock(); !stock.ok())
            return stock;
        // The flag and the due date are read after checkHeader, which has just refreshed the
        // operation and may have calculated the date.
        if (isYes(o("TPT_GERFINAN"))) {
            const QDate due = o("ODS_ONEVENCTO")->asDate();
            if (m_dm.CashDayClosed(due))
                return Outcome::Refusal(QStringLiteral("ODS_ONEVENCTO"), QStringLiteral("Caixa do dia [ ") +
                                                                            DisplayFormat::DateText(due) +
                                                                            QStringLiteral(" ] já fechado!"));
        }
        if (items->IsEmpty())
            return Outcome::Refusal(QString(), QStringLiteral("Pedido sem Items de Venda!"));

        bool consumesCredit = false;
        // From here on the record may already be posted when something fails, so this handler can
        // reopen it for editing before it answers.
        try {
            if (Outcome credit = checkCredit(state, consumesCredit); !credit.ok())
                return credit;
            // The questions and refusals come before the keys are drawn: neither a no
            // nor a refusal costs the order a number.
            const Money extra = exchangeExtra();
            if (extra > Money() && !answers.yes(ExchangeAboveSaleQuestion()))
                return Outcome::Question(ExchangeAboveSaleQuestion(), QStringLiteral("ODB_ID"));
            const OrderItemsSummary summary = m_dm.ItemsSummary();
            o("ODS_QUANTIDY")->setAsMoney(summary.quantity);
            o("ODS_VALUETOTUNIT")->setAsMoney(summary.productsTotal);
            // Products of 100.00 with 10.00 of expenses and 5.00 of discount give 105.00. The
            // finance check, the receivables and the credit row read this field, so it has to be
            // set before them.
            o("ODS_VALUETOTGERAL")->setAsMoney(summary.productsTotal + extra + FieldMoney(o("ODS_VALUEDESP")) -
                                               FieldMoney(o("ODS_VALUEDISCOUNT")));
            if (Outcome finance = checkFinance(state); !finance.ok())
                return finance;
            // Every key of the save in one draw, before anything is written; a draw
            // that fails ends the save here.
            drawKeys(state, consumesCredit);
            // An order that already has a number keeps it; takeKey finds ODS_ID because drawKeys
            // used the same condition.
            if (o("ODS_ID")->asInteger() == kPlaceholderOrder || o("ODS_ID")->asInteger() <= 0)
                o("ODS_ID")->setAsInteger(takeKey(QStringLiteral("ODS_ID")));
            o("ODS_EXPORTED")->setAsString(QStringLiteral("N"));
            // The hour the receipt prints: when the order was first written.
            if (o("ODS_OPEN")->asString().trimmed().isEmpty())
                o("ODS_OPEN")->setAsString(m_dm.ServerTime());
            if (o("ODS_NUMBER")->isNull() || o("ODS_NUMBER")->asInteger() == 0)
                o("ODS_NUMBER")->setValue(o("ODS_ID")->value());
            writeReceivables(state);
            writeStock();
            writeCreditRow(consumesCredit);
            o("ODS_OBS")->setValue(observation.toUtf8());
            // Collected before the post and handed to the hook, which compares it inside the
            // transaction.
            const QList<StockHeld> held = StockToHold(m_dm);
            // The post closes the record in the dataset; ApplyUpdates below is what sends it to
            // the database.
            order->Post();
            lookups.reset();
            int refused = 0;
            try {
                // The stock is asked again inside the save, its debits written: another
                // save may have taken it since the check above.
                CommitHook hook(m_dm.dspOrderSale,
                                [this, &held](DbTransaction& tx) { CheckStockInTransaction(m_dm, tx, held); });
                refused = order->ApplyUpdates(0);
            } catch (const StockShortage& e) {
                // The post has closed the record, so it is opened again and the clerk can lower
                // the quantity and save once more.
                order->Edit();
                return Outcome::Refusal(kItemsField, e.message());
            }
            if (refused > 0) {
                order->Edit();
                return Outcome::Failure(QStringLiteral("Erro ao grava registro"));
            }
        } catch (const std::exception& e) {
            const TivraError* t = dynamic_cast<const TivraError*>(&e);
            // Posted but not applied: the changes are still in memory, and the record goes back to
            // editing so that they can be corrected or saved again.
            if (order->State() == DataSetState::Browse && order->ChangeCount() > 0)
                order->Edit();
            return Outcome::Failure(t ? t->message() : QString::fromUtf8(e.what()));
        }
        return {Outcome::Success(), PostedOrder{isYes(o("TPT_GERFINAN"))}};
    } catch (const std::exception& e) {
        // What nobody foresaw (the spread, the header or stock checks failing): the
        // day log keeps it, and the window says the order was not saved.
        WriteLog(QStringLiteral("Erro ao Executar btnPostClick: ") + QString::fromUtf8(e.what()));
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        return Outcome::Failure(QStringLiteral("Erro ao executar a operação: ") +
                                (t ? t->message() : QString::fromUtf8(e.what())));
    }
}
