/*
 * Searches issued invoices and point-of-sale documents and sums up what was found. A filter
 * becomes SQL text plus a map of named parameters, so typed values are bound and not pasted into
 * the statement. SearchIssuedNfe runs the whole path for invoices: check, condition, query, walk.
 * For point-of-sale documents the caller checks the filter, runs the SQL and hands the opened list
 * to the walk. Marked rows are counted from the list itself, and ConfirmNfeStatus settles an
 * invoice's status by hand.
 */
#include "invoicing/IssuedDocuments.h"

#include "core/base/DayLog.h"
#include "core/helpers/MoneyText.h"
#include "invoicing/DriveSaleEvents.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

#include <exception>

namespace {

bool digitsOnly(const QString& text)
{
    // An empty text has no character to fail on and passes, since a blank code means no filter.
    for (const QChar c : text.trimmed())
        if (!c.isDigit())
            return false;
    return true;
}

// A typed code as a number; the checks above keep letters out.
qlonglong code(const QString& text)
{
    // A blank text would give 0, so callers test for blank before they bind the result.
    return text.trimmed().toLongLong();
}

bool both(const QDate& from, const QDate& to)
{
    // One date alone is not a range; the SQL builders skip a pair unless both ends are valid.
    return from.isValid() && to.isValid();
}

} // namespace

// Visits the rows from first to last and then puts the cursor back where it was. The visitor must
// not move the cursor, since the loop relies on it to advance. An exception from the visitor
// leaves the list on the row it had reached.
void ForEachListRow(ClientDataSet& list, const std::function<void()>& visit)
{
    if (!list.Active())
        return;
    const ClientDataSet::Bookmark here = list.GetBookmark();
    for (list.First(); !list.Eof(); list.Next())
        visit();
    // Goes back only to a bookmark that still holds, in case its row is gone after the visits.
    if (here && list.BookmarkValid(here))
        list.GotoBookmark(here);
}

Outcome CheckDatePair(const QDate& from, const QDate& to, const QString& fromField, const QString& toField)
{
    // Two blank dates pass as no range at all. Once the two one-sided cases are out, a valid start
    // implies a valid end, so the last comparison is between real dates. Equal dates pass as a
    // one-day range.
    if (from.isValid() && !to.isValid())
        return Outcome::Refusal(toField, QStringLiteral("Informe uma Data Final para pesquisa !"));
    if (to.isValid() && !from.isValid())
        return Outcome::Refusal(fromField, QStringLiteral("Informe uma Data Inicial para pesquisa !"));
    if (from.isValid() && to < from)
        return Outcome::Refusal(toField, QStringLiteral("A Data Final deve ser maior ou igual à Data Inicial !"));
    return Outcome::Success();
}

Outcome CheckDigitsCode(const QString& text, const QString& field)
{
    // Nine digits at most keep a code within 999999999, below the 32-bit limit of 2147483647.
    if (!digitsOnly(text) || text.trimmed().size() > 9)
        return Outcome::Refusal(field, QStringLiteral("Informe somente números !"));
    return Outcome::Success();
}

Outcome CheckIssuedFilter(const IssuedFilter& f)
{
    // Without any date the search would not be limited in time. One end is enough to pass here;
    // the pair check below then asks for the other.
    if (!f.issueFrom.isValid() && !f.issueTo.isValid() && !f.exitFrom.isValid() && !f.exitTo.isValid())
        return Outcome::Refusal(QStringLiteral("dtBuyIni"), QStringLiteral("Informe uma Data para pesquisa !"));
    const struct {
        QDate from, to;
        const char* fromField;
        const char* toField;
    } ranges[] = {{f.issueFrom, f.issueTo, "dtBuyIni", "dtBuyFin"}, {f.exitFrom, f.exitTo, "dtSaleIni", "dtSaleFin"}};
    // The first refusal ends the check, and its field name tells the caller which input to
    // correct. Issue dates come before exit dates, and dates before codes.
    for (const auto& r : ranges)
        if (Outcome c = CheckDatePair(r.from, r.to, QString::fromLatin1(r.fromField), QString::fromLatin1(r.toField)); !c.ok())
            return c;
    const struct {
        const QString& text;
        const char* field;
    } codes[] = {{f.company, "COP_ID"},    {f.customer, "PEO_ID"},     {f.typeOperation, "TPT_ID"},
                 {f.nfeNumber, "DVS_NUMBER"}, {f.ecfSerie, "POS_SERIE"}, {f.ecfNumber, "POS_NUMBER"}};
    for (const auto& c : codes)
        if (Outcome d = CheckDigitsCode(c.text, QString::fromLatin1(c.field)); !d.ok())
            return d;
    return Outcome::Success();
}

