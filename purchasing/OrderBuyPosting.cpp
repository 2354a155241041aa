/*
 * Saves a purchase order with its items, prices, payables and stock rows, or voids it. Post runs
 * in a fixed order: checks, totals, instalments, keys, and only then the rows, so a refusal leaves
 * nothing half built. splitPayables hands its result on in m_parts and drawKeys in m_next, which
 * payables and stock use up. Both Post and Cancel prepare everything in the datasets and send it
 * with a single ApplyUpdates on the order. If that fails, Post puts the order back in edit, while
 * Cancel takes its changes back.
 */
#include "purchasing/OrderBuyPosting.h"

#include "core/base/DayLog.h"
#include "core/session/Session.h"
#include "platform/base/TivraError.h"
#include "purchasing/OrderBuyEntry.h"
#include "purchasing/PurchaseKeys.h"
#include "purchasing/PurchasePayables.h"
#include "purchasing/StockLedger.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/TDmOrderBuy.h"

#include <QSet>

namespace {

struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
};

bool blank(const DataField* f)
{
    return f->isNull() || f->asString().trimmed().isEmpty();
}

// Only "S" counts as yes; an empty or null flag is a no.
bool yes(const DataField* f)
{
    return f->asString().trimmed() == QLatin1String("S");
}

const char* const kSettled = "Pedido já baixado no Financeiro!";

// A payable the finance has settled, or the cash closing closed ('Z'): it stays as it is.
bool settled(const ClientDataSet* rows, int row)
{
    // Status 'I' is tested before the payment date, so a voided payable is open to replacement
    // even if it carries a date.
    const QVariant paid = rows->ValueAt(row, rows->FieldByName(QStringLiteral("ACP_DATEPAYMENT"))->index());
    const QString status = rows->ValueAt(row, rows->FieldByName(QStringLiteral("ACP_STATUS"))->index()).toString().trimmed();
    if (status == QLatin1String("I"))
        return false;
    return (paid.isValid() && !paid.isNull()) || status == QLatin1String("Z");
}

// Adds up one column by row index, leaving the current row alone. Nothing is rounded here; totals
// does it once on the sum.
Money sumOf(ClientDataSet* rows, const char* field)
{
    const int column = rows->FieldByName(QString::fromLatin1(field))->index();
    Money sum;
    for (int row = 0; row < rows->VisibleRowCount(); ++row)
        sum += AmountOf(rows->ValueAt(row, column));
    return sum;
}

// The library's own errors already carry their message as a QString; other exceptions only have
// what(), read as UTF-8. The pointer form of dynamic_cast gives null for those instead of
// throwing.
QString reasonOf(const std::exception& e)
{
    const TivraError* t = dynamic_cast<const TivraError*>(&e);
    return t ? t->message() : QString::fromUtf8(e.what());
}

} // namespace

// The module is taken from the entry, so both objects work on the same datasets.
OrderBuyPosting::OrderBuyPosting(OrderBuyEntry& entry) : m_entry(entry), m_dm(entry.module()) {}

