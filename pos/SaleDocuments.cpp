/*
 * Turns a typed filter into SQL with named parameters, opens the list of sale documents on it, and
 * serves what follows from the rows: totals, period reports, voiding, mail files. The filter is
 * validated before any SQL is built, because the condition helpers drop text they cannot read.
 * Voiding runs in order: AddNumberToVoid stores a placeholder sale with its row to void,
 * LoadVoidedNumbers lists such rows with their terminal, VoidNumber asks the authority and records
 * the answer. VoidNumber needs the module of the row's terminal, which TerminalModules finds or
 * loads and keeps.
 */
#include "pos/SaleDocuments.h"

#include "pos/ConsumerNfe.h"
#include "pos/NfceEmission.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/helpers/DocumentChecks.h"
#include "core/system/FileHelpers.h"
#include "core/helpers/MoneyText.h"
#include "core/sql/Sequences.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTransaction.h"
#include "platform/fiscal/NfeVoiding.h"
#include "platform/fiscal/ws/AuthorityTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/net/ZipArchive.h"

#include <QDateTime>
#include <QDir>

namespace {

constexpr int kMessageLimit = 2000; // POS_MESSAGE
// Sent as the justification of each voiding request. It is not what ends up in POS_MESSAGE, which
// holds the authority's answer.
const QString kVoidReason = QStringLiteral("NUMERACAO DE NOTA INEXISTENTE");

// A typed integer (digits only, as the edits let through): nullopt when empty,
// false in `ok` when it is not a number an INTEGER column holds.
std::optional<int> typedInteger(const QString& text, bool& ok)
{
    ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const int v = t.toInt(&ok);
    // toInt already fails on letters and on overflow: "99999999999" gives 0 with ok false. A minus
    // sign parses, so "-3" has to be refused here. A value is returned even when ok is false, so
    // callers must test ok before they use it.
    if (!ok || v < 0)
        ok = false;
    return v;
}

QString moneyText(Money v)
{
    return QStringLiteral("R$ ") + FormatNumber(v, 2);
}

// Brings a database value to Money: null counts as zero, a Money passes unchanged, and another
// numeric type goes through double and is rounded. The totals and the report rows both rely on it,
// so a null amount adds nothing instead of breaking a sum.
Money moneyOf(const QVariant& v)
{
    if (v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromDoubleRounded(v.toDouble());
}

// The period and the cancellation condition the list and the reports share.
void periodConditions(QString& sql, const SaleDocumentFilter& f, QVariantMap& params)
{
    // BETWEEN includes both ends, so a filter with the same start and end date covers that one
    // day. This part opens the WHERE clause, so it must come before the conditions that are
    // appended with AND.
    sql += QStringLiteral(" WHERE POS.SYS_DATE BETWEEN :DATE_START AND :DATE_END");
    params.insert(QStringLiteral("DATE_START"), f.start);
    params.insert(QStringLiteral("DATE_END"), f.end);
}

// The two choices are not exact opposites. Sales not cancelled must also have a POS_CCF above
// zero, so a row with a null or zero POS_CCF appears in neither choice unless it is cancelled. A
// null POS_CANCEL counts as not cancelled.
void cancelCondition(QString& sql, const SaleDocumentFilter& f)
{
    sql += f.cancelled ? QStringLiteral(" AND POS.POS_CANCEL = 'S'")
                       : QStringLiteral(" AND (POS.POS_CANCEL = 'N' OR POS.POS_CANCEL IS NULL) AND POS.POS_CCF > 0");
}

void numberCondition(QString& sql, const SaleDocumentFilter& f, QVariantMap& params)
{
    bool ok = true;
    // An unreadable number adds no condition and would silently widen the result to the whole
    // period. OpenSaleDocuments and PeriodReport::Load therefore run CheckSaleDocumentFilter
    // before they build their statements.
    if (const std::optional<int> n = typedInteger(f.number, ok); n && ok) {
        sql += QStringLiteral(" AND POS.POS_NUMBER = :NUMBER");
        params.insert(QStringLiteral("NUMBER"), *n);
    }
}

} // namespace

// Stops at the first problem, in the order start, end, series, number, and gives the field name
// along with the message. An empty series or number passes, since typedInteger leaves ok true for
// it. The order of the two dates is not compared; a start after the end simply matches no rows.
Outcome CheckSaleDocumentFilter(const SaleDocumentFilter& filter)
{
    if (!filter.start.isValid())
        return Outcome::Refusal(QStringLiteral("DATE_START"), QStringLiteral("Informe a Data Inicial !"));
    if (!filter.end.isValid())
        return Outcome::Refusal(QStringLiteral("DATE_END"), QStringLiteral("Informe a Data Final !"));
    bool ok = true;
    typedInteger(filter.series, ok);
    if (!ok)
        return Outcome::Refusal(QStringLiteral("POS_SERIE"), QStringLiteral("Série inválida !"));
    typedInteger(filter.number, ok);
    if (!ok)
        return Outcome::Refusal(QStringLiteral("POS_NUMBER"), QStringLiteral("Nro Venda inválido !"));
    return Outcome::Success();
}

// Builds the text and fills params side by side, so a name is bound exactly when its condition is
// in the text. Other code depends on the aliases: SumSaleDocuments reads VALOR_TOTAL and
// POS_CANCEL, and TickedSales reads X and the key columns. The joins to users and people are outer
// ones, so a sale without either still appears.
QString SaleDocumentListSql(const SaleDocumentFilter& filter, QVariantMap& params)
{
    QString sql = QStringLiteral(
        "SELECT CAST(' ' AS CHAR(1)) AS X, POS.POS_ID, POS.POS_NUMBER, POS.POS_SERIE, POS.POS_COO, POS.POS_CCF, "
        "POS.SYS_DATE, PEO.PEO_NAME, POS.POS_VALUETOTGERAL AS VALOR_TOTAL, POS.POS_VLRRECEBIDO, POS.POS_VLRRTROCO, "
        "POS.POS_DATEHOUR, CAST(CASE WHEN POS.POS_CANCEL = 'S' THEN 'SIM' ELSE 'NÃO' END AS VARCHAR(3)) AS POS_CANCEL, "
        "POS.POS_DATEHRCANCEL, USU.USU_ID, USU.USU_NAME, USU.USU_LOGIN, POS.PST_ID, PST.PST_DESCRIPTION, "
        "POS.POS_KEYACCESS, POS.POS_EXPORTED, POS.POS_SESSION, "
        "CAST(CASE POS.POS_INUTILIZED WHEN 'S' THEN 'Sim' WHEN 'N' THEN 'Não' ELSE POS.POS_INUTILIZED END "
        "AS VARCHAR(3)) AS POS_INUTILIZED, POS.POS_DATEHRINUTIL, POS.POS_NUMBERINUTIL, POS.POS_SERIEINUTIL, "
        "POS.COP_ID, PST.PST_TYPEEQUIPAMENT, POS.POS_MFEMODEEMISSION "
        "FROM POINTSALE POS INNER JOIN POSXSETTIGNS PST ON PST.PST_ID = POS.PST_ID "
        "LEFT JOIN USERS USU ON USU.USU_ID = POS.UPS_ID "
        "LEFT JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID");
    periodConditions(sql, filter, params);
    // The explicit null test is needed because in SQL a null status compared with 'D' is unknown,
    // and the row would drop out.
    sql += QStringLiteral(" AND (POS.POS_STATUS IS NULL OR POS.POS_STATUS <> 'D')");
    // Each choice tests for one exact text, so a sale whose emission mode is null or anything else
    // is listed under neither.
    sql += filter.offLine ? QStringLiteral(" AND POS.POS_MFEMODEEMISSION = 'OFF LINE'")
                          : QStringLiteral(" AND POS.POS_MFEMODEEMISSION = 'NORMAL'");
    bool ok = true;
    if (const std::optional<int> s = typedInteger(filter.series, ok); s && ok) {
        sql += QStringLiteral(" AND POS.POS_SERIE = :SERIE");
        params.insert(QStringLiteral("SERIE"), *s);
    }
    cancelCondition(sql, filter);
    numberCondition(sql, filter, params);
    return sql + QStringLiteral(" ORDER BY POS.POS_NUMBER");
}

Outcome OpenSaleDocuments(ClientDataSet& list, const SaleDocumentFilter& filter)
{
    if (Outcome o = CheckSaleDocumentFilter(filter); !o.ok())
        return o;
    QVariantMap params;
    const QString sql = SaleDocumentListSql(filter, params);
    list.Close();
    // Both forms of sorting left from the previous result are removed, the index fields and the
    // "Desc" index, so the rows come up in the ORDER BY of the new statement. The index is deleted
    // only if it exists.
    list.SetIndexFieldNames(QString());
    if (list.IndexNames().contains(QStringLiteral("Desc")))
        list.DeleteIndex(QStringLiteral("Desc"));
    // An earlier statement may have bound SERIE or NUMBER, which the new text need not contain, so
    // the old parameters go before the new ones are set.
    list.ClearParams();
    list.SetCommandText(sql);
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        list.SetParam(it.key(), it.value());
    list.Open();
    list.First();
    return Outcome::Success();
}

// Divides net sales by the sales that stand. With 5 rows worth 500.00, one of them cancelled for
// 100.00, net is 400.00 over 4 sales, so 100.00. The test on sold also covers the empty list,
// where it prevents a division by zero.
Money SaleDocumentTotals::averageTicket() const
{
    const int sold = rows - cancelledRows;
    return sold > 0 ? net().div(sold) : Money();
}

SaleDocumentTotals SumSaleDocuments(ClientDataSet& list)
{
    SaleDocumentTotals t;
    if (!list.Active())
        return t;
    const DataField* total = list.FieldByName(QStringLiteral("VALOR_TOTAL"));
    const DataField* cancel = list.FieldByName(QStringLiteral("POS_CANCEL"));
    // The column positions are looked up once before the loop, so the loop does no search by name
    // for each row.
    const int field = total->index();
    const int cancelField = cancel->index();
    t.rows = list.VisibleRowCount();
    for (int r = 0; r < t.rows; ++r) {
        const Money m = moneyOf(list.ValueRefAt(r, field));
        t.sales += m;
        // Compares with the display text the list's statement produces, not with the stored 'S'.
        // Changing the CASE in SaleDocumentListSql without this line would leave the cancelled
        // totals at zero.
        if (list.ValueRefAt(r, cancelField).toString().trimmed() == QLatin1String("SIM")) {
            t.cancelled += m;
            ++t.cancelledRows;
        }
    }
    return t;
}

QString SaleCountPanelText(const SaleDocumentTotals& totals, bool cancelledFilter)
{
    // With the cancelled filter the statement returns cancelled rows only, so the plain row count
    // is the answer and an average would have no meaning. Counts are padded to two digits: 7 shows
    // as "07", while 123 stays as it is.
    if (cancelledFilter)
        return QStringLiteral("Qtde Cancelada: %1").arg(totals.rows, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Qtde Vendas: %1 - Ticket Médio: %2")
        .arg(totals.rows - totals.cancelledRows, 2, 10, QLatin1Char('0'))
        .arg(moneyText(totals.averageTicket()));
}

QString SaleAmountsPanelText(const SaleDocumentTotals& totals)
{
    return QStringLiteral("Valor Cancel: ") + moneyText(totals.cancelled) + QStringLiteral("   /    Valor Vendas: ") +
           moneyText(totals.sales) + QStringLiteral("   /   Venda Liquida: ") + moneyText(totals.net());
}

// --- reports ---

QString PeriodReportTitle(PeriodReportKind kind, QChar terminalKind, bool cancelled)
{
    const QString level = kind == PeriodReportKind::Synthetic ? QStringLiteral("SINTETICO") : QStringLiteral("ANALITICO");
    QString device;
    switch (terminalKind.unicode()) {
    case 'E':
        device = QStringLiteral("ECF");
        break;
    case 'S':
        device = QStringLiteral("SAT NFC-e");
        break;
    case 'N':
        device = QStringLiteral("NFC-e");
        break;
    default:
        // An unlisted terminal kind returns here, so its caption carries neither the report level
        // nor the cancelled mark.
        return QStringLiteral("Saída por Operação Fiscal");
    }
    QString title = QStringLiteral(" VENDAS %1 %2 ").arg(device, level);
    if (cancelled)
        title += QStringLiteral("- [ CANCELADA(S) ] ");
    return title;
}

QString PeriodReportFileName(PeriodReportKind kind)
{
    return kind == PeriodReportKind::Synthetic ? QStringLiteral("01TOTALIZADOR_SINTETICO.pdf")
                                               : QStringLiteral("01TOTALIZADOR_ANALITICO.pdf");
}

namespace {

// These names must match the column aliases in PeriodReport::Sql, because Load finds each column
// by name, and they must include the fields that declare places on the page. COP_ID is carried in
// the rows but not printed.
const QStringList kSyntheticColumns = {QStringLiteral("TIPO"), QStringLiteral("SYS_DATE"), QStringLiteral("COP_ID"),
                                       QStringLiteral("VALOR_TOTAL"), QStringLiteral("PAY_DESCRIPTION")};
const QStringList kAnalyticColumns = {QStringLiteral("TIPO"),          QStringLiteral("POS_NUMBER"),
                                      QStringLiteral("PST_TERMINAL"),  QStringLiteral("SYS_DATE"),
                                      QStringLiteral("POS_KEYACCESS"), QStringLiteral("VALOR_TOTAL"),
                                      QStringLiteral("PAY_DESCRIPTION")};

} // namespace

PeriodReport::PeriodReport(PeriodReportKind kind, QChar terminalKind, const SaleDocumentFilter& filter)
    : m_kind(kind)
    , m_terminalKind(terminalKind)
    , m_filter(filter)
    , m_rows(kind == PeriodReportKind::Synthetic ? kSyntheticColumns : kAnalyticColumns)
    , m_report(kind == PeriodReportKind::Synthetic ? QStringLiteral("ppRptSintetic") : QStringLiteral("ppRptAnalitic"))
{
    m_rows.setDisplayFormat(QStringLiteral("VALOR_TOTAL"), QStringLiteral(",0.00"));
    m_rows.setDisplayFormat(QStringLiteral("SYS_DATE"), QStringLiteral("dd/mm/yyyy"));
    // Runs last because the layout reads the kind, the terminal kind and the filter, and hands the
    // address of m_rows to the report. That address is why the rows and the report have to live in
    // the same object.
    declare();
}

QString PeriodReport::Sql(PeriodReportKind kind, const SaleDocumentFilter& filter, QVariantMap& params)
{
    // Each payment row less the sale's change on its first payment row only, so a sale
    // paid two ways gives its change back once.
    const QString value = QStringLiteral(
        "SUM(PSP.PSP_VALUEBUY - CASE WHEN PSP.PSP_ID = (SELECT MIN(P2.PSP_ID) FROM POINTSALEXPAYMENT P2 "
        "WHERE P2.POS_ID = POS.POS_ID AND P2.PST_ID = POS.PST_ID) THEN COALESCE(POS.POS_VLRRTROCO, 0) ELSE 0 END) "
        "AS VALOR_TOTAL");
    const QString type = QStringLiteral("CAST(CASE PST.PST_TYPEEQUIPAMENT WHEN 'E' THEN 'CUPOM FISCAL' WHEN 'S' THEN "
                                        "'SAT NFC-e' ELSE 'NFC-e' END AS VARCHAR(12)) AS TIPO");
    // Both forms take the type first and the amount second as arguments, so %1 and %2 mean the
    // same in either text.
    QString sql = kind == PeriodReportKind::Synthetic
                      ? QStringLiteral("SELECT %1, POS.SYS_DATE, POS.COP_ID, %2, PAY.PAY_DESCRIPTION").arg(type, value)
                      : QStringLiteral("SELECT %1, POS.POS_NUMBER, PST.PST_TERMINAL, POS.SYS_DATE, POS.POS_KEYACCESS, "
                                       "%2, PAY.PAY_DESCRIPTION")
                            .arg(type, value);
    sql += QStringLiteral(
        " FROM POINTSALE POS INNER JOIN POINTSALEXPAYMENT PSP ON PSP.POS_ID = POS.POS_ID AND PSP.PST_ID = POS.PST_ID "
        "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = PSP.PAY_ID INNER JOIN POSXSETTIGNS PST ON PST.PST_ID = POS.PST_ID");
    periodConditions(sql, filter, params);
    // Only documented sales (a key and a stored XML row), each counted once.
    sql += QStringLiteral(" AND POS.POS_KEYACCESS IS NOT NULL AND EXISTS (SELECT 1 FROM POINTSALEXML PSL "
                          "WHERE PSL.POS_ID = POS.POS_ID AND PSL.PST_ID = POS.PST_ID)");
    cancelCondition(sql, filter);
    // Period, cancellation and number narrow the report; the filter's series and emission mode
    // play no part in this statement.
    numberCondition(sql, filter, params);
    // SYS_DATE must lead the sort because the layout starts a new group when the date changes;
    // unsorted rows would split a day into several groups. The synthetic form merges the payments
    // of a day by payment description, while the analytic form keeps sales apart by number,
    // terminal and key.
    if (kind == PeriodReportKind::Synthetic)
        return sql + QStringLiteral(" GROUP BY POS.COP_ID, PST.PST_TYPEEQUIPAMENT, PAY.PAY_DESCRIPTION, POS.SYS_DATE "
                                    "ORDER BY POS.SYS_DATE");
    return sql + QStringLiteral(" GROUP BY PST.PST_TYPEEQUIPAMENT, POS.POS_NUMBER, PST.PST_TERMINAL, POS.SYS_DATE, "
                                "POS.POS_KEYACCESS, PAY.PAY_DESCRIPTION ORDER BY POS.SYS_DATE, POS.POS_NUMBER");
}

Outcome PeriodReport::Load(DbConnection& connection)
{
    // Tested ahead of the general check so that a missing date gives the report's own message,
    // which names both dates. After this, CheckSaleDocumentFilter can refuse only the series or
    // the number.
    if (!m_filter.start.isValid() || !m_filter.end.isValid())
        return Outcome::Refusal(QStringLiteral("DATE_START"), QStringLiteral("Informe a Data Inicial e Data Final !"));
    if (Outcome o = CheckSaleDocumentFilter(m_filter); !o.ok())
        return o;
    QVariantMap params;
    const DbResult r = connection.query(Sql(m_kind, m_filter, params), params);
    // Cleared after the query has returned, so a statement that throws leaves the earlier rows in
    // place. Loading twice replaces the rows and does not add to them.
    m_rows.clear();
    const QStringList& columns = m_rows.columns();
    QList<int> at;
    // Columns are matched by name, so the order in the SELECT may differ from the order in the
    // column lists.
    for (const QString& c : columns)
        at << r.columnIndex(c);
    for (int row = 0; row < r.rowCount(); ++row) {
        QVariantList values;
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant& v = r.value(row, at[c]);
            // The amount is turned into Money whatever type the driver gives for the SUM; the
            // other values pass as they come.
            values << (columns[c] == QLatin1String("VALOR_TOTAL") ? QVariant::fromValue(moneyOf(v)) : v);
        }
        m_rows.appendRow(values);
    }
    return m_rows.rowCount() > 0 ? Outcome::Success() : Outcome::NothingToDo();
}

// Builds the fixed layout once, before any rows exist. The synthetic and analytic forms share the
// header, the grouping and the totals, and differ in the columns of the group header and the
// detail band. The header text is taken from the filter at this moment.
void PeriodReport::declare()
{
    Report& r = m_report;
    r.setDocumentName(QStringLiteral("Vendas por periodo sintetico"));
    r.setPipeline(&m_rows);
    const bool synthetic = m_kind == PeriodReportKind::Synthetic;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const ReportFont bold = ReportFont().withBold();

    ReportBand& header = r.pageHeader().setHeight(20);
    header.addLabel({0, 0, 150, 7}, PeriodReportTitle(m_kind, m_terminalKind, m_filter.cancelled))
        .setFont(ReportFont().withBold().withSize(12));
    header.addSystemValue({150, 0, 47, 5}, SystemValue::PageSetDesc).setAlignment(right);
    // The month must be written MM here, since QDate does not read lower-case mm as a month.
    header.addLabel({0, 8, 150, 5},
                    QStringLiteral("Periodo: ") + m_filter.start.toString(QStringLiteral("dd/MM/yyyy")) +
                        QStringLiteral(" à ") + m_filter.end.toString(QStringLiteral("dd/MM/yyyy")));
    header.addSystemValue({150, 8, 47, 5}, SystemValue::PrintDateTime).setAlignment(right);
    header.addLine({0, 19, 197, 19});

    ReportGroup& day = r.addGroup({QStringLiteral("SYS_DATE")}, QStringLiteral("day"));
    ReportBand& dayHeader = day.header().setHeight(12);
    dayHeader.addLabel({0, 1, 30, 5}, QStringLiteral("Data da Venda")).setFont(bold);
    dayHeader.addField({31, 1, 30, 5}, QStringLiteral("SYS_DATE")).setFont(bold);
    if (synthetic) {
        dayHeader.addLabel({0, 7, 40, 5}, QStringLiteral("Tipo")).setFont(bold);
        dayHeader.addLabel({45, 7, 80, 5}, QStringLiteral("Forma de Pagamento")).setFont(bold);
        dayHeader.addLabel({150, 7, 47, 5}, QStringLiteral("Valor Total")).setFont(bold).setAlignment(right);
    } else {
        // These positions are repeated in the detail band below, and the two must be changed
        // together or the headings will no longer stand over their columns. The last column starts
        // at 97 and is 100 wide, so it ends at 197 like the header line.
        dayHeader.addLabel({0, 7, 18, 5}, QStringLiteral("Terminal")).setFont(bold);
        dayHeader.addLabel({20, 7, 45, 5}, QStringLiteral("Forma de Pagamento")).setFont(bold);
        dayHeader.addLabel({66, 7, 28, 5}, QStringLiteral("Valor Total")).setFont(bold).setAlignment(right);
        dayHeader.addLabel({97, 7, 100, 5}, QStringLiteral("Chave de Acesso")).setFont(bold);
    }

    ReportBand& row = r.detail().setHeight(5);
    if (synthetic) {
        row.addField({0, 0, 40, 5}, QStringLiteral("TIPO"));
        row.addField({45, 0, 100, 5}, QStringLiteral("PAY_DESCRIPTION"));
        row.addField({150, 0, 47, 5}, QStringLiteral("VALOR_TOTAL")).setDisplayFormat(QStringLiteral(",0.00")).setAlignment(right);
    } else {
        row.addField({0, 0, 18, 5}, QStringLiteral("PST_TERMINAL"));
        row.addField({20, 0, 45, 5}, QStringLiteral("PAY_DESCRIPTION"));
        row.addField({66, 0, 28, 5}, QStringLiteral("VALOR_TOTAL")).setDisplayFormat(QStringLiteral(",0.00")).setAlignment(right);
        row.addField({97, 0, 100, 5}, QStringLiteral("POS_KEYACCESS"));
    }

    // Puts the totals under the amount column of the form in use, at 150 or at 66. The "Total"
    // label starts 25 to the left and is 24 wide, so in the analytic form it runs from 41 to 65.
    // Moving the amount column means changing this too.
    const QRectF totalAt = synthetic ? QRectF(150, 1, 47, 5) : QRectF(66, 1, 28, 5);
    // Returns to zero with each date group, unlike runningTotal below, which is given no reset.
    // For days of 100.00 and 50.00 the day footers show 100.00 and 50.00, and a page footer after
    // both shows 150.00.
    r.addSum(QStringLiteral("dayTotal"), QStringLiteral("VALOR_TOTAL"), TotalReset::perGroup(day.name()));
    ReportBand& dayFooter = day.footer().setHeight(8);
    dayFooter.addLabel({totalAt.left() - 25, 1, 24, 5}, QStringLiteral("Total")).setFont(bold).setAlignment(right);
    dayFooter.addTotal(totalAt, QStringLiteral("dayTotal")).setDisplayFormat(QStringLiteral(",0.00")).setFont(bold)
        .setAlignment(right);

    r.addSum(QStringLiteral("runningTotal"), QStringLiteral("VALOR_TOTAL"));
    ReportBand& footer = r.pageFooter().setHeight(8);
    footer.addLine({0, 0.5, 197, 0.5});
    footer.addLabel({totalAt.left() - 25, 1.5, 24, 5}, QStringLiteral("Total")).setFont(bold).setAlignment(right);
    footer.addTotal({totalAt.left(), 1.5, totalAt.width(), 5}, QStringLiteral("runningTotal"))
        .setDisplayFormat(QStringLiteral(",0.00"))
        .setFont(bold)
        .setAlignment(right);
}

// --- voided numbers ---

Outcome LoadVoidedNumbers(ClientDataSet& list, const SaleDocumentFilter& filter)
{
    // Returns before the list is closed, and so does the series check, so what was on screen stays
    // there. The filter's number and its cancelled and off-line choices are not used by this list.
    if (!filter.start.isValid() || !filter.end.isValid())
        return Outcome::NothingToDo();
    bool ok = true;
    const std::optional<int> series = typedInteger(filter.series, ok);
    if (!ok)
        return Outcome::Refusal(QStringLiteral("POS_SERIE"), QStringLiteral("Série inválida !"));
    // The terminal is the one of the sale row the number hangs on: the placeholder
    // added here carries the number, a sale re-emitted after a late note the voided one.
    QString sql = QStringLiteral(
        "SELECT PSI.PSI_ID, PSI.POS_ID, PSI.POS_NUMBER, PSI.SYS_DATE, PSI.POS_SERIE, CAST(' ' AS CHAR(1)) AS X, "
        "PSI.POS_MESSAGE, COALESCE((SELECT FIRST 1 POS.PST_ID FROM POINTSALE POS WHERE POS.POS_ID = PSI.POS_ID AND "
        "((POS.POS_NUMBER = PSI.POS_NUMBER AND POS.POS_SERIE = PSI.POS_SERIE) OR (POS.POS_NUMBERINUTIL = PSI.POS_NUMBER "
        "AND POS.POS_SERIEINUTIL = PSI.POS_SERIE)) ORDER BY POS.PST_ID), (SELECT FIRST 1 POS.PST_ID FROM POINTSALE POS "
        "WHERE POS.POS_ID = PSI.POS_ID ORDER BY POS.PST_ID)) AS PST_ID "
        "FROM POINTSALEINUTILI PSI WHERE PSI.SYS_DATE BETWEEN :DATE_START AND :DATE_END");
    list.Close();
    list.SetIndexFieldNames(QString());
    if (list.IndexNames().contains(QStringLiteral("Desc")))
        list.DeleteIndex(QStringLiteral("Desc"));
    list.ClearParams();
    list.SetParam(QStringLiteral("DATE_START"), filter.start);
    list.SetParam(QStringLiteral("DATE_END"), filter.end);
    // Tests that a series was typed, not that it is above zero, so series 0 filters like any
    // other.
    if (series) {
        sql += QStringLiteral(" AND PSI.POS_SERIE = :SERIE");
        list.SetParam(QStringLiteral("SERIE"), *series);
    }
    list.SetCommandText(sql + QStringLiteral(" ORDER BY PSI.POS_NUMBER"));
    list.Open();
    list.First();
    return Outcome::Success();
}

Outcome AddNumberToVoid(TDmBasicEcf& ecf, const QString& number, const QString& series, int operatorId)
{
    if (number.trimmed().isEmpty() || series.trimmed().isEmpty())
        return Outcome::Refusal(QString(), QStringLiteral("O Campo Numero e Série deve ser preenchido!"));
    bool numberOk = true;
    bool seriesOk = true;
    // Dereferencing is sound because both texts were found not blank above, and typedInteger
    // returns nothing only for blank text. Unreadable text still yields a value, with its flag
    // false, and is refused just below.
    const int n = *typedInteger(number, numberOk);
    const int s = *typedInteger(series, seriesOk);
    // Zero is refused for the number but accepted for the series.
    if (!numberOk || n <= 0)
        return Outcome::Refusal(QString(), QStringLiteral("Número inválido !"));
    if (!seriesOk)
        return Outcome::Refusal(QString(), QStringLiteral("Série inválida !"));
    DbConnection& db = ecf.Connection();
    try {
        // A number an NFC-e of this company and series already carries was used: it
        // cannot be voided.
        const DbResult used = db.query(
            QStringLiteral("SELECT FIRST 1 POS.POS_KEYACCESS FROM POINTSALE POS WHERE POS.POS_NUMBER = :N AND "
                           "POS.POS_SERIE = :S AND POS.COP_ID = :C AND POS.POS_TYPEEQPT = 'N' AND "
                           "POS.POS_KEYACCESS IS NOT NULL AND POS.POS_KEYACCESS <> ''"),
            {{QStringLiteral("N"), n}, {QStringLiteral("S"), s}, {QStringLiteral("C"), ecf.CompanyId()}});
        if (!used.isEmpty())
            return Outcome::Refusal(QString(),
                                    QStringLiteral("A NFC-e %1 da série %2 já foi emitida (chave %3) e não pode ser "
                                                   "inutilizada!")
                                        .arg(n)
                                        .arg(s)
                                        .arg(used.value(0, 0).toString().trimmed()));
        bool drawn = false;
        // Both ids are drawn before the transaction begins, so a failed draw returns with no row
        // inserted. The second is not requested if the first failed. An id drawn but not used just
        // leaves a gap.
        const int posId = NextSequence(db, QStringLiteral("POS_ID"), &drawn);
        bool rowDrawn = false;
        const int psiId = drawn ? NextSequence(db, QStringLiteral("PSI_ID"), &rowDrawn) : 0;
        if (!drawn || !rowDrawn)
            return Outcome::Failure(QStringLiteral("Erro ao adicionar número para inutilizar!"),
                                    QStringLiteral("Não foi possível obter a sequência."));
        // The sale and its row to void share POS_ID and are committed together, since either one
        // alone would be of no use to LoadVoidedNumbers and VoidNumber. An exception leaves the
        // block before the commit and becomes a Failure.
        DbTransaction tx = db.begin();
        db.prepareOnce(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, PEO_ID, UPS_ID, SYS_DATE, POS_NUMBER, "
                                      "POS_SERIE) VALUES (:P, :T, :PEO, :U, CURRENT_DATE, :N, :S)"))
            .execute(tx, QVariantMap{{QStringLiteral("P"), posId},
                                     {QStringLiteral("T"), ecf.TerminalId()},
                                     {QStringLiteral("PEO"), ecf.Setting("PEO_ID").toInt()},
                                     {QStringLiteral("U"), operatorId},
                                     {QStringLiteral("N"), n},
                                     {QStringLiteral("S"), s}});
        db.prepareOnce(QStringLiteral("INSERT INTO POINTSALEINUTILI (PSI_ID, POS_ID, POS_NUMBER, SYS_DATE, POS_SERIE) "
                                      "VALUES (:ID, :P, :N, CURRENT_DATE, :S)"))
            .execute(tx, QVariantMap{{QStringLiteral("ID"), psiId},
                                     {QStringLiteral("P"), posId},
                                     {QStringLiteral("N"), n},
                                     {QStringLiteral("S"), s}});
        tx.commit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao adicionar NFC-e para inutilizar [ %1 ] ").arg(n) + QString::fromUtf8(e.what()));
        return Outcome::Failure(QStringLiteral("Erro ao adicionar número para inutilizar!"), QString::fromUtf8(e.what()));
    }
    return Outcome::Success();
}

