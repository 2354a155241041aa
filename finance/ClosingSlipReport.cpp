/*
 * Turns a loaded closing slip into a page report. The constructor first copies the slip's rows
 * into in-memory tables and then builds the bands, which find their values by table and column
 * name only. A column name therefore has to be spelled the same in the table's column list and in
 * the band that prints it. The money rows drive the main detail band, while salesmen and movements
 * are sub-reports in the summary, each walking its own table. The report keeps the addresses of
 * these tables, so they have to live as long as it does.
 */
#include "finance/ClosingSlipReport.h"

#include "platform/report/ReportBand.h"
#include "platform/report/ReportElement.h"
#include "platform/report/ReportFont.h"
#include "platform/report/ReportGroup.h"
#include "platform/report/ReportTotal.h"

namespace finance {

namespace {

// One format for the amount columns and their sums. The salesmen's count is printed with it too,
// which is why the constructor stores that count as Money.
const QString kMoney = QStringLiteral(",0.00");

// The field name must be a column of the table that the band's own report walks; it is passed as
// plain text, so the compiler does not catch a misspelling.
ReportElement& amountField(ReportBand& band, const QRectF& rect, const char* field)
{
    return band.addField(rect, QString::fromLatin1(field)).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight);
}

// The total name is the one given to addSum on the same report, not a column name.
ReportElement& amountTotal(ReportBand& band, const QRectF& rect, const char* total)
{
    return band.addTotal(rect, QString::fromLatin1(total)).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight);
}

ReportElement& bold(ReportBand& band, const QRectF& rect, const QString& text)
{
    return band.addLabel(rect, text).setFont(ReportFont().withBold());
}

} // namespace