// Collects a clause for each filled filter and binds its value under its own F_ name, so the
// clauses combine freely. Pending with company 1 gives "DVS.DVS_STATUS IN ('O', 'W') AND
// COP.COP_ID = :F_COP", with F_COP bound to 1. With nothing filled the result is empty. The query
// that receives it must define the aliases DVS, COP and PEO.
QString IssuedNfeCondition(const IssuedFilter& f, QVariantMap& params)
{
    QStringList parts;
    switch (f.nfeStatus) {
    case IssuedNfeStatus::Pending:
        parts << QStringLiteral("DVS.DVS_STATUS IN ('O', 'W')");
        break;
    case IssuedNfeStatus::Processed:
        parts << QStringLiteral("DVS.DVS_STATUS IN ('P', 'Z')");
        break;
    case IssuedNfeStatus::Cancelled:
        parts << QStringLiteral("DVS.DVS_STATUS IN ('C', 'N')");
        break;
    case IssuedNfeStatus::None:
        break;
    }
    // Adds clause and parameter together so that neither is forgotten; the date ranges do it by
    // hand because they bind two values.
    const auto bind = [&](const QString& condition, const QString& name, const QVariant& value) {
        parts << condition;
        params.insert(name, value);
    };
    if (!f.company.trimmed().isEmpty())
        bind(QStringLiteral("COP.COP_ID = :F_COP"), QStringLiteral("F_COP"), code(f.company));
    if (!f.customer.trimmed().isEmpty())
        bind(QStringLiteral("PEO.PEO_ID = :F_PEO"), QStringLiteral("F_PEO"), code(f.customer));
    if (both(f.issueFrom, f.issueTo)) {
        parts << QStringLiteral("DVS.DVS_DATE BETWEEN :F_ISSUE1 AND :F_ISSUE2");
        params.insert(QStringLiteral("F_ISSUE1"), f.issueFrom);
        params.insert(QStringLiteral("F_ISSUE2"), f.issueTo);
    }
    if (both(f.exitFrom, f.exitTo)) {
        parts << QStringLiteral("DVS.DVS_DATEDELIVERY BETWEEN :F_EXIT1 AND :F_EXIT2");
        params.insert(QStringLiteral("F_EXIT1"), f.exitFrom);
        params.insert(QStringLiteral("F_EXIT2"), f.exitTo);
    }
    if (!f.nfeNumber.trimmed().isEmpty())
        bind(QStringLiteral("DVS.DVS_NUMBER = :F_NUMBER"), QStringLiteral("F_NUMBER"), code(f.nfeNumber));
    if (!f.typeOperation.trimmed().isEmpty())
        bind(QStringLiteral("DVS.TPT_ID = :F_TPT"), QStringLiteral("F_TPT"), code(f.typeOperation));
    return parts.join(QStringLiteral(" AND "));
}