// Works in three stages: configure the service for the terminal, send the request, record the
// answer. A failure in the first two returns before any update, so the stored row keeps its
// earlier state. A refusal by the authority is an answer, and is recorded like a success.
Outcome VoidNumber(TDmBasicEcf& terminal, const NumberToVoid& row, const QDate& today)
{
    const QString numberText = QString::number(row.number);
    const OutcomeWith<ConsumerNfeSetup> setup =
        ConfigureConsumerNfe(terminal, QString::number(terminal.CompanyId()), QString(), QString(), today);
    if (!setup.ok()) {
        WriteLog(QStringLiteral(" Erro ao Inutilizar NFC-e [") + numberText + QStringLiteral(" ] ") + setup.text());
        return setup;
    }
    NfeVoiding v;
    v.tpAmb = QString::number(setup.value.environment());
    v.cUF = AuthorityTable::builtIn().cUF(terminal.Setting("CIT_UF"));
    // The request takes a two-digit year from today, not from the row's own date: 2031 gives 31.
    v.ano = today.year() % 100;
    v.CNPJ = OnlyDigits(terminal.Setting("COP_DOC"));
    v.mod = 65;
    v.serie = row.series;
    // The request covers a range, so the same number at both ends voids exactly one.
    v.nNFIni = row.number;
    v.nNFFin = row.number;
    v.xJust = kVoidReason;
    int cStat = 0;
    QString reason;
    try {
        NfeWebServices ws(setup.value.service);
        const VoidingResult r = ws.voidNumbers(v);
        cStat = r.status.cStat;
        reason = r.status.text();
    } catch (const FiscalServiceError& e) {
        WriteLog(QStringLiteral(" Erro ao Inutilizar NFC-e [") + numberText + QStringLiteral(" ] ") + e.message());
        return Outcome::Failure(QStringLiteral("NFC-e não Inutilizada [ ") + numberText + QStringLiteral(" ]"),
                                e.message());
    }
    // Decides the stored flag and the message. It is broader than the success code 102 tested
    // below, since a number the authority already holds as voided is settled as well.
    const bool voided = NumberVoidingSettled(cStat);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
    DbConnection& db = terminal.Connection();
    try {
        DbTransaction tx = db.begin();
        db.prepareOnce(QStringLiteral("UPDATE POINTSALEINUTILI SET POS_MESSAGE = :M WHERE PSI_ID = :ID"))
            .execute(tx, QVariantMap{{QStringLiteral("M"),
                                      (voided ? reason : QStringLiteral("Não inutilizada: ") + reason).left(kMessageLimit)},
                                     {QStringLiteral("ID"), row.psiId}});
        // Number, series and time are written for a refused request too; POS_INUTILIZED tells the
        // two apart. LoadVoidedNumbers later uses the number and series to find the terminal. Both
        // POS_ID and PST_ID are needed to hit the right sale. POS_EXPORTED goes back to 'N'
        // because the row has changed.
        db.prepareOnce(QStringLiteral("UPDATE POINTSALE SET POS_INUTILIZED = :I, POS_DATEHRINUTIL = :D, "
                                      "POS_NUMBERINUTIL = :N, POS_SERIEINUTIL = :S, POS_EXPORTED = 'N' "
                                      "WHERE POS_ID = :P AND PST_ID = :T"))
            .execute(tx, QVariantMap{{QStringLiteral("I"), voided ? QStringLiteral("S") : QStringLiteral("N")},
                                     {QStringLiteral("D"), stamp},
                                     {QStringLiteral("N"), row.number},
                                     {QStringLiteral("S"), row.series},
                                     {QStringLiteral("P"), row.posId},
                                     {QStringLiteral("T"), row.terminalId}});
        tx.commit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral(" Erro ao gravar Inutilização NFC-e [") + numberText + QStringLiteral(" ] ") +
                 QString::fromUtf8(e.what()));
        // By now the authority has answered, so this Failure concerns the local record only and
        // says nothing about whether the number was voided.
        return Outcome::Failure(QStringLiteral("Erro ao gravar Inutilização NFC-e [ ") + numberText + QStringLiteral(" ]"),
                                QString::fromUtf8(e.what()));
    }
    // The series is filled in before the reason is joined on, so a percent sign in the authority's
    // text is not taken for a placeholder.
    WriteLog((voided ? QStringLiteral(" NFC-e Inutilizada [") : QStringLiteral(" NFC-e não Inutilizada [")) + numberText +
             QStringLiteral(" ] série %1: ").arg(row.series) + reason);
    if (cStat == 102)
        return Outcome::Success(QStringLiteral("NFC-e Inutilizada com sucesso!"));
    if (voided)
        return Outcome::Success(QStringLiteral("NFC-e já Inutilizada ou cancelada!"));
    return Outcome::Refusal(QString(), QStringLiteral("NFC-e não inutilizada: ") + reason);
}

