/*
 * Builds one query that returns a row per invoice item and a layout that groups those rows by
 * invoice. The two halves meet only through the column aliases: DeclareLayout finds its fields,
 * group keys and sums by the names selectText gives, so an alias changed there has to change here
 * as well. Invoice data repeats on all its item rows, which is why the invoice total needs
 * INVOICE_FIRST to be counted once. The product filter acts twice, as a condition in Statement and
 * as the choice of totals in DeclareLayout.
 */
#include "reports/SaleNfeReport.h"

#include "platform/report/Report.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

#include <QStringList>

namespace {

// Shared by the query's CASE and by InvoiceStatusText, so a pair added here reaches both. The
// texts go into the SQL as quoted literals without escaping: none may contain an apostrophe.
const char* const kStatusTexts[][2] = {
    {"O", "Aberto"},  {"P", "Processado"},       {"C", "Cancelado"},
    {"Z", "Baixado"}, {"D", "Aguardando Canc."}, {"N", "Denegada"},
};

// One WHEN per pair, such as WHEN 'P' THEN 'Processado'. There is no ELSE, so a letter outside the
// table comes back as NULL.
QString statusCase()
{
    // Literals of several lengths make a CHAR of the longest: trimmed back.
    QString sql = QStringLiteral("TRIM(CASE DVS.DVS_STATUS");
    for (const auto& s : kStatusTexts)
        sql += QStringLiteral(" WHEN '%1' THEN '%2'").arg(QLatin1String(s[0]), QString::fromUtf8(s[1]));
    return sql + QStringLiteral(" END)");
}

// The columns carry their captions as names. The items' float columns are taken to
// four decimals (quantity, unit price) and to the cent (totals), so the discount of an
// item sold at its list price is exactly zero. INVOICE_FIRST marks the first listed
// item of each invoice, on which the invoice's own total is counted.
QString selectText()
{
    // The discount rounds quantity x price to the cent before subtracting: 0.3330 x 9.9900 =
    // 3.32667 becomes 3.33, and an item total of 3.33 leaves 0.00. ROW_NUMBER is worked out after
    // the WHERE, so INVOICE_FIRST marks the first item that passed the filters, even when the
    // invoice's real first item was filtered out. The inner joins drop an invoice without items or
    // without a matching payment or salesman.
    return QStringLiteral(
               "SELECT DVS.DVS_ID AS \"Codigo Nfe\", PEO.PEO_NAME AS \"Cliente\", DVS.DVS_NUMBER AS \"NF-E\", "
               "DVS.DVS_KEYACCESS AS \"Chave Acesso\", DVS.DVS_VALUETOTGERAL AS \"Valor Total\", %1 AS \"Situação\", "
               "PEO.PEO_DOC AS \"CNPJ/CPF\", DVS.DVS_DATE AS \"Data Venda\", IDS.PRD_ID AS \"Codigo\", "
               "PRD.PRD_CODFISCAL AS \"Codigo Fiscal\", PRD.PRD_DESCRIPTION AS \"Produto\", IDS.IDS_EMBSALE AS \"Und\", "
               "CAST(IDS.IDS_QUANTIDY AS NUMERIC(15, 4)) AS \"Qtde\", "
               "CAST(CAST(IDS.IDS_QUANTIDY AS NUMERIC(15, 4)) * CAST(IDS.IDS_VALUEUNIT AS NUMERIC(15, 4)) AS NUMERIC(15, 2)) "
               "- CAST(IDS.IDS_VALUETOT AS NUMERIC(15, 2)) AS \"Valor Descto\", "
               "CAST(IDS.IDS_VALUEUNIT AS NUMERIC(15, 4)) AS \"Valor Unit\", "
               "CAST(IDS.IDS_VALUETOT AS NUMERIC(15, 2)) AS \"Valor Total Item\", "
               "PAY.PAY_DESCRIPTION AS \"Forma Pagto\", SLM.SLM_NAME AS \"Vendedor\", DVS.COP_ID AS \"Empresa\", "
               "CASE WHEN ROW_NUMBER() OVER (PARTITION BY DVS.DVS_ID ORDER BY IDS.IDS_ID) = 1 THEN 1 ELSE 0 END AS INVOICE_FIRST "
               "FROM DRIVESALE DVS "
               "INNER JOIN ITEMDRIVESALE IDS ON IDS.DVS_ID = DVS.DVS_ID "
               "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IDS.PRD_ID "
               "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID AND PEO.PEO_ID <> 999999 "
               "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVS.PAY_ID "
               "INNER JOIN SALESMAN SLM ON SLM.SLM_ID = DVS.SLM_ID")
        .arg(statusCase());
}

// Aliases of selectText, to be spelled exactly as in the query.
const QString kNumber = QStringLiteral("NF-E");
const QString kItemTotal = QStringLiteral("Valor Total Item");
const QString kInvoiceTotal = QStringLiteral("Valor Total");
const QString kDiscount = QStringLiteral("Valor Descto");

// The invoice's own total on its first listed item, nothing on the others.
QVariant invoiceTotalOnce(const ReportContext& c)
{
    // An invoice of 100.00 with three items yields 100.00, 0 and 0, so its sum ends at 100.00 and
    // not 300.00.
    return c.value(QStringLiteral("INVOICE_FIRST")).toInt() == 1 ? c.value(kInvoiceTotal) : QVariant::fromValue(Money());
}

} // namespace

