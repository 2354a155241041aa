/*
 * Settles and reverses receivables through two routes. A full settlement writes straight to
 * ACCOUNTRECEIVABLE with one prepared UPDATE per marked title, while a partial settlement and a
 * reversal edit the module's shared title dataset and send the changes with ApplyTitle. Both
 * settlements pass through CheckSettlementInput before anything is written. The dataset work
 * depends on the cursor: OpenTitle loads the title, a locate call stops on the row, and the edit
 * or delete that follows hits the current row. Both list runs collect a SettlementReport and turn
 * it into the final message in one place.
 */
#include "finance/ReceivableSettlement.h"

#include "core/base/DayLog.h"
#include "core/sql/Sequences.h"
#include "core/sql/SqlRoutines.h"

#include <QHash>

namespace {

// An unmarked reversal ends with this text too, since both list runs finish through ended().
const QString kNothingSettled = QStringLiteral("Nenhum a registro baixado");

// Turns a typed code into a positive id, with 0 standing for "no usable code". Surrounding blanks
// are dropped, so " 7 " gives 7, while an empty text, "12a", "-3" or a number too large for an int
// all give 0. Callers test for 0 and skip the query.
int code(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v > 0 ? v : 0;
}

// Rows of one title share their origin document and their instalment label.
QString titleKey(const ReceivableRow& r)
{
    // The letter keeps the id ranges apart: order 15 and invoice 15, both instalment 1, become
    // "O15/1" and "N15/1". The order is tested first, so a row that has an order and an invoice is
    // grouped by its order.
    if (r.orderId > 0)
        return QStringLiteral("O%1/%2").arg(r.orderId).arg(r.instalment);
    if (r.invoiceId > 0)
        return QStringLiteral("N%1/%2").arg(r.invoiceId).arg(r.instalment);
    if (r.saleId > 0)
        return QStringLiteral("S%1/%2").arg(r.saleId).arg(r.instalment);
    // With no origin document, a receipt row falls back to the id of the main row it links to, and
    // a main row to its own id. Receipt 52 linked to title 40 and title 40 itself both give "T40".
    return QStringLiteral("T%1").arg(r.link > 0 ? r.link : r.id);
}

// The verb is a UTF-8 participle from the caller. With 2 done and one failure, the text is "2
// título(s) baixado(s)." followed by the heading and one line per failure.
QString runMessage(const SettlementReport& report, const char* verb)
{
    QString text = QStringLiteral("%1 título(s) %2.").arg(report.done).arg(QString::fromUtf8(verb));
    if (!report.failures.isEmpty())
        text += QStringLiteral("\nNão foram alterados:\n") + report.failures.join(QLatin1Char('\n'));
    return text;
}

// Maps a finished run to one of three outcomes. Nothing done and nothing failed is a refusal, a
// run without failures is a success, and a run with at least one failure is a notice, even when no
// title was written. The report travels with the outcome in all three cases.
OutcomeWith<SettlementReport> ended(const SettlementReport& report, const char* verb)
{
    if (report.done == 0 && report.failures.isEmpty())
        return {Outcome::Refusal(QString(), kNothingSettled), report};
    const QString text = runMessage(report, verb);
    return {report.failures.isEmpty() ? Outcome::Success(text) : Outcome::Notice(text), report};
}

// Moves the dataset's cursor as well as answering: on true the row found is current and can be
// edited or deleted, on false the cursor has run to the end. It accepts main rows and receipt rows
// alike.
bool locate(ClientDataSet& titles, int id)
{
    for (titles.First(); !titles.Eof(); titles.Next())
        if (titles.FieldByName(QStringLiteral("ACR_ID"))->asInteger() == id)
            return true;
    return false;
}

// Like locate, but the row must also have no ACR_ID_LINK. That empty link is what tells a title's
// main row from the receipt rows hanging on it, and edits meant for the title must land on the
// main row.
bool locateMain(ClientDataSet& titles, int id)
{
    for (titles.First(); !titles.Eof(); titles.Next())
        if (titles.FieldByName(QStringLiteral("ACR_ID"))->asInteger() == id
            && titles.FieldByName(QStringLiteral("ACR_ID_LINK"))->isNull())
            return true;
    return false;
}

} // namespace

// A text that gives no positive id returns empty without a query. CheckSettlementInput reads an
// empty result as an invalid code, so the extra condition on PAY_FINANCIAL also decides which
// forms a settlement accepts.
QString FinancialPaymentDescription(DbConnection& connection, const QString& text)
{
    const int id = code(text);
    return id ? Description(connection, QStringLiteral("PAYMENT"), QStringLiteral("PAY_DESCRIPTION"),
                            QStringLiteral("PAY_ID"), id, QStringLiteral(" AND PAY_FINANCIAL = 'S'"))
              : QString();
}

