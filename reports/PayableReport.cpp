/*
 * Builds the query, title and layout for printing accounts payable. The ticked kinds decide
 * whether the amount column is the balance due or the amount paid, which conditions the statement
 * gets and which title is shown. Statement works this out from the filters it is given, while
 * BeforeOpen keeps the same answer in m_paid for Title, so the two must apply one rule.
 * DeclareLayout finds its data by the quoted column aliases of the query and relies on the
 * statement's row order for its cost centre groups.
 */
#include "reports/PayableReport.h"

#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/report/Report.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

namespace {

// Every payable is listed whatever its company, city, user, bank or purchase
// invoice: those rows only add their texts. A cost centre that is missing or not
// active leaves the payable under the heading of its own, sorted last.
const char* const kSelect =
    "SELECT ACP.ACP_ID AS \"TITULO\", ACP.SYS_DATE AS \"DATA LANCTO\", ACP.ACP_DATEPAYMENT AS \"DATA PGTO\", "
    "%1 AS \"VLR TITULO\", SUP.SUP_NAME AS \"FORNECEDOR\", DVB.DVB_NUMBER AS \"NF-E\", ACP.ODB_ID AS \"PED COMPRA\", "
    "PAY.PAY_DESCRIPTION AS \"DESC. PAGTO\", ACP.ACP_NUMBERPARC AS \"PARCELA\", USU.USU_LOGIN AS \"USUARIO\", "
    "ACP.ACP_STATUS AS \"STATUS\", ACP.ACP_DATEVENCTO AS \"DATA VENCTO\", "
    "COALESCE(OCC.OCC_DESCRIPTION, '%2') AS \"CENTRO CUSTO\", "
    "AGB.AGB_DESCRIPTION || '-' || BAN.BAN_ACCOUNT AS \"AGENCIA\" "
    "FROM ACCOUNTPAYABLE ACP "
    "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = ACP.SUP_ID "
    "LEFT JOIN USERS USU ON USU.USU_ID = ACP.USU_ID "
    "LEFT JOIN OPERATIONCOSTCENTER OCC ON OCC.OCC_ID = ACP.OCC_ID AND COALESCE(OCC.OCC_STATUS, 'A') <> 'I' "
    "LEFT JOIN DRIVEBUY DVB ON DVB.DVB_ID = ACP.DVB_ID "
    "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ACP.PAY_ID "
    "LEFT JOIN BANK BAN ON BAN.BAN_ID = ACP.BAN_ID AND COALESCE(BAN.BAN_STATUS, 'A') <> 'I' "
    "LEFT JOIN AGENCYABANK AGB ON AGB.AGB_ID = BAN.AGB_ID";

// What is still due, with additions and discounts, or what was paid.
const char* const kBalance =
    "COALESCE(ACP.ACP_VALUE, 0) - COALESCE(ACP.ACP_VALUEDOWNLOADED, 0) + COALESCE(ACP.ACP_VALUEACRESC, 0) "
    "- COALESCE(ACP.ACP_VALUEDISCOUNT, 0)";
const char* const kPaidValue = "COALESCE(ACP.ACP_VALUEDOWNLOADED, 0)";

// Both names must match the quoted aliases in kSelect, as the sums and the grouping look their
// columns up by them.
const QString kValue = QStringLiteral("VLR TITULO");
const QString kCostCenter = QStringLiteral("CENTRO CUSTO");

// Shared by the value column and totalLine, so the totals stay under their amounts: the column
// runs from 134 to 156, and the next one starts at 158.
constexpr double kValueX = 134;
constexpr double kValueWidth = 22;

// "Total" with an amount under the value column, on a rule.
void totalLine(ReportBand& band, const QString& total)
{
    band.setHeight(6.5);
    band.addLine({kValueX, 0.5, kValueX + kValueWidth, 0.5});
    // The caption spans 104 to 132 and is right-aligned, which leaves 2 mm before the amount.
    AddCaption(band, {kValueX - 30, 1, 28, 4.5}, QStringLiteral("Total")).setAlignment(Qt::AlignRight | Qt::AlignTop);
    AddAmountTotal(band, {kValueX, 1, kValueWidth, 4.5}, total);
}

} // namespace