// Reads the list once, adding up the amounts and looking for jumps in the numbering. Rows must
// come in ascending number order, or a jump means nothing. A filled list is left on its first row,
// not on the one it was on before, unlike with ForEachListRow.
IssuedNfeSummary WalkIssuedNfe(ClientDataSet& list, bool processedFilter)
{
    IssuedNfeSummary s;
    if (!list.Active() || list.IsEmpty())
        return s;
    // The fields are looked up once, by the column names the list carries, and then read the
    // current row as the cursor moves. Renaming a column in the query means renaming it here.
    DataField* number = list.FieldByName(QStringLiteral("NF-E"));
    DataField* reason = list.FieldByName(QStringLiteral("Justificativa"));
    DataField* total = list.FieldByName(QStringLiteral("Valor Total"));
    DataField* products = list.FieldByName(QStringLiteral("Valor Produto"));
    DataField* icms = list.FieldByName(QStringLiteral("Valor ICMS"));
    DataField* icmsSt = list.FieldByName(QStringLiteral("Valor ICMS ST"));
    DataField* ipi = list.FieldByName(QStringLiteral("Valor IPI"));
    QStringList pending;
    list.First();
    s.firstNumber = number->asInteger();
    int expected = s.firstNumber;
    // For 10, 11, 14 the expected number runs 10, 11, 12: at 14 the pair {12, 14} is stored, the
    // first missing number and the next one found, and 15 is expected after it.
    for (; !list.Eof(); list.Next()) {
        const int n = number->asInteger();
        // Invoices without a number yet (null, 0) sort first and are no gap.
        if (n > 0 && expected > 0 && n > expected)
            s.gaps.push_back({expected, n});
        expected = (n > expected ? n : expected) + 1;
        s.total = s.total + total->asMoney();
        s.products = s.products + products->asMoney();
        s.icms = s.icms + icms->asMoney();
        s.icmsSt = s.icmsSt + icmsSt->asMoney();
        s.ipi = s.ipi + ipi->asMoney();
        // Only the processed search collects these: the numbers of rows that carry a reason,
        // joined as in "10 - 14".
        if (processedFilter && !reason->asString().trimmed().isEmpty())
            pending << QString::number(n);
        s.lastNumber = n;
        ++s.rows;
    }
    s.pendingCancelNumbers = pending.join(QStringLiteral(" - "));
    list.First();
    return s;
}

OutcomeWith<IssuedNfeSummary> SearchIssuedNfe(TDmDriveSale& dm, const IssuedFilter& filter)
{
    // A refused filter goes back with an empty summary before the database is touched.
    const Outcome checked = CheckIssuedFilter(filter);
    if (!checked.ok())
        return {checked, {}};
    QVariantMap params;
    const QString condition = IssuedNfeCondition(filter, params);
    try {
        // WalkIssuedNfe needs the sort by number to find jumps; the id only orders rows that share
        // a number.
        dm.OpenConsultSale(condition, params, QStringLiteral("DVS.DVS_NUMBER, DVS.DVS_ID"));
        return {Outcome::Success(), WalkIssuedNfe(*dm.cdsConsultSale, filter.nfeStatus == IssuedNfeStatus::Processed)};
    } catch (const std::exception& e) {
        // Catches failures of the query and of the walk alike. The cause is logged and also handed
        // back in the outcome, with an empty summary.
        WriteLog(QStringLiteral("Erro ao executar Search NFE Emitidas: ") + QString::fromUtf8(e.what()));
        return {Outcome::Failure(QStringLiteral("Erro ao executar Search NFE Emitidas"), QString::fromUtf8(e.what())),
                {}};
    }
}

