/*
 * Builds two kinds of printed report from the shelf label list: label sheets in four layouts, and
 * a price table. Both builders first copy the labels into a MemoryPipeline of named columns and
 * then lay out a Report whose fields refer to those columns by name, so a column name or its
 * position has to change on both sides at once. For labels printed side by side, one pipeline row
 * holds several labels, each with its own numbered set of columns.
 */
#include "purchasing/ShelfLabelSheets.h"

#include "core/helpers/TextLayout.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportContext.h"

namespace {

// Per label of a line: the kind of bar code ("128", "EAN", "93" or empty) and the texts.
const QStringList kCellColumns = {QStringLiteral("KIND"),   QStringLiteral("CODE"),  QStringLiteral("DESC"),
                                  QStringLiteral("PRICEL"), QStringLiteral("PRICE"), QStringLiteral("OBS"),
                                  QStringLiteral("FISCAL"), QStringLiteral("COMPANY")};

// The label's place in the line is added to the name, so the second label's code is in CODE1.
QString column(int cell, const QString& name)
{
    return name + QString::number(cell);
}

// The result is compared as text by whenKind. An empty kind matches none of the rules, which is
// how a label without a code prints no bars; a 13-digit code gives "EAN" and an 8-digit one "93".
QString kindOf(const QString& code, bool code128)
{
    if (code.isEmpty())
        return QString();
    if (code128)
        return QStringLiteral("128");
    return code.size() > 12 ? QStringLiteral("EAN") : QStringLiteral("93");
}

// The rule outlives this call and keeps only the pointer to `kind`, so pass a string literal.
ReportElement::VisibleRule whenKind(const QString& field, const char* kind)
{
    return [field, kind](const ReportContext& c) { return c.value(field).toString() == QLatin1String(kind); };
}

} // namespace

OutcomeWith<ShelfLabelSheet> BuildShelfLabelSheet(const QString& layout, bool withPrice, const std::vector<ShelfLabel>& labels)
{
    const QString kind = layout.trimmed();
    if (kind != QLatin1String("0") && kind != QLatin1String("1") && kind != QLatin1String("2") && kind != QLatin1String("3"))
        return Outcome::Refusal(QString(), QStringLiteral("Modelo de etiqueta PRINTTIKETOLD desconhecido: %1").arg(layout));
    if (labels.empty())
        return Outcome::Refusal(QString(), QStringLiteral("Nenhuma etiqueta para imprimir"));
    const int across = kind == QLatin1String("0") || kind == QLatin1String("1") ? 3 : 1;

    // Columns run label by label, in the order of kCellColumns. The values appended below follow
    // the same order, because they are matched by position.
    QStringList columns;
    for (int cell = 0; cell < across; ++cell)
        for (const QString& name : kCellColumns)
            columns << column(cell, name);
    ShelfLabelSheet sheet;
    sheet.rows = std::make_unique<MemoryPipeline>(columns);
    for (size_t i = 0; i < labels.size(); i += size_t(across)) {
        QVariantList values;
        for (int cell = 0; cell < across; ++cell) {
            // Cells past the end of the list are filled with nulls so that the row keeps its full
            // number of values. Four labels, three across, give a second row with one label and
            // two empty cells.
            if (i + size_t(cell) >= labels.size()) {
                for (int k = 0; k < kCellColumns.size(); ++k)
                    values << QVariant();
                continue;
            }
            const ShelfLabel& l = labels[i + size_t(cell)];
            const QString code = l.barcode.trimmed();
            // The captions "Preço R$" and "C.Fiscal: " travel in the data instead of being fixed
            // report labels, so they vanish with an empty cell. Fiscal code 123 prints as 00123.
            values << kindOf(code, kind == QLatin1String("0")) << code << l.description.trimmed()
                   << (withPrice ? QStringLiteral("Preço R$") : QString()) << (withPrice ? l.price : QString()) << l.obs
                   << QStringLiteral("C.Fiscal: ") + PadCharLeft(l.fiscalCode.trimmed(), 5, QLatin1Char('0')) << l.tradeName;
        }
        sheet.rows->appendRow(values);
    }

    sheet.report = std::make_unique<Report>(QStringLiteral("ppEtiqueta%1").arg(kind));
    Report& r = *sheet.report;
    r.setDocumentName(QStringLiteral("Etiquetas"));
    r.page().margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    // The report gets a plain pointer to the rows. Moving the sheet moves only the unique_ptrs, so
    // the pointer still holds after the return, but the rows must live as long as the report is
    // used.
    r.setPipeline(sheet.rows.get());
    // A4's 210 mm less two margins of 6.35 leave 197.3 mm; a third of that is about 65.8.
    const double width = across == 3 ? 65.8 : 197.3;
    ReportBand& band = r.detail().setHeight(across == 3 ? 38 : 24);
    const ReportFont small;
    const ReportFont large = ReportFont().withBold().withSize(12);
    for (int cell = 0; cell < across; ++cell) {
        const double x = cell * width;
        const QString kindField = column(cell, QStringLiteral("KIND"));
        const QString code = column(cell, QStringLiteral("CODE"));
        const QRectF barRect(x + 2, 1, 45, 14);
        // This layout prints the code as digits only, so it skips the bar code elements and the
        // fiscal code line.
        if (kind == QLatin1String("2")) {
            band.addField({x + 2, 1, 40, 5}, code).setFont(large);
            band.addField({x + 45, 1, 110, 5}, column(cell, QStringLiteral("DESC")));
            band.addField({x + 160, 1, 35, 5}, column(cell, QStringLiteral("PRICE"))).setFont(large).setAlignment(Qt::AlignRight);
            continue;
        }
        // Three elements share one rectangle, since the bar code type is fixed per element while
        // the kind changes per label; the visible rules let at most one of them print.
        band.addBarcode(barRect, BarcodeType::Code128, code).setVisibleRule(whenKind(kindField, "128"));
        band.addBarcode(barRect, BarcodeType::Ean13, code).setVisibleRule(whenKind(kindField, "EAN"));
        band.addBarcode(barRect, BarcodeType::Code93, code).setVisibleRule(whenKind(kindField, "93"));
        band.addField({x + 2, 16, width - 4, 4}, column(cell, QStringLiteral("DESC"))).setFont(small);
        // With layout "0" the price goes at 21, the observation at 26.5 and the fiscal code at 31;
        // the other layouts put the fiscal code straight at 21.
        double y = 21;
        if (kind == QLatin1String("0")) {
            band.addField({x + 2, y, 18, 5}, column(cell, QStringLiteral("PRICEL")));
            band.addField({x + 20, y, width - 22, 5}, column(cell, QStringLiteral("PRICE"))).setFont(large);
            band.addField({x + 2, y + 5.5, width - 4, 4}, column(cell, QStringLiteral("OBS")));
            y += 10;
        }
        band.addField({x + 2, y, 24, 4}, column(cell, QStringLiteral("FISCAL")));
        band.addField({x + 26, y, width - 28, 4}, column(cell, QStringLiteral("COMPANY")));
    }
    return {Outcome::Success(), std::move(sheet)};
}