// The first failure decides the column to focus. The order of the checks matters, because the
// lookups also fill fields that later checks read.
Outcome OrderBuyPosting::check()
{
    const Record f{m_dm.cdsOrderBuy};
    const auto refuse = [](const char* field, const char* message) {
        return Outcome::Refusal(QString::fromLatin1(field), QString::fromUtf8(message));
    };
    if (m_dm.cdsItemOrderBuy->IsEmpty())
        return refuse("ITEMS", "Pedido sem Items de Compra!");
    if (blank(f("COP_ID")))
        return refuse("COP_ID", "O Campo Empresa deve ser preenchido!");
    if (!m_entry.LoadReference(OrderReference::Company))
        return refuse("COP_ID", "O campo Empresa é inválido!");
    if (blank(f("TPT_ID")))
        return refuse("TPT_ID", "O Campo Tipo de Operação deve ser preenchido!");
    // Passing true keeps the payment chosen by the user. Without it, the lookup would empty PAY_ID
    // for a type that raises payables, and the payment check further down would refuse the order.
    if (!m_entry.LoadReference(OrderReference::TypeOperation, true))
        return refuse("TPT_ID", "O Campo Tipo de Operação é invalido!");
    // Comes after the type's lookup, which may just have proposed a cost centre.
    if (blank(f("OCC_ID")))
        return refuse("OCC_ID", "O Campo Centro de Custo deve ser preenchido!");
    if (!m_entry.LoadReference(OrderReference::CostCenter))
        return refuse("OCC_ID", "O campo Centro de Custo é inválido");
    if (blank(f("SUP_ID")))
        return refuse("SUP_ID", "O Campo Fornecedor deve ser preenchido!");
    if (!m_entry.LoadReference(OrderReference::Supplier))
        return refuse("SUP_ID", "O campo Fornecedor é inválido");
    if (f("ODB_DATEDELIVERY")->isNull())
        return refuse("ODB_DATEDELIVERY", "O Campo Data da Saída deve ser preenchida!");
    if (blank(f("PAY_ID")))
        return refuse("PAY_ID", "O Campo Forma de Pagto deve ser preenchida!");
    if (!m_entry.LoadReference(OrderReference::Payment))
        return refuse("PAY_ID", "O Campo Forma de Pagto é invalido!");
    // Asked last, because the payment lookup above fills an empty due date. Types that raise no
    // payables may go without one.
    if (yes(f("TPT_GERFINAN")) && f("ODB_ONEVENCTO")->isNull())
        return refuse("ODB_ONEVENCTO", "O Campo Data do 1º Vencto deve ser preenchido!");
    return {};
}

// The totals as the form shows them, at two decimals; the discount is the items'
// discounts as values, whatever their kind.
void OrderBuyPosting::totals()
{
    const Record f{m_dm.cdsOrderBuy};
    ClientDataSet* items = m_dm.cdsItemOrderBuy;
    const Money products = sumOf(items, "IOB_VALUETOT").rounded(2);
    f("ODB_QUANTIDY")->setAsMoney(sumOf(items, "IOB_QUANTIDY").rounded(2));
    f("ODB_VALUEDISCOUNT")->setAsMoney(m_entry.SumItemDiscounts().rounded(2));
    f("ODB_VALUETOTUNIT")->setAsMoney(products);
    // Expenses plus the items' totals: 15.00 and 200.00 give 215.00. ODB_VALUEDISCOUNT is stored
    // beside it and does not enter this sum. splitPayables divides this value, so totals has to
    // run first.
    f("ODB_VALUETOTGERAL")->setAsMoney(AmountOf(f("ODB_VALUEDESP")->value()) + products);
}