// Builds a whole statement, not just a condition, and fills params for the caller to run it with.
// The fixed WHERE part lets each optional clause start with AND.
QString PointSaleDocumentsSql(const IssuedFilter& f, QVariantMap& params)
{
    // X starts blank and is the mark CountMarked looks for. COALESCE keeps documents whose
    // POS_STATUS or POS_TYPEEQPT is NULL, which a bare <> would drop. The LEFT JOINs keep those
    // without a USERS or PEOPLE row, while the INNER JOIN requires a POSXSETTIGNS row.
    QString sql = QStringLiteral(
        "SELECT CAST(' ' AS CHAR(1)) AS X, POS.POS_ID, POS.POS_NUMBER, POS.POS_SERIE, POS.POS_COO, POS.POS_CCF, "
        "POS.SYS_DATE, PEO.PEO_NAME, POS.POS_VALUETOTGERAL AS VALOR_TOTAL, POS.POS_VLRRECEBIDO, POS.POS_VLRRTROCO, "
        "POS.POS_DATEHOUR, CAST(CASE WHEN POS.POS_CANCEL = 'S' THEN 'SIM' ELSE 'NÃO' END AS VARCHAR(3)) AS POS_CANCEL, "
        "POS.POS_DATEHRCANCEL, USU.USU_ID, USU.USU_NAME, USU.USU_LOGIN, PST.PST_ID, PST.PST_DESCRIPTION, "
        "POS.POS_KEYACCESS, POS.POS_EXPORTED, POS.POS_SESSION, POS.POS_INUTILIZED, POS.POS_DATEHRINUTIL, "
        "POS.POS_NUMBERINUTIL, POS.POS_SERIEINUTIL, POS.POS_MFEMODEEMISSION, POS.POS_TYPEEQPT, POS.COP_ID "
        "FROM POINTSALE POS "
        "INNER JOIN POSXSETTIGNS PST ON PST.PST_ID = POS.PST_ID "
        "LEFT JOIN USERS USU ON USU.USU_ID = POS.UPS_ID "
        "LEFT JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID "
        "WHERE COALESCE(POS.POS_STATUS, ' ') <> 'D' AND COALESCE(POS.POS_TYPEEQPT, ' ') <> 'E'");
    if (both(f.issueFrom, f.issueTo)) {
        sql += f.byTransmission ? QStringLiteral(" AND POS.POS_DATEHOUR BETWEEN :F_ISSUE1 AND :F_ISSUE2")
                                : QStringLiteral(" AND POS.SYS_DATE BETWEEN :F_ISSUE1 AND :F_ISSUE2");
        // By transmission the range runs from the first moment of the first day to the last moment
        // of the final day. A bare end date compared with a date and time would mean midnight and
        // lose that day's sales.
        params.insert(QStringLiteral("F_ISSUE1"), f.byTransmission ? QVariant(f.issueFrom.startOfDay()) : QVariant(f.issueFrom));
        params.insert(QStringLiteral("F_ISSUE2"),
                      f.byTransmission ? QVariant(f.issueTo.endOfDay()) : QVariant(f.issueTo));
    }
    // Independent of the issue range: when both are given, a document has to satisfy both.
    if (both(f.exitFrom, f.exitTo)) {
        sql += QStringLiteral(" AND POS.SYS_DATE BETWEEN :F_EXIT1 AND :F_EXIT2");
        params.insert(QStringLiteral("F_EXIT1"), f.exitFrom);
        params.insert(QStringLiteral("F_EXIT2"), f.exitTo);
    }
    if (f.ecfStatus == IssuedEcfStatus::Processed)
        sql += QStringLiteral(" AND POS.POS_MFEMODEEMISSION = 'NORMAL'");
    else if (f.ecfStatus == IssuedEcfStatus::OffLine)
        sql += QStringLiteral(" AND POS.POS_MFEMODEEMISSION = 'OFF LINE'");
    // Outside the cancelled search, a NULL POS_CANCEL counts as not cancelled and POS_CCF must be
    // above zero, which also drops NULL. Cancelled documents are listed whatever their POS_CCF.
    if (f.ecfStatus == IssuedEcfStatus::Cancelled)
        sql += QStringLiteral(" AND POS.POS_CANCEL = 'S'");
    else
        sql += QStringLiteral(" AND (POS.POS_CANCEL = 'N' OR POS.POS_CANCEL IS NULL) AND POS.POS_CCF > 0");
    if (!f.ecfNumber.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND POS.POS_NUMBER = :F_POSNUMBER");
        params.insert(QStringLiteral("F_POSNUMBER"), code(f.ecfNumber));
    }
    if (!f.ecfSerie.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND POS.POS_SERIE = :F_POSSERIE");
        params.insert(QStringLiteral("F_POSSERIE"), code(f.ecfSerie));
    }
    return sql + QStringLiteral(" ORDER BY POS.POS_NUMBER");
}

PointSaleSummary WalkPointSaleDocuments(ClientDataSet& list)
{
    PointSaleSummary s;
    if (!list.Active())
        return s;
    DataField* total = list.FieldByName(QStringLiteral("VALOR_TOTAL"));
    DataField* cancelled = list.FieldByName(QStringLiteral("POS_CANCEL"));
    ForEachListRow(list, [&] {
        s.all = s.all + total->asMoney();
        // Compares with SIM, the text the SELECT makes of POS_CANCEL, not with the stored S. A
        // cancelled amount ends up in both sums, since the line above adds every row.
        if (cancelled->asString().trimmed() == QLatin1String("SIM"))
            s.cancelled = s.cancelled + total->asMoney();
        ++s.rows;
    });
    return s;
}