// Reads the ticks as they are: unknown entries are ignored, and the exclusion between paid and
// open kinds is not applied here but in after().
PayableKinds PayableKinds::Of(const QStringList& ticked)
{
    PayableKinds k;
    k.toFall = ticked.contains(kPayableToFall);
    k.overdue = ticked.contains(kPayableOverdue);
    k.paid = ticked.contains(kPayablePaid);
    return k;
}

// The entries come out in the fixed order of the check list, whatever order they were ticked in.
QStringList PayableKinds::ticked() const
{
    QStringList out;
    if (toFall)
        out << kPayableToFall;
    if (overdue)
        out << kPayableOverdue;
    if (paid)
        out << kPayablePaid;
    return out;
}

PayableKinds PayableKinds::after(const QString& entry, bool checked) const
{
    PayableKinds k = *this;
    if (entry == kPayableToFall)
        k.toFall = checked;
    else if (entry == kPayableOverdue)
        k.overdue = checked;
    else if (entry == kPayablePaid)
        k.paid = checked;
    // The entry just ticked wins. From "À Vencer" and "Vencido(s)", ticking "Pago(s)" leaves only
    // "Pago(s)"; ticking "Vencido(s)" next leaves only that. Clearing an entry never ticks
    // another, so the result can be empty, which Check refuses.
    if (checked && entry == kPayablePaid)
        k.toFall = k.overdue = false;
    else if (k.toFall || k.overdue)
        k.paid = false;
    return k;
}

PayableReport::PayableReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

QString PayableReport::Title() const
{
    return m_paid ? QStringLiteral("Contas à Pagar [ Pagos ]") : QStringLiteral("Contas à Pagar [ Vencer / Vencidos ]");
}

Outcome PayableReport::Check(const ReportFilterValues& filters) const
{
    // The base checks come first, so their refusal is the one reported even when no kind is ticked
    // either.
    const Outcome base = FixedReport::Check(filters);
    if (!base.ok())
        return base;
    if (!PayableKinds::Of(filters.ticked).any())
        return Outcome::Refusal(kPayableKindsField, QStringLiteral("Marque uma das Opções [À Vencer / Vencido(s) / Pago(s) ]"));
    return Outcome::Success();
}