Outcome OrderBuyPosting::splitPayables()
{
    // Emptied before anything can return, so instalments of an earlier attempt are neither given
    // keys nor written again.
    m_parts.clear();
    const Record f{m_dm.cdsOrderBuy};
    if (!yes(f("TPT_GERFINAN")))
        return {};
    const DbResult pay = m_dm.Lookup(QString::fromLatin1(kPaymentTermsSql), {{QStringLiteral("PAY_ID"), f("PAY_ID")->asInteger()}});
    if (pay.isEmpty())
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("O Campo Forma de Pagto é invalido!"));
    const InstalmentTerms terms = PaymentTerms(pay);
    const QList<Instalment> parts = SplitInstalments(AmountOf(f("ODB_VALUETOTGERAL")->value()), f("ODB_ONEVENCTO")->asDate(), terms);
    // Built ahead because two tests use it: no split at all, and a last instalment that is zero or
    // less. The message shows at least 1 instalment even if the method holds 0.
    const Outcome tooSmall = Outcome::Refusal(
        QStringLiteral("PAY_ID"), QStringLiteral("O valor total do pedido não comporta as %1 parcela(s) da forma de pagamento!")
                                      .arg(std::max(1, terms.count)));
    if (parts.isEmpty())
        return tooSmall;

    // The instalments already paid stay as they are; what is left of the total is
    // split again over the instalments still open.
    ClientDataSet* rows = m_dm.cdsAccountPayable;
    // Numbers and sum are gathered separately: the numbers tell which instalments are closed, the
    // sum how much of the total they took, even if they were paid at another value than today's
    // split gives.
    QSet<int> paidNumbers;
    Money paid;
    const int number = rows->FieldByName(QStringLiteral("ACP_NUMBERPARC"))->index();
    const int value = rows->FieldByName(QStringLiteral("ACP_VALUE"))->index();
    for (int row = 0; row < rows->VisibleRowCount(); ++row) {
        if (!settled(rows, row))
            continue;
        paidNumbers.insert(rows->ValueAt(row, number).toInt());
        paid += AmountOf(rows->ValueAt(row, value));
    }
    if (paidNumbers.isEmpty()) {
        if (parts.last().value <= Money())
            return tooSmall;
        m_parts = parts;
        return {};
    }
    // Example: the total is now 360 in three parts and number 1 was paid at 100. Numbers 2 and 3
    // are open, left is 360 - 100 = 260, and this is split over the two.
    QList<Instalment> open;
    Money whole;
    for (const Instalment& part : parts) {
        whole += part.value;
        if (!paidNumbers.contains(part.number))
            open.append(part);
    }
    const Money left = whole - paid;
    // With every instalment paid there is no row left to carry a difference, so the total must
    // equal what was paid. If it does, m_parts stays empty and the paid rows are kept.
    if (open.isEmpty()) {
        if (!left.isZero())
            return Outcome::Refusal(QStringLiteral("PAY_ID"),
                                    QStringLiteral("O total do pedido não confere com as parcelas já pagas no Financeiro!"));
        return {};
    }
    // Only the count is set, because only the values of this second split are used.
    InstalmentTerms rest;
    rest.count = int(open.size());
    const QList<Instalment> shares = SplitInstalments(left, open.first().dueDate, rest);
    if (shares.isEmpty() || shares.last().value <= Money())
        return Outcome::Refusal(QStringLiteral("PAY_ID"),
                                QStringLiteral("O total do pedido não comporta as parcelas em aberto além das já pagas no Financeiro!"));
    // The open instalments keep the numbers and due dates of the first split and take just the new
    // value.
    for (qsizetype i = 0; i < open.size(); ++i)
        open[i].value = shares.at(i).value;
    m_parts = open;
    return {};
}

// Counts what each table needs and draws all keys in one call before any row is posted. A new
// order with two new items, one new price and three instalments asks for 1, 2, 1 and 3, plus one
// for each stock-controlled item if the type moves stock. Must run after splitPayables, whose
// m_parts it counts.
Outcome OrderBuyPosting::drawKeys()
{
    const Record f{m_dm.cdsOrderBuy};
    // After a failed save the order is in edit but already has its real key; it is then not new,
    // and keeps that key on the next attempt.
    const bool newOrder = m_dm.cdsOrderBuy->State() == DataSetState::Insert || IsPlaceholderKey(f("ODB_ID")->value());
    m_next = {};
    QString failed;
    if (!DrawKeys(m_dm.Connection(),
                  {{"ODB_ID", newOrder ? 1 : 0, &m_next.order},
                   {"IOB_ID", CountPlaceholderKeys(m_dm.cdsItemOrderBuy, "IOB_ID"), &m_next.items},
                   {"PRP_ID", CountPlaceholderKeys(m_dm.cdsPriceProduct, "PRP_ID"), &m_next.prices},
                   {"ACP_ID", int(m_parts.size()), &m_next.payables},
                   {"PRS_ID", yes(f("TPT_GERESTOCK")) ? StockControlledItems(*m_dm.cdsItemOrderBuy) : 0, &m_next.stock}},
                  failed)) {
        // Keys drawn before the failure are dropped, so that a later step cannot use an incomplete
        // set.
        m_next = {};
        return Outcome::Failure(QStringLiteral("Erro ao gerar a chave ") + failed + QStringLiteral(": o pedido não foi gravado."));
    }
    return {};
}