QString InvoiceStatusText(const QString& status)
{
    // The match is exact: a lower-case letter or one padded with blanks finds no text.
    for (const auto& s : kStatusTexts)
        if (status == QLatin1String(s[0]))
            return QString::fromUtf8(s[1]);
    return QString();
}

SaleNfeReport::SaleNfeReport(DbConnection& connection, QObject* parent)
    : FixedReport(connection, parent)
{
}

QString SaleNfeReport::Title() const
{
    return QStringLiteral("Saída - Cliente / Nota Fiscal");
}

// The product condition works on item rows, so an invoice with several products keeps only the
// matching ones. The final sort counts positions in selectText's list: 3 is "NF-E", 7 is
// "CNPJ/CPF" and 1 is "Codigo Nfe". A column inserted before these shifts the sort without any
// error.
std::optional<ReportStatement> SaleNfeReport::Statement(const ReportFilterValues& f) const
{
    ReportStatementBuilder s(selectText());
    s.code(QStringLiteral("DVS.COP_ID"), QStringLiteral("COP_ID"), f.company)
        .where(QStringLiteral("DVS.DVS_STATUS IN ('P', 'Z')"))
        .where(QStringLiteral("DVS.DVS_DATE BETWEEN :DATE_START AND :DATE_END"),
               {{QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}})
        .code(QStringLiteral("DVS.PEO_ID"), QStringLiteral("PEO_ID"), f.code(ReportLookups::Customer().name))
        .code(QStringLiteral("DVS.TPT_ID"), QStringLiteral("TPT_ID"), f.code(ReportLookups::InvoiceTypeOperation().name))
        .code(QStringLiteral("DVS.SLM_ID"), QStringLiteral("SLM_ID"), f.code(ReportLookups::Salesman().name))
        .code(QStringLiteral("PRD.PRD_ID"), QStringLiteral("PRD_ID"), f.code(ReportLookups::Product().name));
    // By number and document; the invoice's key keeps two invoices of one number apart.
    return s.finish(QStringLiteral("3, 7, 1"));
}

