/*
 * Stores, removes, lists and totals the hand-typed cash entries of LANCEBOX. Saving and deleting
 * both ask CashDay whether the entry's day is closed before they touch the table, and answer with
 * an Outcome that names the field refused. SummarizeCashEntries needs no database: it works on the
 * list that ListCashEntries returns.
 */
#include "finance/CashEntries.h"

#include "core/sql/Sequences.h"
#include "finance/CashDay.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"

#include <QMap>

namespace finance {

// The numbers match CashEntryType; any other gives an empty text.
QString CashEntryTypeName(int type)
{
    switch (type) {
    case 0: return QStringLiteral("Venda");
    case 1: return QStringLiteral("Sangria");
    case 2: return QStringLiteral("Reforço");
    default: return QString();
    }
}

// Validates first, then numbers, then writes. The caller's entry is changed only after the write
// succeeded, so on a refusal or error it still holds what was typed, and a new one keeps id 0 and
// can be saved again.
Outcome SaveCashEntry(DbConnection& db, CashEntry& entry)
{
    // The inner join makes the company count only when it has a TEMPLATENF row; a company that
    // exists without one is refused too. An id of 0 is refused without a query.
    if (!entry.companyId
        || db.queryValue(QStringLiteral("SELECT COUNT(*) FROM COMPANY COP INNER JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
                                        "WHERE COP.COP_ID = :ID"),
                         {{QStringLiteral("ID"), entry.companyId}}).toInt() == 0)
        return Outcome::Refusal(QStringLiteral("COP_ID"), QStringLiteral("O campo Empresa é inválido"));
    if (!entry.paymentId
        || db.queryValue(QStringLiteral("SELECT COUNT(*) FROM PAYMENT WHERE PAY_ID = :ID"),
                         {{QStringLiteral("ID"), entry.paymentId}}).toInt() == 0)
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("O campo Forma de Pagamento é inválido"));
    if (entry.type < 0 || entry.type > 2)
        return Outcome::Refusal(QStringLiteral("LCB_TYPE"), QStringLiteral("Informe o tipo do lançamento!"));
    if (entry.value <= Money())
        return Outcome::Refusal(QStringLiteral("LCB_VALUE"), QStringLiteral("Informe o valor do lançamento!"));
    // The date is settled before the closed-day check, since that check needs the day the row will
    // really carry. RDB$DATABASE is Firebird's one-row table, used to read the server's date
    // instead of this machine's.
    const QDate date = entry.date.isValid() ? entry.date : db.queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    if (CashDay(db, entry.userId).IsClosed(date))
        return Outcome::Refusal(QStringLiteral("SYS_DATE"), QStringLiteral("Caixa já Fechado!"));

    const bool isNew = entry.id == 0;
    int id = entry.id;
    if (isNew) {
        bool ok = false;
        id = NextSequence(db, QStringLiteral("LCB_ID"), &ok);
        if (!ok)
            return Outcome::Failure(QStringLiteral("Não foi possível numerar o lançamento."));
    }
    // INSERT and UPDATE use the same seven names, so one map serves both.
    const QVariantMap p{{QStringLiteral("ID"), id}, {QStringLiteral("D"), date},
                        {QStringLiteral("COP"), entry.companyId}, {QStringLiteral("USU"), entry.userId},
                        {QStringLiteral("PAY"), entry.paymentId}, {QStringLiteral("TYP"), entry.type},
                        {QStringLiteral("VAL"), QVariant::fromValue(entry.value)}};
    try {
        // An UPDATE that changes no row means the entry is gone, which is answered as missing
        // rather than as success.
        if (isNew)
            db.execute(QStringLiteral("INSERT INTO LANCEBOX (LCB_ID, SYS_DATE, COP_ID, USU_ID, PAY_ID, LCB_TYPE, LCB_VALUE, "
                                      "LCB_STATUS) VALUES (:ID, :D, :COP, :USU, :PAY, :TYP, :VAL, 'A')"), p);
        else if (db.execute(QStringLiteral("UPDATE LANCEBOX SET SYS_DATE = :D, COP_ID = :COP, USU_ID = :USU, PAY_ID = :PAY, "
                                           "LCB_TYPE = :TYP, LCB_VALUE = :VAL WHERE LCB_ID = :ID"), p) == 0)
            return Outcome::Missing(QStringLiteral("Lançamento %1 não encontrado.").arg(id));
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Erro ao gravar o lançamento."), e.message());
    }
    entry.id = id;
    entry.date = date;
    entry.status = QStringLiteral("A");
    return Outcome::Success();
}