QString FinancialOperationTypeDescription(DbConnection& connection, const QString& text)
{
    const int id = code(text);
    return id ? Description(connection, QStringLiteral("TYPEOPERATION"), QStringLiteral("TPT_DESCRIPTION"),
                            QStringLiteral("TPT_ID"), id, QStringLiteral(" AND TPT_TYPEOPERATION = 5"))
              : QString();
}

// Returns a single blank for an account that exists but has no agency. Empty has to mean "no such
// account", because CheckSettlementInput refuses on it; without the blank, an account lacking an
// agency would be refused as invalid.
QString BankAccountAgency(DbConnection& connection, const QString& text)
{
    const int id = code(text);
    if (!id)
        return QString();
    // COALESCE turns a NULL agency into an empty text, so an invalid QVariant is left to mean that
    // no row matched.
    const QVariant v = connection.queryValue(QStringLiteral("SELECT COALESCE(BAN_AGEN, '') || '' FROM BANK WHERE BAN_ID = :ID"),
                                             {{QStringLiteral("ID"), id}});
    return v.isValid() ? (v.toString().isEmpty() ? QStringLiteral(" ") : v.toString()) : QString();
}

// The first check that fails decides the message and the field that takes the focus, so reordering
// them changes what the user sees. Each required-field check comes before the lookup of the same
// field, which keeps "not filled in" apart from "not valid".
Outcome CheckSettlementInput(DbConnection& connection, const SettlementInput& in, Money titleTotal,
                             const CashDayClosed& cashClosed)
{
    const QString amount = QStringLiteral("ACR_VALUEDOWNLOADED");
    // A partial amount must stay strictly below the total: on a title of 100.00, 99.99 passes and
    // 100.00 is refused, since paying it all is the full settlement's job.
    if (in.partial && in.amount >= titleTotal)
        return Outcome::Refusal(amount, QStringLiteral("O Valor da Baixa parcial deve menor que o valor do titulo!"));
    // An invalid date passes here and is refused further down with its own message. The callback
    // is tested before it is called, so an empty one means that no day counts as closed.
    if (!in.creditDebitPayment && in.paymentDate.isValid() && cashClosed && cashClosed(in.paymentDate))
        return Outcome::Refusal(QStringLiteral("ACR_DATEPAYMENT"), ClosedCashDayMessage(in.paymentDate));
    if (in.partial && in.amount.isZero())
        return Outcome::Refusal(amount, QStringLiteral("O Valor da Baixa deve ser preenchido!"));
    if (in.paymentCode.trimmed().isEmpty())
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("Forma de Pagamento deve ser preenchida!"));
    if (FinancialPaymentDescription(connection, in.paymentCode).isEmpty())
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("Forma de Pagamento invalida!"));
    // The bank account is optional: a blank text skips the lookup, and the settlement then stores
    // NULL in BAN_ID.
    if (!in.bankAccountCode.trimmed().isEmpty() && BankAccountAgency(connection, in.bankAccountCode).isEmpty())
        return Outcome::Refusal(QStringLiteral("BAN_ID"), QStringLiteral("Conta Bancária invalida!"));
    if (in.operationTypeCode.trimmed().isEmpty())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O Tipo de operação deve ser preenchido!"));
    if (FinancialOperationTypeDescription(connection, in.operationTypeCode).isEmpty())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O campo Tipo de Operação é inválido"));
    if (!in.paymentDate.isValid())
        return Outcome::Refusal(QStringLiteral("ACR_DATEPAYMENT"), QStringLiteral("A Data de Pagto deve ser preenchido!"));
    // For a partial settlement the first check already covers this. In a full settlement the total
    // passed is zero, so it refuses an input that still carries an amount above zero.
    if (titleTotal < in.amount)
        return Outcome::Refusal(amount, QStringLiteral("O Valor deve ser menor que o valor do registro!"));
    return Outcome::Success();
}

// A total of 120.50 records 120.50. A total of -5.00 on a title worth 80.00 records 80.00, and a
// total of exactly zero records zero.
Money FullSettlementAmount(const ReceivableRow& row)
{
    if (row.total > Money())
        return row.total;
    if (row.total.isNegative())
        return row.value;
    return Money();
}