std::optional<ReportStatement> PayableReport::Statement(const ReportFilterValues& f) const
{
    PayableKinds kinds = PayableKinds::Of(f.ticked);
    // An open kind overrides "Pago(s)" if both arrive ticked, and no tick at all counts as paid.
    // BeforeOpen repeats this rule; change both together or the title will not match the rows.
    kinds.paid = !(kinds.toFall || kinds.overdue);
    const bool open = !kinds.paid;
    // The server's date arrives as text, and anything not in dd/MM/yyyy form gives an invalid
    // date, which stops the print below.
    const QDate today = QDate::fromString(DateTimeServer(connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    if (!today.isValid())
        throw TivraError(QStringLiteral("Não foi possível ler a data do servidor."));

    // The cost centre heading is pasted between single quotes in the SQL, so kNoCostCenter must
    // not contain an apostrophe.
    ReportStatementBuilder s(QString::fromLatin1(kSelect).arg(QLatin1String(open ? kBalance : kPaidValue), kNoCostCenter));
    s.where(QStringLiteral("ACP.ACP_STATUS = 'O'"));
    const QVariantMap period{{QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}};
    switch (f.option) {
    case DueDate:
        s.where(QStringLiteral("ACP.ACP_DATEVENCTO <= :TODAY AND ACP.ACP_DATEVENCTO BETWEEN :DATE_START AND :DATE_END"), period);
        s.bind({{QStringLiteral("TODAY"), today}});
        break;
    case PaymentDate:
        s.where(QStringLiteral("ACP.ACP_DATEPAYMENT BETWEEN :DATE_START AND :DATE_END"), period);
        break;
    // EmissionDate, and any option value without a case of its own, filters by issue date.
    default:
        s.where(QStringLiteral("ACP.ACP_DATEEMITION BETWEEN :DATE_START AND :DATE_END"), period);
    }
    // The cost centre is filtered on the joined row, which exists only for centres that are not
    // inactive, so the code of an inactive centre finds no titles.
    s.code(QStringLiteral("ACP.SUP_ID"), QStringLiteral("SUP_ID"), f.code(ReportLookups::Supplier().name))
        .code(QStringLiteral("OCC.OCC_ID"), QStringLiteral("OCC_ID"), f.code(ReportLookups::CostCenter().name));
    if (kinds.paid) {
        s.where(QStringLiteral("ACP.ACP_DATEPAYMENT IS NOT NULL"));
    } else {
        // A missing payment date marks a title as open. With both open kinds ticked no further
        // condition is needed; with one, the due date is compared with today, and a title due
        // today belongs to both kinds.
        s.where(QStringLiteral("ACP.ACP_DATEPAYMENT IS NULL"));
        if (kinds.toFall && !kinds.overdue)
            s.where(QStringLiteral("ACP.ACP_DATEVENCTO >= :TODAY"), {{QStringLiteral("TODAY"), today}});
        else if (kinds.overdue && !kinds.toFall)
            s.where(QStringLiteral("ACP.ACP_DATEVENCTO <= :TODAY"), {{QStringLiteral("TODAY"), today}});
    }
    // Each cost centre's titles together, by due date; those without one last.
    return s.finish(QStringLiteral("CASE WHEN OCC.OCC_ID IS NULL THEN 1 ELSE 0 END, OCC.OCC_DESCRIPTION, "
                                   "ACP.ACP_DATEVENCTO, ACP.ACP_ID"));
}

void PayableReport::BeforeOpen(const ReportFilterValues& f)
{
    const PayableKinds kinds = PayableKinds::Of(f.ticked);
    m_paid = !(kinds.toFall || kinds.overdue);
}

void PayableReport::DeclareLayout(Report& report, const ReportFilterValues&)
{
    // Grouping goes by the heading text, not the centre's id, so centres with the same description
    // share one group; the statement sorts by description to keep their rows adjacent.
    ReportGroup& centre = report.addGroup({kCostCenter}).setKeepTogether(true);
    ReportBand& header = centre.header().setHeight(12);
    AddCaption(header, {0, 1, 30, 4.5}, QStringLiteral("Centro de Custo"));
    header.addField({31, 1, 150, 4.5}, kCostCenter).setFont(ReportBoldFont());
    // Landscape: 284 mm between the margins.
    AddColumns(header, 7, report.detail().setHeight(4.5),
               {{"Titulo", "TITULO", 0, 14},
                {"Fornecedor", "FORNECEDOR", 15, 58},
                {"Data Lancto", "DATA LANCTO", 74, 19},
                {"Data Vencto", "DATA VENCTO", 94, 19},
                {"Data Pagto", "DATA PGTO", 114, 19},
                {"Valor Titulo", "VLR TITULO", kValueX, kValueWidth, true},
                {"Forma de Pagto", "DESC. PAGTO", 158, 30},
                {"Parcela", "PARCELA", 189, 13},
                {"Ped. Compra", "PED COMPRA", 203, 21},
                {"NF-e", "NF-E", 226, 17},
                {"Banco ", "AGENCIA", 244, 40}});
    // Three sums run over the same column and differ only in when they restart. Each is printed in
    // the band that closes its scope, and totalLine finds it by name, so the names here and below
    // must agree.
    report.addSum(QStringLiteral("centreTotal"), kValue, TotalReset::perGroup(centre.name()));
    report.addSum(QStringLiteral("pageTotal"), kValue, TotalReset::page());
    report.addSum(QStringLiteral("allTotal"), kValue);
    totalLine(centre.footer(), QStringLiteral("centreTotal"));
    totalLine(report.pageFooter(), QStringLiteral("pageTotal"));
    totalLine(report.summary(), QStringLiteral("allTotal"));
}