// --- the accountant's files ---

QList<MailedSale> TickedSales(ClientDataSet& list)
{
    QList<MailedSale> out;
    if (!list.Active())
        return out;
    const auto at = [&list](const char* name) { return list.FieldByName(QString::fromLatin1(name))->index(); };
    const int x = at("X");
    const int posId = at("POS_ID");
    const int terminal = at("PST_ID");
    const int number = at("POS_NUMBER");
    const int key = at("POS_KEYACCESS");
    const int session = at("POS_SESSION");
    for (int r = 0; r < list.VisibleRowCount(); ++r) {
        // The statement fills X with a blank, so a row counts as ticked only after an "X" has been
        // put there.
        if (list.ValueRefAt(r, x).toString().trimmed() != QLatin1String("X"))
            continue;
        out << MailedSale{list.ValueRefAt(r, posId).toInt(), list.ValueRefAt(r, terminal).toInt(),
                          list.ValueRefAt(r, number).toInt(), list.ValueRefAt(r, key).toString().trimmed(),
                          list.ValueRefAt(r, session).toString().trimmed()};
    }
    return out;
}

Outcome PrepareMailFolder(const QString& folder)
{
    // Failing to empty the folder is logged and does not stop the work; failing to create it does.
    // mkpath also succeeds when the folder already exists.
    if (QDir(folder).exists() && !ClearFolderFiles(folder))
        WriteLog(QStringLiteral("Erro ao apagar arquivos de e-mail SAT CF-e"));
    if (!QDir().mkpath(folder))
        return Outcome::Failure(QStringLiteral("Não foi possível criar a pasta de e-mail!"), QDir::toNativeSeparators(folder));
    return Outcome::Success();
}

