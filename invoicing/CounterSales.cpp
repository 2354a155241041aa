/*
 * Turns a filter into the statement that lists the counter's sales, adds up the rows it returns
 * and lays out their printed list. A filter goes through CheckCounterSaleFilter before
 * CounterSalesSql, which converts the typed codes to numbers without checking them again. The
 * dataset opened with that statement feeds both WalkCounterSales, whose summary the two text
 * functions format, and CounterSalesReport. These consumers depend on the statement's aliases,
 * such as VALOR_TOTAL and POS_CANCEL, and the report's day groups also on its order by SYS_DATE.
 */
#include "invoicing/CounterSales.h"

#include "invoicing/IssuedDocuments.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

namespace {

// A null total or discount counts as zero in VALOR_TOTAL, so 50 with no discount stays 50 instead
// of becoming null. The inner joins drop a sale whose terminal, operator or customer row is
// missing. POS_CANCEL leaves as SIM or NÃO, and WalkCounterSales compares with SIM. The text ends
// inside the WHERE clause so that more conditions can be appended with AND.
const char* const kSalesSql =
    "SELECT DISTINCT CAST(' ' AS CHAR(1)) AS X, POS.POS_ID, POS.POS_COO, POS.POS_NUMBER AS POS_CCF, POS.SYS_DATE, "
    "PEO.PEO_NAME, COALESCE(POS.POS_VALUETOTGERAL, 0) - COALESCE(POS.POS_VALUEDISCOUNT, 0) AS VALOR_TOTAL, "
    "POS.POS_VLRRECEBIDO, POS.POS_VLRRTROCO, POS.POS_DATEHOUR, "
    "CAST(CASE WHEN POS.POS_CANCEL = 'S' THEN 'SIM' ELSE 'NÃO' END AS VARCHAR(3)) AS POS_CANCEL, "
    "POS.POS_DATEHRCANCEL, UPS.UPS_ID, UPS.UPS_NAME, UPS.UPS_LOGIN, PST.PST_ID, PST.PST_DESCRIPTION, "
    "POS.POS_KEYACCESS, POS.ODS_ID "
    "FROM POINTSALE POS "
    "INNER JOIN POSXSETTIGNS PST ON PST.PST_ID = POS.PST_ID "
    "INNER JOIN USERSXPOINTSALE UPS ON UPS.UPS_ID = POS.UPS_ID "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = POS.PEO_ID "
    "WHERE POS.POS_NUMBER > 0 AND POS.SYS_DATE BETWEEN :DATE_FROM AND :DATE_TO";

const QString kCompany = QStringLiteral("company");

} // namespace

Outcome CheckCounterSaleFilter(const CounterSaleFilter& f)
{
    // Whichever date is missing, the refusal names the start field.
    if (!f.from.isValid() || !f.to.isValid())
        return Outcome::Refusal(QStringLiteral("dtStartEcf"), QStringLiteral("Infome a data da Venda "));
    if (Outcome c = CheckDatePair(f.from, f.to, QStringLiteral("dtStartEcf"), QStringLiteral("dtEndEcf")); !c.ok())
        return c;
    // The entries refer to the filter's own strings, and the first code that fails decides which
    // field the refusal names.
    const struct {
        const QString& text;
        const char* field;
    } codes[] = {{f.operatorId, "UPS_ID"}, {f.terminal, "PST_ID"}, {f.ecfNumber, "POS_CCF"}};
    for (const auto& c : codes)
        if (Outcome d = CheckDigitsCode(c.text, QString::fromLatin1(c.field)); !d.ok())
            return d;
    return Outcome::Success();
}

QString CounterSalesSql(const CounterSaleFilter& f, QVariantMap& params)
{
    QString sql = QString::fromUtf8(kSalesSql);
    params.insert(QStringLiteral("DATE_FROM"), f.from);
    params.insert(QStringLiteral("DATE_TO"), f.to);
    // A blank code adds neither condition nor parameter, so the names in the statement and in the
    // map stay matched and the list is not narrowed. Otherwise the trimmed text is bound as a
    // number: " 12 " becomes 12. Text that is no number would be bound as 0, hence the earlier
    // check.
    const auto code = [&](const QString& text, const char* condition, const char* name) {
        if (text.trimmed().isEmpty())
            return;
        sql += QStringLiteral(" AND ") + QString::fromLatin1(condition);
        params.insert(QString::fromLatin1(name), text.trimmed().toLongLong());
    };
    code(f.operatorId, "UPS.UPS_ID = :UPS_ID", "UPS_ID");
    code(f.terminal, "PST.PST_ID = :PST_ID", "PST_ID");
    code(f.ecfNumber, "POS.POS_CCF = :POS_CCF", "POS_CCF");
    // One of the two conditions is always added, so a list holds cancelled sales or the others,
    // not both. A null flag counts as not cancelled.
    sql += f.cancelled ? QStringLiteral(" AND POS.POS_CANCEL = 'S'")
                       : QStringLiteral(" AND (POS.POS_CANCEL = 'N' OR POS.POS_CANCEL IS NULL)");
    if (f.sat)
        sql += QStringLiteral(" AND POS.POS_KEYACCESS IS NOT NULL AND POS.POS_TYPEEQPT = 'S' AND EXISTS (SELECT 1 FROM "
                              "POINTSALEXML PSX WHERE PSX.POS_ID = POS.POS_ID AND PSX.PST_ID = POS.PST_ID)");
    // The sort must close the statement, after every optional condition. Without it the report
    // would start a new group each time the date changed back and forth.
    return sql + QStringLiteral(" ORDER BY POS.SYS_DATE");
}

