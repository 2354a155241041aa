/*
 * Reads the charges of a title, works out its resend counter, stores its anticipated mode and
 * groups boleto titles under one number. ChargesOf is meant to be taken twice, when the title is
 * opened and after the edit, and ResendAfterEdit compares the two snapshots. GroupBoletoTitles
 * first reads and checks each marked title and writes only when all of them pass, so a refusal
 * leaves the table untouched. Database errors are caught here and answered as outcomes.
 */
#include "finance/TitleMaintenance.h"

#include "core/bank/BoletoBank.h"
#include "platform/db/DbConnection.h"

namespace {

// A column that is absent or null counts as zero, so a null fine and a fine of 0.00 compare as
// equal and do not raise the resend counter.
Money moneyOf(const ClientDataSet& set, const char* name)
{
    const DataField* f = set.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asMoney() : Money();
}

// The payment method is the first one found on the title, its invoice, its order or its counter
// sale, in that order. The left joins keep the title's row even when none has one; PAY_GERBILLET
// is then null and the grouping passes the title over.
const char* const kTitleSql =
    "SELECT ACR.ACR_ID, ACR.ACR_GROUPED, ACR.COP_ID, ACR.PEO_ID, ACR.ACR_DATEPAYMENT, ACR.ACR_STATUS, ACR.ACR_LINDIGIT, "
    "ACR.ACR_DATEVENCTO, ACR.ACR_NOTE, PAY.PAY_GERBILLET, PAY.BAN_ID FROM ACCOUNTRECEIVABLE ACR "
    "LEFT JOIN DRIVESALE DVS ON DVS.DVS_ID = ACR.DVS_ID "
    "LEFT JOIN ORDERSALE ODS ON ODS.ODS_ID = ACR.ODS_ID "
    "LEFT JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = ACR.POS_ID AND PSP.PST_ID = ACR.PST_ID AND PSP.PSP_ID = ACR.PSP_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = COALESCE(ACR.PAY_ID, DVS.PAY_ID, ODS.PAY_ID, PSP.PAY_ID) "
    "WHERE ACR.ACR_ID = :ID";

// Text columns may arrive as raw bytes, which are decoded as UTF-8, or as strings.
QString textOf(const QVariant& v)
{
    if (v.userType() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

TitleCharges ChargesOf(const ClientDataSet& title)
{
    TitleCharges c;
    const DataField* due = title.FindField(QStringLiteral("ACR_DATEVENCTO"));
    // A missing or null due date becomes an invalid QDate, so setting a date for the first time
    // counts as a change.
    c.due = due && !due->isNull() ? due->asDate() : QDate();
    c.interest = moneyOf(title, "ACR_VALUEJURO");
    c.fine = moneyOf(title, "ACR_VALUEMULTA");
    c.surcharge = moneyOf(title, "ACR_VALUEACRESCIMO");
    c.discount = moneyOf(title, "ACR_VALUEDISCOUNT");
    return c;
}

// With 2 stored and a changed due date, a typed 2 becomes 3, while a typed 5 stays 5 because the
// clerk already chose a number. When no charge changed, the typed value is kept whatever it is.
int ResendAfterEdit(const TitleCharges& opened, const TitleCharges& now, int stored, int typed)
{
    if (opened == now)
        return typed;
    return typed == stored ? stored + 1 : typed;
}

Outcome SaveAnticipatedMode(DbConnection& db, int titleId, bool anticipated)
{
    try {
        db.execute(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_REMDESCTO = :MODE WHERE ACR_ID = :ID"),
                   {{QStringLiteral("MODE"), anticipated ? QStringLiteral("S") : QStringLiteral("N")},
                    {QStringLiteral("ID"), titleId}});
        return Outcome::Success();
    } catch (const DbError& e) {
        return Outcome::Failure(QStringLiteral("Erro ao Alterar Modalidade Antecipada!"), e.message());
    }
}

// Only the id and the mark are taken from `rows`; the rest is read again from the database,
// because the search set may be older than the table. The order of `rows` matters: the first
// marked boleto title gives its number, due date and note to the others.
OutcomeWith<int> GroupBoletoTitles(DbConnection& db, const QList<ReceivableRow>& rows)
{
    using Result = OutcomeWith<int>;
    struct Title {
        int id = 0;
        int company = 0;
        int customer = 0;
        int bankAccount = 0;
        int grouped = 0;
        QDate due;
        QString note;
    };
    QList<Title> titles;
    try {
        for (const ReceivableRow& row : rows) {
            if (!row.marked)
                continue;
            const DbResult r = db.query(QString::fromLatin1(kTitleSql), {{QStringLiteral("ID"), row.id}});
            const QString name = QString::number(row.id);
            if (r.isEmpty())
                return Result(Outcome::Missing(TitleMessage(name, QStringLiteral("não foi encontrado."))));
            // Marked titles that are not boletos are passed over without a message. This comes
            // before the paid check, so a paid card title among the marked rows does not refuse
            // the whole group.
            if (r.value(0, "PAY_GERBILLET").toString() != QLatin1String("S"))
                continue;
            if (r.value(0, "ACR_DATEPAYMENT").isValid() || r.value(0, "ACR_STATUS").toString().trimmed() == QLatin1String("I"))
                return Result(Outcome::Refusal(QString(), TitleMessage(name, QStringLiteral("está pago ou inativo e não pode ser agrupado."))));
            // A line of blanks only counts as not sent.
            if (!textOf(r.value(0, "ACR_LINDIGIT")).trimmed().isEmpty())
                return Result(Outcome::Refusal(
                    QString(), TitleMessage(name, QStringLiteral("já foi enviado ao banco (tem linha digitável) e não pode ser agrupado."))));
            Title t;
            t.id = row.id;
            t.company = r.value(0, "COP_ID").toInt();
            t.customer = r.value(0, "PEO_ID").toInt();
            t.bankAccount = r.value(0, "BAN_ID").toInt();
            t.grouped = r.value(0, "ACR_GROUPED").toInt();
            t.due = r.value(0, "ACR_DATEVENCTO").toDate();
            t.note = textOf(r.value(0, "ACR_NOTE"));
            // Comparing with the first title is enough to make all of them agree. If titles 7, 8
            // and 9 are marked and 7 is not a boleto, 8 is the reference and 9 is checked against
            // it.
            if (!titles.isEmpty()) {
                const Title& first = titles.first();
                if (t.customer != first.customer)
                    return Result(Outcome::Refusal(QString(), TitleMessage(name, QStringLiteral("é de outro cliente."))));
                if (t.company != first.company)
                    return Result(Outcome::Refusal(QString(), TitleMessage(name, QStringLiteral("é de outra empresa."))));
                if (t.bankAccount != first.bankAccount)
                    return Result(Outcome::Refusal(QString(), TitleMessage(name, QStringLiteral("é de outra conta bancária."))));
            }
            titles << t;
        }
    } catch (const DbError& e) {
        return Result(Outcome::Failure(QStringLiteral("Não foi possível ler os títulos a agrupar."), e.message()));
    }
    // Must come before first() is taken below, which needs a list that is not empty.
    if (titles.isEmpty())
        return Result(Outcome::Refusal(QString(), QStringLiteral("Nenhum título de boleto marcado para agrupar.")));
    const Title& first = titles.first();
    try {
        DbTransaction tx = db.begin();
        // The first title is rewritten too, with its own values, so a single marked title passes
        // through and answers 1. An invalid due date or an empty note is stored as null in each
        // title of the group.
        for (const Title& t : titles)
            tx.execute(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_GROUPED = :GROUPED, ACR_DATEVENCTO = :DUE, "
                                      "ACR_NOTE = :NOTE WHERE ACR_ID = :ID"),
                       {{QStringLiteral("GROUPED"), first.grouped},
                        {QStringLiteral("DUE"), first.due.isValid() ? QVariant(first.due) : QVariant()},
                        {QStringLiteral("NOTE"), first.note.isEmpty() ? QVariant() : QVariant(first.note)},
                        {QStringLiteral("ID"), t.id}});
        // Reached only after every update went through; a DbError on one title jumps past it to
        // the failure answer.
        tx.commit();
    } catch (const DbError& e) {
        return Result(Outcome::Failure(QStringLiteral("Não foi possível agrupar os títulos."), e.message()));
    }
    return Result(Outcome::Success(), int(titles.size()));
}
