/*
 * Draws the page header that reports share and offers the pieces their own bands are built from:
 * captions, amount fields, totals and whole columns. The overload taking two dates only words the
 * period and hands it to the one that draws. Amounts printed by a field carry the kReportMoney
 * format on the element, while text rules reach the same look through ReportAmount and then
 * ReportMoneyText. The helpers return the elements they add, so a caller can go on setting them.
 */
#include "reports/ReportFrame.h"

#include "platform/dataset/DisplayFormat.h"
#include "platform/report/Report.h"

namespace {
constexpr double kHeaderHeight = 20;
} // namespace

QString PeriodText(const QDate& start, const QDate& end)
{
    return QStringLiteral("Período: ") + DisplayFormat::DateText(start) + QStringLiteral(" à ") + DisplayFormat::DateText(end);
}

Money ReportAmount(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Money();
    // Money passes through unchanged; it is tested by type first so that it never takes the
    // rounding or whole-number paths below.
    if (value.userType() == qMetaTypeId<Money>())
        return value.value<Money>();
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
        return Money::fromDoubleRounded(value.toDouble(), Rounding::HalfEven);
    // Whatever is left is read as a whole number, so another type that carries decimals needs a
    // branch of its own above.
    return Money::fromInt(value.toLongLong());
}

QString ReportMoneyText(Money value)
{
    return DisplayFormat::FormatMoney(kReportMoney, value);
}

ReportFont ReportTextFont()
{
    return ReportFont();
}

ReportFont ReportBoldFont()
{
    return ReportFont().withBold();
}

ReportElement& AddCaption(ReportBand& band, const QRectF& rect, const QString& text)
{
    return band.addLabel(rect, text).setFont(ReportBoldFont());
}

ReportElement& AddAmountField(ReportBand& band, const QRectF& rect, const QString& field)
{
    return band.addField(rect, field).setDisplayFormat(kReportMoney).setAlignment(Qt::AlignRight | Qt::AlignTop);
}

ReportElement& AddAmountTotal(ReportBand& band, const QRectF& rect, const QString& total)
{
    return band.addTotal(rect, total)
        .setDisplayFormat(kReportMoney)
        .setAlignment(Qt::AlignRight | Qt::AlignTop)
        .setFont(ReportBoldFont());
}

QList<ReportElement*> AddColumns(ReportBand& header, double headingY, ReportBand& detail, std::initializer_list<ReportColumn> columns)
{
    QList<ReportElement*> cells;
    for (const ReportColumn& c : columns) {
        AddCaption(header, {c.x, headingY, c.width, 4.5}, QString::fromUtf8(c.heading))
            .setAlignment((c.amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        // The heading uses the same x and width, which keeps each column's title over its cells.
        const QRectF cell(c.x, 0.3, c.width, 4);
        // A null c.field gives an empty string here; the branches below test the pointer itself.
        const QString field = QString::fromLatin1(c.field);
        // The order of the tests decides: a column without a field becomes an empty label for a
        // text rule, and amount wins over grows when both are set.
        if (!c.field)
            cells << &detail.addLabel(cell, QString()).setAlignment((c.amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        else if (c.amount)
            cells << &AddAmountField(detail, cell, field);
        else if (c.grows)
            cells << &detail.addMemo(cell, field).setStretch(true);
        else
            cells << &detail.addField(cell, field);
    }
    return cells;
}

void AddProductClassHeader(ReportBand& band)
{
    AddCaption(band, {0, 1, 14, 4.5}, QStringLiteral("Sessão"));
    band.addField({15, 1, 50, 4.5}, QStringLiteral("SESSAO")).setFont(ReportBoldFont());
    AddCaption(band, {67, 1, 12, 4.5}, QStringLiteral("Grupo"));
    band.addField({80, 1, 50, 4.5}, QStringLiteral("GRUPO")).setFont(ReportBoldFont());
    AddCaption(band, {132, 1, 17, 4.5}, QStringLiteral("SubGrupo"));
    band.addField({150, 1, 47, 4.5}, QStringLiteral("SUBGRUPO")).setFont(ReportBoldFont());
}

void DeclareReportFrame(Report& report, const QString& title, const QDate& start, const QDate& end, PageOrientation orientation)
{
    DeclareReportFrame(report, title, PeriodText(start, end), orientation);
}

void DeclareReportFrame(Report& report, const QString& title, const QString& periodLabel, PageOrientation orientation)
{
    report.setDocumentName(title);
    // Has to come before the printable width is read, since that width depends on the orientation.
    report.page().orientation = orientation;
    const double width = report.page().printableWidth();
    ReportBand& header = report.pageHeader().setHeight(kHeaderHeight);
    header.addImage({0, 0, 30, 16}, kCompanyPipeline, QStringLiteral("COP_PICTURE")).setName(QStringLiteral("ppDBImage1"));
    // The title starts at 34, right of the logo, and ends 50 short of the right edge. On a width
    // of 197 it runs from 34 to 147, and the date and page number start at 149.
    header.addLabel({34, 1, width - 84, 7}, title).setFont(ReportBoldFont().withSize(12)).setName(QStringLiteral("ppTitle"));
    // Copied because the rule below may run after the referenced text is gone.
    const QString period = periodLabel;
    // The label's own text stays empty as the rule supplies it; a report that finds ppPeriod by
    // name can put another rule in its place.
    header.addLabel({34, 9, width - 84, 5}, QString())
        .setTextRule([period](const ReportContext&) { return period; })
        .setName(QStringLiteral("ppPeriod"));
    header.addSystemValue({width - 48, 1, 48, 4}, SystemValue::PrintDate)
        .setAlignment(Qt::AlignRight)
        .setName(QStringLiteral("ppPrintDate"));
    header.addSystemValue({width - 48, 6, 48, 4}, SystemValue::PageSetDesc)
        .setAlignment(Qt::AlignRight)
        .setName(QStringLiteral("ppPageNumber"));
    // Lies 1.5 above the band's bottom, at 18.5.
    header.addLine({0, kHeaderHeight - 1.5, width, kHeaderHeight - 1.5}).setPenWidth(0.3);
}