// Guards the division when no sale remains. With 3 rows totalling 30, one of them cancelled for
// 10, the net 20 over 2 sales gives 10.
Money CounterSaleSummary::averageTicket() const
{
    return sales() > 0 ? net().div(sales()) : Money();
}

// A closed or empty list gives a summary of zeros.
CounterSaleSummary WalkCounterSales(ClientDataSet& list)
{
    CounterSaleSummary s;
    if (!list.Active() || list.IsEmpty())
        return s;
    // The fields are looked up once, and each read in the walk gives the value of the row it
    // stands on.
    const DataField* value = list.FieldByName(QStringLiteral("VALOR_TOTAL"));
    const DataField* cancel = list.FieldByName(QStringLiteral("POS_CANCEL"));
    ForEachListRow(list, [&] {
        ++s.rows;
        // The total takes in cancelled rows too; net() subtracts them afterwards, so skipping them
        // here would deduct them twice.
        s.total = s.total + value->asMoney();
        if (cancel->asString().trimmed() == QLatin1String("SIM")) {
            ++s.cancelledRows;
            s.cancelled = s.cancelled + value->asMoney();
        }
    });
    return s;
}

QString CounterSaleCountText(const CounterSaleSummary& s)
{
    // The count is padded to two digits: 3 prints as 03, while 120 stays 120.
    return QStringLiteral("Qtde Vendas: ") + QStringLiteral("%1").arg(s.sales(), 2, 10, QLatin1Char('0')) +
           QStringLiteral(" - Ticket Médio: ") + BrowserAmount(s.averageTicket());
}

QString CounterSaleAmountsText(const CounterSaleSummary& s)
{
    return QStringLiteral("Valor Cancel: ") + BrowserAmount(s.cancelled) + QStringLiteral("   /    Valor Vendas: ") +
           BrowserAmount(s.total) + QStringLiteral("   /   ") + QStringLiteral("Venda Liquida: ") + BrowserAmount(s.net());
}

CounterSalesReport::CounterSalesReport(ClientDataSet& list, ClientDataSet& company)
    : ppReport1(QStringLiteral("ppReport1"))
    , m_sales(list)
    , m_company(company)
{
    // The report is handed the addresses of this object's own pipelines, so the object must stay
    // where it was built.
    Report& r = ppReport1;
    r.setDocumentName(QStringLiteral("Vendas ECF"));
    r.page().margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    r.setPipeline(&m_sales);
    r.addPipeline(kCompany, &m_company);

    ReportBand& header = r.pageHeader().setHeight(22);
    header.addImage({0, 0, 30, 15}, kCompany, QStringLiteral("COP_PICTURE")).setImageFit(ImageFit::Stretch);
    header.addLabel({40, 0, 100, 7}, QStringLiteral("Vendas ECF")).setFont(ReportFont().withBold().withSize(12));
    header.addSystemValue({150, 0, 47, 4}, SystemValue::PrintDate).setAlignment(Qt::AlignRight);
    header.addSystemValue({150, 5, 47, 4}, SystemValue::PageSetDesc).setAlignment(Qt::AlignRight);

    ReportGroup& day = r.addGroup({QStringLiteral("SYS_DATE")}).setKeepTogether(true);
    ReportBand& titles = day.header().setHeight(6);
    // The positions and widths repeat those of the detail fields below, and the totals also stand
    // at 110; moving a column means changing all of them.
    const struct {
        double x, width;
        const char* text;
    } columns[] = {{0, 20, "Nro ECF"}, {25, 80, "Cliente"}, {110, 30, "Valor Venda"}, {145, 35, "Data Hora"}, {182, 18, "Cancelado"}};
    for (const auto& c : columns)
        titles.addLabel({c.x, 1, c.width, 4}, QString::fromUtf8(c.text)).setFont(ReportFont().withBold());
    // Restarts with each day group, so the group's footer shows that date's amount alone. The name
    // ties it to the addTotal below.
    r.addSum(QStringLiteral("day"), QStringLiteral("VALOR_TOTAL"), TotalReset::perGroup(day.name()));
    ReportBand& dayTotal = day.footer().setHeight(6);
    dayTotal.addLabel({0, 1, 20, 4}, QStringLiteral("Total")).setFont(ReportFont().withBold());
    dayTotal.addField({25, 1, 25, 4}, QStringLiteral("SYS_DATE")).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    dayTotal.addTotal({110, 1, 30, 4}, QStringLiteral("day")).setDisplayFormat(QStringLiteral(",0.00")).setAlignment(Qt::AlignRight);

    ReportBand& row = r.detail().setHeight(5);
    row.addField({0, 0, 20, 4}, QStringLiteral("POS_CCF")).setAlignment(Qt::AlignRight);
    row.addField({25, 0, 80, 4}, QStringLiteral("PEO_NAME"));
    row.addField({110, 0, 30, 4}, QStringLiteral("VALOR_TOTAL")).setDisplayFormat(QStringLiteral(",0.00")).setAlignment(Qt::AlignRight);
    row.addField({145, 0, 35, 4}, QStringLiteral("POS_DATEHOUR")).setDisplayFormat(QStringLiteral("dd/mm/yyyy hh:nn"));
    row.addField({182, 0, 18, 4}, QStringLiteral("POS_CANCEL"));

    // Declared without the day group's reset, as the general total must run across the days.
    r.addSum(QStringLiteral("all"), QStringLiteral("VALOR_TOTAL"));
    ReportBand& footer = r.pageFooter().setHeight(6);
    footer.addLabel({80, 1, 28, 4}, QStringLiteral("Total Geral")).setFont(ReportFont().withBold());
    footer.addTotal({110, 1, 30, 4}, QStringLiteral("all")).setDisplayFormat(QStringLiteral(",0.00")).setAlignment(Qt::AlignRight);
}