// The module is held by reference, so it must outlive this object. The user id is stored on the
// rows that a settlement writes.
ReceivableSettlement::ReceivableSettlement(TDmAccReceivable& module, CashDayClosed cashClosed, int userId)
    : m_module(module)
    , m_cashClosed(std::move(cashClosed))
    , m_userId(userId)
{
}

// Validates the input once for the whole run, then writes title by title. A refusal by the common
// checks stops everything, while a problem with one title only adds a line to the report and the
// loop goes on.
OutcomeWith<SettlementReport> ReceivableSettlement::SettleInFull(const QList<ReceivableRow>& rows,
                                                                 const SettlementInput& input)
{
    SettlementReport report;
    QList<ReceivableRow> marked;
    for (const ReceivableRow& r : rows)
        if (r.marked)
            marked.append(r);
    if (marked.isEmpty())
        return ended(report, "baixado(s)");
    SettlementInput in = input;
    in.partial = false;
    // There is no single title to compare with, so the total passed is zero and input.amount must
    // not be above zero. On a closed day this call refuses the whole run unless the input says the
    // payment is by card; in that case the loop repeats the test for each row.
    const Outcome checked = CheckSettlementInput(m_module.Connection(), in, Money(), m_cashClosed);
    if (!checked.ok())
        return {checked, report};

    // The statement is prepared before the loop and executed once per title, with only the bound
    // values changing. A card title keeps its own PAY_ID and takes status 'Z'; other titles take
    // the chosen payment form and keep their status.
    DbConnection& db = m_module.Connection();
    // The row is written only while it is still unpaid: a title another clerk settled
    // meanwhile is reported, not settled twice.
    DbStatement& update = db.prepareOnce(QStringLiteral(
        "UPDATE ACCOUNTRECEIVABLE SET ACR_DATEREDUCTION = CURRENT_DATE, ACR_VALUEJURO = :JURO, "
        "ACR_VALUEDOWNLOADED = :RECEIVED, ACR_VALUE = :VAL, USU_ID = :USU_ID, ACR_NOTE = :NOTE, TPT_ID = :TPT_ID, "
        "PAY_ID = CASE WHEN :CARD = 1 THEN PAY_ID ELSE :PAY_ID END, ACR_DATEPAYMENT = :PAID, BAN_ID = :BAN_ID, "
        "ACR_STATUS = CASE WHEN :CARD = 1 THEN 'Z' ELSE ACR_STATUS END "
        "WHERE ACR_ID = :ACR_ID AND ACR_DATEPAYMENT IS NULL"));
    const int paymentId = code(in.paymentCode);
    const int bankId = code(in.bankAccountCode);
    for (const ReceivableRow& r : marked) {
        const QString title = QStringLiteral("Título %1 parcela %2").arg(r.id).arg(r.instalment);
        // Card titles may settle on a closed day; no other title does.
        if (!r.card && m_cashClosed && m_cashClosed(in.paymentDate)) {
            report.failures << title + QStringLiteral(": ") + ClosedCashDayMessage(in.paymentDate);
            continue;
        }
        try {
            DbTransaction tx = db.begin();
            // Interest, value and received amount come from the listed row, not from a fresh read,
            // so what is stored is what the list held.
            const qint64 n = update.execute(
                tx, {{QStringLiteral("JURO"), QVariant::fromValue(r.interest)},
                     {QStringLiteral("RECEIVED"), QVariant::fromValue(FullSettlementAmount(r))},
                     {QStringLiteral("VAL"), QVariant::fromValue(r.value)},
                     {QStringLiteral("USU_ID"), m_userId},
                     {QStringLiteral("NOTE"), in.note},
                     {QStringLiteral("TPT_ID"), code(in.operationTypeCode)},
                     {QStringLiteral("CARD"), r.card ? 1 : 0},
                     {QStringLiteral("PAY_ID"), paymentId ? paymentId : (r.paymentId ? QVariant(r.paymentId) : QVariant())},
                     {QStringLiteral("PAID"), in.paymentDate},
                     {QStringLiteral("BAN_ID"), bankId ? QVariant(bankId) : QVariant()},
                     {QStringLiteral("ACR_ID"), r.id}});
            // No row updated means that the condition on ACR_DATEPAYMENT or the id no longer
            // matched. The transaction is rolled back and the title is reported.
            if (n == 0) {
                tx.rollback();
                report.failures << title + QStringLiteral(": já baixado ou excluído por outro usuário");
                continue;
            }
            tx.commit();
            // Counted only after the commit, so an error raised by the commit itself is reported
            // as a failure and not as a title done.
            ++report.done;
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao atualizar Baixa ") + e.message());
            report.failures << title + QStringLiteral(": ") + e.message();
        }
    }
    return ended(report, "baixado(s)");
}