// Replaces the open payables by the instalments in m_parts and leaves the settled ones. Needs the
// order's final ODB_ID, which goes into each new row's header.
void OrderBuyPosting::payables()
{
    const Record f{m_dm.cdsOrderBuy};
    if (!yes(f("TPT_GERFINAN")))
        return;
    ClientDataSet* rows = m_dm.cdsAccountPayable;
    // Runs from the end, because a delete moves up only the rows behind it, which have been
    // handled. Rows count from 0 and record numbers from 1, so row 2 is record 3.
    for (int row = rows->VisibleRowCount() - 1; row >= 0; --row) {
        if (settled(rows, row))
            continue;
        rows->SetRecNo(row + 1);
        rows->Delete();
    }
    const int user = CurrentSession().user().id;
    PayableHeader header;
    header.companyId = f("COP_ID")->value();
    header.supplierId = f("SUP_ID")->value();
    header.typeOperationId = f("TPT_ID")->value();
    header.paymentId = f("PAY_ID")->value();
    // The logged-on user, or the order's own user when the session has no valid id.
    header.userId = user > 0 ? QVariant(user) : f("USU_ID")->value();
    // The payables are issued on the delivery date, not on ODB_DATE.
    header.issued = f("ODB_DATEDELIVERY")->asDate();
    header.today = m_dm.ServerDate();
    header.documentColumn = QStringLiteral("ODB_ID");
    header.documentId = f("ODB_ID")->value();
    header.zeroFines = true;
    AppendPayables(*rows, m_parts, header, m_next.payables);
}

// Every earlier stock row of the order goes, whatever item it came from, and the
// current stock-controlled items credit anew: an item taken off the order credits
// nothing.
void OrderBuyPosting::stock()
{
    const Record f{m_dm.cdsOrderBuy};
    if (!yes(f("TPT_GERESTOCK")))
        return;
    // Clearing first keeps a second save of the same order from crediting its quantities twice.
    ClearStockRows(*m_dm.cdsProductxStock);
    StockMove order;
    order.date = f("ODB_DATEDELIVERY")->asDate();
    order.companyId = f("COP_ID")->value();
    order.documentColumn = QStringLiteral("ODB_ID");
    order.documentId = f("ODB_ID")->value();
    AppendItemCredits(*m_dm.cdsProductxStock, *m_dm.cdsItemOrderBuy, "IOB_QUANTIDY", order, m_next.stock);
}

// Returns Done only after the changes were applied and the order read again. Refusals leave the
// order in edit so the user can correct it.
Outcome OrderBuyPosting::Post()
{
    m_orderId = 0;
    if (!m_dm.Editing())
        return Outcome::NothingToDo();
    ClientDataSet* order = m_dm.cdsOrderBuy;
    const Record f{order};
    try {
        // An item or price row still being entered is dropped, so the checks, totals and key
        // counts see posted rows only.
        for (ClientDataSet* d : {m_dm.cdsItemOrderBuy, m_dm.cdsPriceProduct})
            if (d->State() == DataSetState::Edit || d->State() == DataSetState::Insert)
                d->Cancel();
        Outcome r = check();
        if (!r.ok())
            return r;
        totals();
        r = splitPayables();
        if (!r.ok())
            return r;
        r = drawKeys();
        if (!r.ok())
            return r;
        // Set before the number, the payables and the stock rows, all of which read ODB_ID and
        // would otherwise take the placeholder.
        if (m_next.order > 0)
            f("ODB_ID")->setAsInteger(m_next.order);
        // An order without a number of its own takes its key: key 812 gives number "812".
        if (blank(f("ODB_NUMBER")))
            f("ODB_NUMBER")->setAsString(f("ODB_ID")->asString());
        order->Post();
        KeyPlaceholderRows(m_dm.cdsItemOrderBuy, "IOB_ID", m_next.items);
        KeyPlaceholderRows(m_dm.cdsPriceProduct, "PRP_ID", m_next.prices);
        payables();
        stock();
        // Cleared just before applying, so that the message read after a failure belongs to this
        // attempt.
        m_dm.ClearApplyError();
        m_dm.EndLookups();
        // No error is tolerated, and the result is the number of errors. Going back to edit
        // matters: Post does nothing for an order that is not being edited, so the user could not
        // try again.
        if (order->ApplyUpdates(0) > 0) {
            order->Edit();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"), m_dm.LastApplyError());
        }
        m_orderId = f("ODB_ID")->asInteger();
        m_dm.OpenOrder(m_orderId, f("COP_ID")->asInteger());
        return {};
    } catch (const std::exception& e) {
        // An exception after the order's own Post finds it in browse with unapplied changes, and
        // it is returned to edit for another try. If it was thrown earlier, the order is still in
        // edit or insert.
        if (order->Active() && order->State() == DataSetState::Browse && order->ChangeCount() > 0)
            order->Edit();
        return Outcome::Failure(reasonOf(e));
    }
}