// Day and month take two digits each, so day 7 of month 3 begins with "0703". Any kind other than
// 'N' gets the SAT prefix, 'E' included.
QString AccountantZipName(QChar terminalKind, const QDate& day)
{
    return (terminalKind == QLatin1Char('N') ? QStringLiteral("NFCE_") : QStringLiteral("SAT_")) +
           day.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".zip");
}

Outcome ZipMailFolder(const QString& folder, const QString& zipName)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        if (name != zipName)
            files << dir.filePath(name);
    QString error;
    if (!ZipFiles(dir.filePath(zipName), files, &error))
        return Outcome::Failure(QStringLiteral("Erro ao compactar os arquivos do e-mail!"), error);
    return Outcome::Success();
}

// Files with other extensions stay, and a file that cannot be removed is passed over without a
// message.
void CleanMailFolder(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.xml"), QStringLiteral("*.pdf"), QStringLiteral("*.zip")},
                                             QDir::Files))
        QFile::remove(dir.filePath(name));
}

// --- terminals ---

TerminalModules::TerminalModules(TDmBasicEcf& own) : m_own(own) {}

// Defined here, where TDmBasicEcf is a complete type. The header only declares that class, and
// unique_ptr needs the full type to delete the modules.
TerminalModules::~TerminalModules() = default;