// Works on the dataset instead of a direct UPDATE, because two title rows change together: the
// main row's received amount and a new receipt row. Neither reaches the database before
// ApplyTitle.
Outcome ReceivableSettlement::SettlePartially(const ReceivableRow& row, const SettlementInput& input)
{
    SettlementInput in = input;
    in.partial = true;
    // The card flag is taken from the row, replacing whatever the caller set, so the exemption
    // from the closed-day check follows the title itself.
    in.creditDebitPayment = row.card;
    const Outcome checked = CheckSettlementInput(m_module.Connection(), in, row.total, m_cashClosed);
    if (!checked.ok())
        return checked;

    ClientDataSet& titles = *m_module.cdsAccountReceivable;
    m_module.OpenTitle(row);
    const int key = row.id;
    if (!locateMain(titles, key))
        return Outcome::Missing(QStringLiteral("O título %1 não foi encontrado: nada foi baixado.").arg(key));
    titles.Edit();
    DataField* received = titles.FieldByName(QStringLiteral("ACR_VALUEDOWNLOADED"));
    // A NULL received amount counts as zero. With 30.00 already received, a receipt of 20.00
    // leaves 50.00 on the main row.
    received->setAsMoney((received->isNull() ? Money() : received->asMoney()) + in.amount);
    titles.Post();
    if (row.orderId > 0 && !m_module.cdsOrderSale->IsEmpty()) {
        m_module.cdsOrderSale->Edit();
        m_module.cdsOrderSale->FieldByName(QStringLiteral("ODS_STATUS"))->setAsString(QStringLiteral("P"));
        m_module.cdsOrderSale->Post();
    }

    bool ok = false;
    const int newId = NextSequence(m_module.Connection(), QStringLiteral("ACR_ID"), &ok);
    if (!ok) {
        titles.CancelUpdates();
        return Outcome::Failure(QStringLiteral("Não foi possível numerar a baixa parcial."));
    }
    const auto set = [&titles](const char* name, const QVariant& v) { titles.FieldByName(QString::fromLatin1(name))->setValue(v); };
    // Turns an id of 0 or less into NULL, so a missing document is stored as absent and not as id
    // 0.
    const auto optional = [](int v) { return v > 0 ? QVariant(v) : QVariant(); };
    const int paymentId = code(in.paymentCode);
    // The new row copies the title's value, due date and origin, while ACR_VALUEDOWNLOADED holds
    // only this receipt. ACR_ID_LINK must carry the main row's id: locateMain skips the row
    // because of it, and Reverse finds and adds up the receipts through it. The terminal is stored
    // only together with a sale, and the reduction date is the server's day, parsed from its
    // dd/MM/yyyy text.
    titles.Append();
    set("ACR_ID", newId);
    set("ACR_GROUPED", key);
    set("ACR_ID_LINK", key);
    set("ACR_VALUEDOWNLOADED", QVariant::fromValue(in.amount));
    set("ACR_DATEPAYMENT", in.paymentDate);
    set("ACR_DATEREDUCTION", QDate::fromString(DateTimeServer(m_module.Connection(), QStringLiteral("D")),
                                               QStringLiteral("dd/MM/yyyy")));
    set("ACR_SYSDATE", row.entryDate);
    set("ACR_VALUE", QVariant::fromValue(row.value));
    set("ACR_NUMBERPARC", row.instalment);
    set("ACR_STATUS", row.status);
    set("ACR_DATEVENCTO", row.dueDate);
    set("COP_ID", row.companyId);
    set("PEO_ID", row.customerId);
    set("DVS_ID", optional(row.invoiceId));
    set("ODS_ID", optional(row.orderId));
    set("POS_ID", optional(row.saleId));
    set("PST_ID", optional(row.saleId > 0 ? row.terminalId : 0));
    set("TPT_ID", code(in.operationTypeCode));
    set("ACR_NOTE", in.note);
    set("USU_ID", m_userId);
    set("PAY_ID", optional(paymentId ? paymentId : row.paymentId));
    titles.Post();
    if (!m_module.ApplyTitle()) {
        WriteLog(QStringLiteral("Erro ao atualizar Baixa ") + m_module.LastApplyError());
        return Outcome::Failure(QStringLiteral("A baixa parcial não foi gravada."), m_module.LastApplyError());
    }
    return Outcome::Success();
}