// Voids the order by status instead of deleting it. Without confirmation it only checks and
// returns the question; the confirmed call checks everything again. One settled payable is enough
// to refuse.
Outcome OrderBuyPosting::Cancel(bool confirmed)
{
    if (m_dm.Editing())
        return Outcome::NothingToDo();
    ClientDataSet* order = m_dm.cdsOrderBuy;
    const Record f{order};
    const Outcome refused = Outcome::Refusal(QString(), QString::fromUtf8(kSettled));
    if (!m_dm.HasOrder() || f("ODB_STATUS")->asString().trimmed() != QLatin1String("O") ||
        f("SUP_ID")->asInteger() == TDmOrderBuy::kReservedSupplier)
        return refused;
    ClientDataSet* payables = m_dm.cdsAccountPayable;
    for (int row = 0; row < payables->VisibleRowCount(); ++row)
        if (settled(payables, row))
            return refused;
    if (!confirmed)
        return Outcome::Question(QStringLiteral("Deseja Excluir este Pedido ?"));
    const int id = f("ODB_ID")->asInteger();
    // Goes through the rows with the cursor, because each one has to be current to be edited.
    const auto voidAll = [](ClientDataSet* rows, const char* field) {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            rows->Edit();
            rows->FieldByName(QString::fromLatin1(field))->setAsString(QStringLiteral("I"));
            rows->Post();
        }
    };
    // Whatever stops the voiding, the order stays as it was loaded, and says so.
    const auto failed = [&](const QString& reason) {
        WriteLog(QStringLiteral("Erro ao cancelar Pedido de Compra %1: ").arg(id) + reason);
        // Rows stopped in mid-edit are cancelled first, then CancelUpdates drops the changes
        // already posted but not applied.
        for (ClientDataSet* d : {m_dm.cdsProductxStock, m_dm.cdsPriceProduct, payables, order})
            if (d->Active() && (d->State() == DataSetState::Edit || d->State() == DataSetState::Insert))
                d->Cancel();
        order->CancelUpdates();
        return Outcome::Failure(QStringLiteral("Erro ao cancelar o Pedido de Compra: o pedido continua como estava."),
                                reason);
    };
    try {
        order->Edit();
        f("ODB_STATUS")->setAsString(QStringLiteral("I"));
        order->Post();
        VoidStockRows(*m_dm.cdsProductxStock);
        voidAll(m_dm.cdsPriceProduct, "PRP_STATUS");
        // Caught here only to log that the payables were the step that failed. The rethrow lets
        // the outer handler undo the rest and build the answer.
        try {
            voidAll(payables, "ACP_STATUS");
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao Inativar Financeiro: ") + reasonOf(e));
            throw;
        }
        m_dm.ClearApplyError();
        m_dm.EndLookups();
        if (order->ApplyUpdates(0) > 0)
            return failed(m_dm.LastApplyError());
    } catch (const std::exception& e) {
        return failed(reasonOf(e));
    }
    // Unlike Post, which opens the saved order again, a voided order is closed.
    order->Close();
    return Outcome::Notice(QStringLiteral("Pedido de compra cancelada com sucesso!!"));
}