// Counts the marked rows and adds up totalField over them, leaving the cursor in place through
// ForEachListRow. Passing the field name lets lists with different amount columns share it; the
// list needs an X column.
MarkedInfo CountMarked(ClientDataSet& list, const QString& totalField)
{
    MarkedInfo info;
    if (!list.Active())
        return info;
    DataField* x = list.FieldByName(QStringLiteral("X"));
    DataField* total = list.FieldByName(totalField);
    int rows = 0;
    ForEachListRow(list, [&] {
        ++rows;
        if (x->asString().trimmed() == QLatin1String("X")) {
            ++info.marked;
            info.total = info.total + total->asMoney();
        }
    });
    info.unmarked = rows - info.marked;
    // The sign is dropped from the finished sum, not row by row: marked amounts of -10 and 4 give
    // 6, not 14.
    info.total = info.total.abs();
    return info;
}

QString BrowserAmount(Money value)
{
    return QStringLiteral("R$ ") + FormatNumber(value, 2);
}

QString IssuedNfeTotalsText(const IssuedNfeSummary& s)
{
    return QStringLiteral("ICMS: ") + BrowserAmount(s.icms) + QStringLiteral(" - ICMS ST: ") + BrowserAmount(s.icmsSt) +
           QStringLiteral(" - IPI: ") + BrowserAmount(s.ipi) + QStringLiteral(" - NF-E: ") + BrowserAmount(s.total) +
           QStringLiteral("  - Produto(s): ") + BrowserAmount(s.products);
}

QString PointSaleTotalsText(const PointSaleSummary& s)
{
    // The sales figure is the sum of all rows, cancelled ones included; only the last figure is
    // the net one.
    return QStringLiteral("Valor Cancel: ") + BrowserAmount(s.cancelled) + QStringLiteral("   /    Valor Vendas: ") +
           BrowserAmount(s.all) + QStringLiteral("   /   ") + QStringLiteral("Venda Liquida: ") + BrowserAmount(s.net());
}

QString MarkedInfoText(const MarkedInfo& info)
{
    return QStringLiteral("Qtde Marcada(s):") + QString::number(info.marked) + QStringLiteral(" - Qtde Desemarcada(s):") +
           QString::number(info.unmarked) + QStringLiteral(" - Total Marcada(s): ") + BrowserAmount(info.total);
}

// Settles one invoice, found by id and company together. Processed only clears DVS_MESSAGECANCEL
// and leaves DVS_STATUS as it is; otherwise C is written and DriveSaleEventService completes the
// cancellation. An exception from the UPDATE ends it before the log entry and the later steps.
Outcome ConfirmNfeStatus(TDmDriveSale& dm, TDmConexao& conexao, int invoiceId, int companyId, ManualNfeStatus status,
                         const QString& userLogin)
{
    DbConnection& db = dm.Connection();
    const QVariantMap key{{QStringLiteral("ID"), invoiceId}, {QStringLiteral("COP"), companyId}};
    try {
        if (status == ManualNfeStatus::Processed) {
            db.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_MESSAGECANCEL = NULL WHERE DVS_ID = :ID AND COP_ID = :COP"),
                    key);
        } else {
            db.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'C' WHERE DVS_ID = :ID AND COP_ID = :COP"), key);
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro atualizar Status NF-e: ") + QString::fromUtf8(e.what()));
        return Outcome::Failure(QStringLiteral("Erro atualizar Status NF-e"), QString::fromUtf8(e.what()));
    }
    WriteLog(QStringLiteral("Status NF-e %1 confirmado como %2 por %3")
                 .arg(invoiceId)
                 .arg(status == ManualNfeStatus::Processed ? QStringLiteral("Processado") : QStringLiteral("Cancelado"),
                      userLogin));
    if (status == ManualNfeStatus::Processed)
        return Outcome::Success();
    // The invoice is opened only after the UPDATE, so the event service works on the row with its
    // new status. Nothing here takes the UPDATE back when FinishCancellation reports a failure.
    dm.OpenInvoice(invoiceId, companyId);
    DriveSaleEventService events(dm, conexao);
    const Outcome finished = events.FinishCancellation();
    dm.cdsDriveSale->Close();
    // Having nothing left to finish counts as success, because the status itself has already been
    // written.
    return finished.kind == Outcome::Nothing ? Outcome::Success() : finished;
}