// Unlike the label sheets this has no refusal: an empty list gives a report without rows.
ShelfLabelSheet BuildPriceTableReport(const std::vector<ShelfLabel>& labels, const PriceTableHeading& heading)
{
    // The order here is shared by three places: these names, the values given to appendRow and the
    // entries of kLayout. A new column has to go into the same position in each.
    static const char* const kColumns[] = {"PRD_ID", "PRD_BARCODE", "PRD_DESCRIPTION", "PRD_EMBSALE", "TYPEDISCOUNT",
                                           "VALUEDISCOUNT", "PRP_PRICESALE", "ESTOQUE", "FGA_ID"};
    QStringList columns;
    for (const char* c : kColumns)
        columns << QString::fromLatin1(c);
    ShelfLabelSheet sheet;
    sheet.rows = std::make_unique<MemoryPipeline>(columns);
    for (const ShelfLabel& l : labels)
        sheet.rows->appendRow({l.productId, l.barcode.trimmed(), l.description.trimmed(), l.unit, l.discountType, l.discount, l.price, l.stock,
                               l.figure});
    sheet.report = std::make_unique<Report>(QStringLiteral("ppTablePrice"));
    Report& r = *sheet.report;
    r.setDocumentName(QStringLiteral("Tabela de Preço(s)"));
    r.page().margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    r.setPipeline(sheet.rows.get());
    const ReportFont bold = ReportFont().withBold();
    ReportBand& header = r.pageHeader().setHeight(24);
    header.addLabel({0, 0, 120, 7}, QStringLiteral("Tabela de Preço(s)")).setFont(bold.withSize(12));
    header.addSystemValue({150, 0, 47, 4}, SystemValue::PageSetDesc).setAlignment(Qt::AlignRight);
    header.addLabel({0, 8, 120, 5}, heading.tradeName).setFont(bold);
    header.addLabel({0, 13, 120, 4},
                    QStringLiteral("Fone: ") + heading.phone + QStringLiteral("   Celular: ") + heading.mobile);
    static const struct {
        const char* title;
        double x;
        double width;
        bool right;
    } kLayout[] = {{"Código", 0, 14, false},   {"EAN", 15, 26, false},       {"Descrição", 42, 66, false},
                   {"UND", 109, 8, false},     {"Dscto Em", 118, 12, false}, {"Descto Max.", 132, 16, false},
                   {"Venda", 148, 16, true},   {"Estoque", 165, 18, true},   {"Figura", 184, 13, true}};
    ReportBand& row = r.detail().setHeight(5);
    for (size_t i = 0; i < std::size(kLayout); ++i) {
        const auto& c = kLayout[i];
        // Title and value take the same left edge and width, one in the page header and one in the
        // detail band, so each heading stands over its column.
        ReportElement& title = header.addLabel({c.x, 19, c.width, 4}, QString::fromUtf8(c.title)).setFont(bold);
        ReportElement& value = row.addField({c.x, 0.5, c.width, 4}, columns[int(i)]);
        if (c.right) {
            title.setAlignment(Qt::AlignRight);
            value.setAlignment(Qt::AlignRight);
        }
    }
    return sheet;
}