OutcomeWith<TDmBasicEcf*> TerminalModules::of(int terminalId)
{
    // Id 0 stands for a row without a terminal and is answered with the own module, as is the own
    // id.
    if (terminalId == 0 || terminalId == m_own.TerminalId())
        return {Outcome::Success(), &m_own};
    if (auto it = m_others.find(terminalId); it != m_others.end())
        return {Outcome::Success(), it->second.get()};
    // Prepared once for the two ways of failing below: no usable key, or a key that does not load
    // the wanted terminal. A failure is not remembered, so the next call looks again.
    const Outcome missing = Outcome::Missing(QStringLiteral("Terminal %1 não cadastrado !").arg(terminalId));
    const DbResult key = m_own.Connection().query(
        QStringLiteral("SELECT PST_KEYHARDDISK FROM POSXSETTIGNS WHERE PST_ID = :T"), {{QStringLiteral("T"), terminalId}});
    if (key.isEmpty() || key.value(0, 0).toString().trimmed().isEmpty())
        return missing;
    auto module = std::make_unique<TDmBasicEcf>(m_own.Connection(), m_own.variant());
    // The module is loaded by key, not by id, so the id is compared afterwards. Otherwise a key
    // shared by two settings rows could hand back another terminal's settings.
    if (!module->LoadTerminal(key.value(0, 0).toString()).ok() || module->TerminalId() != terminalId)
        return missing;
    // Taken before the move, which leaves module empty. The pointer stays good while the map
    // grows, because the map holds the owner and not the object itself, and it ends with this
    // TerminalModules; callers must not delete it.
    TDmBasicEcf* found = module.get();
    m_others.emplace(terminalId, std::move(module));
    return {Outcome::Success(), found};
}