// The order of each column list fixes the order of the values in the appendRow calls below. The
// report is the last member declared, so it is destroyed before the tables it points to.
ClosingSlipReport::ClosingSlipReport(const ClosingSlipData& data, const ClosingSlipHeader& header, const QByteArray& picture)
    : m_money({QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("VALOR"), QStringLiteral("QTDE")})
    , m_salesmen({QStringLiteral("SLM_NAME"), QStringLiteral("QTDE"), QStringLiteral("TICKET"), QStringLiteral("CLC_VALUE")})
    , m_movements({QStringLiteral("CLC_DESCRIPTION"), QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("VALOR")})
    , m_company({QStringLiteral("COP_PICTURE")})
    , m_report(QStringLiteral("ppReport1"))
{
    // The count goes in as a plain integer because it is the group key further down; money and
    // movements carry 0 and so share one key.
    for (const SlipMoneyRow& row : data.money)
        m_money.appendRow({SlipPaymentText(row), QVariant::fromValue(row.value), row.count});
    for (const SlipSalesmanRow& s : data.salesmen)
        m_salesmen.appendRow({s.name, QVariant::fromValue(Money::fromInt(s.count)), QVariant::fromValue(s.ticket),
                              QVariant::fromValue(s.total)});
    for (const SlipMovementRow& m : data.movements)
        m_movements.appendRow({m.description, m.type, QVariant::fromValue(m.value)});
    // The company table gets its one row even without a picture, then holding a null value; the
    // image element is left out in that case.
    m_company.appendRow({picture.isEmpty() ? QVariant() : QVariant(picture)});

    Report& r = m_report;
    r.setDocumentName(QStringLiteral("Fechamento de Caixa"));
    // The money table is the main pipeline, one detail line per row. The company table is only
    // registered under a name, which the image element uses to find it.
    r.setPipeline(&m_money);
    r.addPipeline(QStringLiteral("company"), &m_company);

    ReportBand& head = r.pageHeader().setHeight(30);
    if (!picture.isEmpty())
        head.addImage({0, 0, 30, 15}, QStringLiteral("company"), QStringLiteral("COP_PICTURE"));
    head.addLabel({40, 0, 100, 7}, QStringLiteral("Fechamento de Caixa")).setFont(ReportFont().withBold().withSize(12));
    head.addLabel({40, 8, 60, 5}, header.day.toString(QStringLiteral("dd/MM/yyyy")));
    head.addSystemValue({140, 0, 57, 4}, SystemValue::PrintDateTime).setAlignment(Qt::AlignRight);
    head.addSystemValue({140, 5, 57, 4}, SystemValue::PageNumber).setAlignment(Qt::AlignRight);
    head.addLabel({40, 14, 100, 5}, QStringLiteral("Operador: ") + header.login);
    // The column titles belong to the page header, so they are repeated on each page. The rule at
    // 29.5 just fits the band's height of 30.
    bold(head, {0, 24, 100, 5}, QStringLiteral("Forma de Pagamento"));
    bold(head, {140, 24, 40, 5}, QStringLiteral("Valor")).setAlignment(Qt::AlignRight);
    head.addLine({0, 29.5, 197, 29.5});

    ReportBand& row = r.detail().setHeight(5);
    row.addField({0, 0.5, 130, 4}, QStringLiteral("PAY_DESCRIPTION"));
    amountField(row, {140, 0.5, 40, 4}, "VALOR");

    // Rows are grouped by their count, and the sum restarts with each group. Values 100.00 and
    // 50.00 with count 0 and 30.00 with count 2 give two footers, 150.00 and 30.00; without the
    // reset the second would show 180.00.
    ReportGroup& group = r.addGroup({QStringLiteral("QTDE")}).setKeepTogether(true);
    r.addSum(QStringLiteral("groupTotal"), QStringLiteral("VALOR"), TotalReset::perGroup(group.name()));
    ReportBand& footer = group.footer().setHeight(7);
    // The line ends at 180, the right edge of the amount column (140 + 40), so a moved column
    // needs its line moved as well.
    footer.addLine({120, 0.5, 180, 0.5});
    amountTotal(footer, {140, 1, 40, 4.5}, "groupTotal");

    ReportBand& summary = r.summary().setHeight(14);
    Report& sellers = summary.addSubReport({0, 2, 197, 4}, QStringLiteral("ppSubReport1"));
    // The sub-report gets its own pipeline, so its fields and the sums added to it run over the
    // salesmen and not over the money rows.
    sellers.setPipeline(&m_salesmen, QStringLiteral("vendedor"));
    ReportBand& sellersTitle = sellers.title().setHeight(6);
    bold(sellersTitle, {0, 0.5, 60, 4.5}, QStringLiteral("Vendedor"));
    bold(sellersTitle, {70, 0.5, 30, 4.5}, QStringLiteral("Qtde")).setAlignment(Qt::AlignRight);
    bold(sellersTitle, {105, 0.5, 35, 4.5}, QStringLiteral("Ticket Médio")).setAlignment(Qt::AlignRight);
    bold(sellersTitle, {145, 0.5, 35, 4.5}, QStringLiteral("Total")).setAlignment(Qt::AlignRight);
    ReportBand& seller = sellers.detail().setHeight(4.5);
    seller.addField({0, 0.3, 60, 4}, QStringLiteral("SLM_NAME"));
    amountField(seller, {70, 0.3, 30, 4}, "QTDE");
    amountField(seller, {105, 0.3, 35, 4}, "TICKET");
    amountField(seller, {145, 0.3, 35, 4}, "CLC_VALUE");
    sellers.addSum(QStringLiteral("qtde"), QStringLiteral("QTDE"));
    sellers.addSum(QStringLiteral("ticket"), QStringLiteral("TICKET"));
    sellers.addSum(QStringLiteral("total"), QStringLiteral("CLC_VALUE"));
    // The totals reuse the x positions and widths of the detail fields, which keeps the right
    // edges at 100, 140 and 180 under their columns.
    ReportBand& sellersSum = sellers.summary().setHeight(7);
    sellersSum.addLine({70, 0.5, 180, 0.5});
    bold(sellersSum, {0, 1, 60, 4.5}, QStringLiteral("Totalizador"));
    amountTotal(sellersSum, {70, 1, 30, 4.5}, "qtde");
    amountTotal(sellersSum, {105, 1, 35, 4.5}, "ticket");
    amountTotal(sellersSum, {145, 1, 35, 4.5}, "total");

    Report& moves = summary.addSubReport({0, 8, 197, 4}, QStringLiteral("ppSubReport2"));
    moves.setPipeline(&m_movements, QStringLiteral("despesa"));
    ReportBand& movesTitle = moves.title().setHeight(6);
    bold(movesTitle, {0, 0.5, 80, 4.5}, QStringLiteral("Descrição"));
    bold(movesTitle, {90, 0.5, 30, 4.5}, QStringLiteral("Tipo"));
    bold(movesTitle, {145, 0.5, 35, 4.5}, QStringLiteral("Valor")).setAlignment(Qt::AlignRight);
    ReportBand& move = moves.detail().setHeight(4.5);
    move.addField({0, 0.3, 80, 4}, QStringLiteral("CLC_DESCRIPTION"));
    // This column holds the movement's type here, although the money table uses the same column
    // name for the payment description.
    move.addField({90, 0.3, 30, 4}, QStringLiteral("PAY_DESCRIPTION"));
    amountField(move, {145, 0.3, 35, 4}, "VALOR");
    // Values are added as they stand in the table; the type does not change their sign.
    moves.addSum(QStringLiteral("valor"), QStringLiteral("VALOR"));
    ReportBand& movesSum = moves.summary().setHeight(7);
    movesSum.addLine({145, 0.5, 180, 0.5});
    bold(movesSum, {0, 1, 60, 4.5}, QStringLiteral("Totalizador"));
    amountTotal(movesSum, {145, 1, 35, 4.5}, "valor");
}

} // namespace finance