// Runs in two passes. The first checks the marked rows against closed cash days and groups them by
// title; the second rewrites each title. Keeping them apart is what lets a closed day refuse the
// whole run before any title has been opened.
OutcomeWith<SettlementReport> ReceivableSettlement::Reverse(const QList<ReceivableRow>& rows)
{
    SettlementReport report;
    // QHash has no fixed iteration order, so this list keeps the titles in the order in which they
    // were first met, and the report follows it.
    QList<QString> order;
    QHash<QString, QList<ReceivableRow>> byTitle;
    for (const ReceivableRow& r : rows) {
        if (!r.marked)
            continue;
        // Nothing changes when any marked row was paid on a day whose cash is closed.
        if (m_cashClosed && r.paymentDate.isValid() && m_cashClosed(r.paymentDate))
            return {Outcome::Refusal(QStringLiteral("ACR_DATEPAYMENT"), ClosedCashDayMessage(r.paymentDate)), report};
        // Grouping puts several receipts of one title into a single pass. Handled one by one, each
        // would reopen the title and recompute its received amount.
        const QString key = titleKey(r);
        if (!byTitle.contains(key))
            order.append(key);
        byTitle[key].append(r);
    }
    ClientDataSet& titles = *m_module.cdsAccountReceivable;
    for (const QString& key : order) {
        const QList<ReceivableRow>& marked = byTitle[key];
        const ReceivableRow& first = marked.first();
        const QString title = QStringLiteral("Título %1 parcela %2").arg(first.link > 0 ? first.link : first.id).arg(first.instalment);
        try {
            m_module.OpenTitle(first);
            // A starting guess from the first marked row; the loop below replaces it with the link
            // found in the dataset when it deletes a receipt row.
            int mainId = first.link > 0 ? first.link : first.id;
            for (const ReceivableRow& r : marked) {
                if (!locate(titles, r.id))
                    continue;
                const DataField* link = titles.FieldByName(QStringLiteral("ACR_ID_LINK"));
                // Only receipt rows are deleted. A marked main row has no link and stays, to be
                // reopened below.
                if (!link->isNull()) {
                    mainId = link->asInteger();
                    titles.Delete();
                }
            }
            // Deleting moved the cursor, so the main row is located again. If it is gone, the
            // pending deletions are cancelled, so that receipts are not removed from a title that
            // cannot be reopened.
            if (!locateMain(titles, mainId)) {
                titles.CancelUpdates();
                report.failures << title + QStringLiteral(": título não encontrado");
                continue;
            }
            // What stays received: the partial receipts of the title not reversed.
            Money remaining;
            // The sum walks the cursor over all the rows, so the main row is bookmarked first and
            // restored before the edit. With receipts of 30.00 and 20.00 and the second one
            // reversed, 30.00 remains; with no receipts left, the amount goes back to zero.
            const ClientDataSet::Bookmark main = titles.GetBookmark();
            for (titles.First(); !titles.Eof(); titles.Next()) {
                const DataField* link = titles.FieldByName(QStringLiteral("ACR_ID_LINK"));
                const DataField* got = titles.FieldByName(QStringLiteral("ACR_VALUEDOWNLOADED"));
                if (!link->isNull() && link->asInteger() == mainId && !got->isNull())
                    remaining += got->asMoney();
            }
            titles.GotoBookmark(main);
            ClientDataSet& cash = *m_module.cdsClosingCash;
            if (cash.Active() && !cash.IsEmpty()) {
                cash.First();
                cash.Delete();
            }
            titles.Edit();
            titles.FieldByName(QStringLiteral("ACR_VALUEDOWNLOADED"))->setAsMoney(remaining);
            // An empty payment date is what marks a title as unpaid: SettleInFull's UPDATE matches
            // only such rows, so the title can be settled again once this is applied.
            titles.FieldByName(QStringLiteral("ACR_DATEPAYMENT"))->clear();
            titles.FieldByName(QStringLiteral("ACR_DATEREDUCTION"))->clear();
            titles.FieldByName(QStringLiteral("ACR_STATUS"))->setAsString(QStringLiteral("O"));
            titles.Post();
            if (!m_module.ApplyTitle()) {
                WriteLog(QStringLiteral("Erro ao fazer Estorno ") + QString::number(first.customerId));
                report.failures << title + QStringLiteral(": ") + m_module.LastApplyError();
                continue;
            }
            ++report.done;
        } catch (const std::exception& e) {
            // Drops the edits and deletions still pending for this title, then goes on with the
            // next one. Catching std::exception also covers errors other than DbError.
            titles.CancelUpdates();
            WriteLog(QStringLiteral("Erro ao fazer Estorno ") + QString::number(first.customerId));
            report.failures << title + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    return ended(report, "estornado(s)");
}