void SaleNfeReport::DeclareLayout(Report& report, const ReportFilterValues& f)
{
    // Both keys are needed: two customers' invoices may share a number and follow each other in
    // the sort. Both are also sort columns, so an invoice's rows arrive together.
    ReportGroup& invoice = report.addGroup({kNumber, QStringLiteral("Codigo Nfe")}).setKeepTogether(true);
    ReportBand& header = invoice.header().setHeight(17);
    AddCaption(header, {0, 1, 14, 4.5}, QStringLiteral("Cliente"));
    header.addField({15, 1, 110, 4.5}, QStringLiteral("Cliente"));
    AddCaption(header, {128, 1, 25, 4.5}, QStringLiteral("Data da Venda"));
    header.addField({154, 1, 43, 4.5}, QStringLiteral("Data Venda"));
    AddCaption(header, {0, 6, 18, 4.5}, QStringLiteral("Nro Nota"));
    header.addField({19, 6, 30, 4.5}, kNumber);
    AddCaption(header, {52, 6, 12, 4.5}, QStringLiteral("Chave"));
    header.addField({65, 6, 132, 4.5}, QStringLiteral("Chave Acesso"));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    AddCaption(header, {0, 12, 90, 4.5}, QStringLiteral("Produto"));
    // The captions of the amount columns repeat the x and width of their detail cells below, here
    // 103 and 18, so a column is moved in both places.
    AddCaption(header, {103, 12, 18, 4.5}, QStringLiteral("Qtde")).setAlignment(right);
    AddCaption(header, {122, 12, 23, 4.5}, QStringLiteral("Valor Unitário")).setAlignment(right);
    AddCaption(header, {146, 12, 23, 4.5}, QStringLiteral("Desconto")).setAlignment(right);
    AddCaption(header, {170, 12, 27, 4.5}, QStringLiteral("Valor Total")).setAlignment(right);

    ReportBand& detail = report.detail().setHeight(4.5);
    detail.addField({0, 0.3, 20, 4}, QStringLiteral("Codigo Fiscal"));
    detail.addMemo({21, 0.3, 70, 4}, QStringLiteral("Produto")).setStretch(true);
    detail.addField({92, 0.3, 10, 4}, QStringLiteral("Und"));
    AddAmountField(detail, {103, 0.3, 18, 4}, QStringLiteral("Qtde"));
    AddAmountField(detail, {122, 0.3, 23, 4}, QStringLiteral("Valor Unit"));
    AddAmountField(detail, {146, 0.3, 23, 4}, kDiscount);
    AddAmountField(detail, {170, 0.3, 27, 4}, kItemTotal);

    // Every item row carries its invoice's total: counted once per invoice, or, when
    // only one product's items are listed, as the sum of those items.
    const bool oneProduct = f.has(ReportLookups::Product().name);
    const TotalReset perInvoice = TotalReset::perGroup(invoice.name());
    report.addSum(QStringLiteral("invoiceDiscount"), kDiscount, perInvoice);
    // Both branches declare the same two names, so the footer and summary cells need not know
    // which one ran. For an invoice of 100.00 with items of 60.00 and 40.00, a filter on the first
    // product prints 60.00; without it the invoice's stored 100.00 is printed, not a sum of items.
    if (oneProduct) {
        report.addSum(QStringLiteral("invoiceTotal"), kItemTotal, perInvoice);
        report.addSum(QStringLiteral("allTotal"), kItemTotal);
    } else {
        report.addSum(QStringLiteral("invoiceTotal"), invoiceTotalOnce, perInvoice);
        report.addSum(QStringLiteral("allTotal"), invoiceTotalOnce);
    }
    ReportBand& footer = invoice.footer().setHeight(7);
    footer.addLine({146, 0.5, 51, 0.5});
    AddAmountTotal(footer, {146, 1, 23, 4.5}, QStringLiteral("invoiceDiscount"));
    AddAmountTotal(footer, {170, 1, 27, 4.5}, QStringLiteral("invoiceTotal"));

    ReportBand& summary = report.summary().setHeight(7);
    summary.addLine({0, 0.5, 197, 0.5});
    AddCaption(summary, {146, 1.5, 23, 4.5}, QStringLiteral("Total")).setAlignment(right);
    AddAmountTotal(summary, {170, 1.5, 27, 4.5}, QStringLiteral("allTotal"));
}