// The stored date is read first because the closed-day check depends on it; no date read means
// there is no such entry.
Outcome DeleteCashEntry(DbConnection& db, int id)
{
    const QVariant date = db.queryValue(QStringLiteral("SELECT SYS_DATE FROM LANCEBOX WHERE LCB_ID = :ID"),
                                        {{QStringLiteral("ID"), id}});
    if (!date.isValid() || date.isNull())
        return Outcome::Missing(QStringLiteral("Lançamento %1 não encontrado.").arg(id));
    // User 0 will do here: CashDay uses its user id to sign rows it writes, and IsClosed only
    // reads.
    if (CashDay(db, 0).IsClosed(date.toDate()))
        return Outcome::Refusal(QStringLiteral("SYS_DATE"), QStringLiteral("Caixa já Fechado!"));
    try {
        db.execute(QStringLiteral("DELETE FROM LANCEBOX WHERE LCB_ID = :ID"), {{QStringLiteral("ID"), id}});
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Esse registro não pode ser excluido!"), e.message());
    }
    return Outcome::Success();
}

// The joins are inner, so an entry appears only while its payment form, company and user all
// exist.
QList<CashEntry> ListCashEntries(DbConnection& db, const QDate& date, int userId)
{
    QString sql = QStringLiteral(
        "SELECT LCB.LCB_ID, LCB.SYS_DATE, LCB.COP_ID, LCB.USU_ID, LCB.PAY_ID, LCB.LCB_TYPE, LCB.LCB_VALUE, LCB.LCB_STATUS, "
        "COP.COP_NAME, USU.USU_LOGIN, PAY.PAY_DESCRIPTION FROM LANCEBOX LCB "
        "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = LCB.PAY_ID INNER JOIN COMPANY COP ON COP.COP_ID = LCB.COP_ID "
        "INNER JOIN USERS USU ON USU.USU_ID = LCB.USU_ID WHERE LCB.SYS_DATE = :D");
    QVariantMap p{{QStringLiteral("D"), date}};
    if (userId) {
        sql += QStringLiteral(" AND LCB.USU_ID = :USU");
        p.insert(QStringLiteral("USU"), userId);
    }
    const DbResult r = db.query(sql + QStringLiteral(" ORDER BY LCB.LCB_ID"), p);
    QList<CashEntry> entries;
    for (int i = 0; i < r.rowCount(); ++i) {
        CashEntry e;
        e.id = r.value(i, "LCB_ID").toInt();
        e.date = r.value(i, "SYS_DATE").toDate();
        e.companyId = r.value(i, "COP_ID").toInt();
        e.userId = r.value(i, "USU_ID").toInt();
        e.paymentId = r.value(i, "PAY_ID").toInt();
        e.type = r.value(i, "LCB_TYPE").toInt();
        e.value = r.value(i, "LCB_VALUE").value<Money>();
        e.status = r.value(i, "LCB_STATUS").toString();
        e.company = r.value(i, "COP_NAME").toString();
        e.login = r.value(i, "USU_LOGIN").toString();
        e.payment = r.value(i, "PAY_DESCRIPTION").toString();
        entries << e;
    }
    return entries;
}

// The map key is type and payment form, so the result comes out ordered by type and then by form.
// Sales of 10 and 5 and a withdrawal of 3, all in DINHEIRO, give 15 for type 0 and 3 for type 1.
// Values are stored positive for every type, so whoever combines these totals must subtract the
// withdrawals.
QList<CashEntrySum> SummarizeCashEntries(const QList<CashEntry>& entries)
{
    QMap<std::pair<int, QString>, Money> sums;
    for (const CashEntry& e : entries)
        sums[{e.type, e.payment}] += e.value;
    QList<CashEntrySum> out;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        out.append({it.key().first, it.key().second, it.value()});
    return out;
}

} // namespace finance
