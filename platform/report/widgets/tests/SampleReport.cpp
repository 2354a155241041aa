/*
 * Fills three in-memory pipelines from one table of orders and lays a complete report over them.
 * While the rows are added, the constructor also works out the sums, counts and bar code texts
 * that the pages must show, so tests compare the output with values the report engine did not
 * compute. The report holds pointers to the pipelines beside it, so a sample has to stay where it
 * was built. Rows can still be changed between construction and printing, as the report reads them
 * when it runs.
 */
#include "platform/report/widgets/tests/SampleReport.h"

#include "platform/base/Money.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/BarcodeSymbol.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// Two decimals with a thousands separator; 34.39 prints as 34,39. The expected totals use the same
// mask as the report's elements, so both sides agree as text.
const QString kMoney = QStringLiteral(",0.00");

// The parse result is dereferenced unchecked, so the text must be a valid amount with a decimal
// point, such as "25.90".
Money amount(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

} // namespace

QString SampleReport::Seller::total() const
{
    return DisplayFormat::FormatMoney(kMoney, sum);
}

// The format has no alpha channel, so PNG, JPEG and BMP can all hold the same picture. The painter
// is ended before encoding, so that the drawing is complete when save() reads the image.
QByteArray SampleReport::logo(const char* format)
{
    QImage img(120, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(5, 5, 30, 30, QColor(0, 90, 160));
    p.fillRect(45, 12, 70, 16, QColor(200, 60, 20));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// Gives 44 digits: 25 fixed ones, the order in 9 and seven times the order in 10. Order 1001 ends
// in 000001001 and 0000007007. The length must stay even, because Code 128C packs digits in pairs.
QString SampleReport::orderKey(int order)
{
    return QStringLiteral("3524011234567800019555001%1%2").arg(order, 9, 10, QLatin1Char('0')).arg(order * 7 % 100000000, 10, 10, QLatin1Char('0'));
}

// The column lists fix the order of the values in each appendRow() below. The pipelines are
// declared before the report, so they are destroyed after it.
SampleReport::SampleReport()
    : company({QStringLiteral("COP_NAME"), QStringLiteral("COP_PICTURE")})
    , orders({QStringLiteral("SLM_NAME"), QStringLiteral("ODS_ID"), QStringLiteral("PEO_NAME"), QStringLiteral("ODS_DATE"),
              QStringLiteral("ODS_TOTAL"), QStringLiteral("ODS_KEY"), QStringLiteral("ODS_OBS")})
    , items({QStringLiteral("ODS_ID"), QStringLiteral("PRD_BARCODE"), QStringLiteral("PRD_DESCRIPTION"), QStringLiteral("IOS_TOTAL")})
    , report(QStringLiteral("ppSample"))
{
    company.appendRow({QStringLiteral("Mercearia Boa Vista Ltda"), logo("PNG")});

    // Rows of one seller must stand together, since a new group starts where the name changes. One
    // order has no items and one has a remark too long for a single line, which covers the empty
    // sub-report and the growing memo.
    const struct {
        const char* seller;
        const char* customer;
        int day;
        std::vector<std::pair<const char*, const char*>> lines; // description, total
        const char* obs;
    } rows[] = {
        {"ANA", "MARIA SILVA", 1, {{"ARROZ TIPO 1 5KG", "25.90"}, {"FEIJAO CARIOCA 1KG", "8.49"}}, "Entregar pela manhã"},
        {"ANA", "JOSE SOUZA", 2, {{"CAFE TORRADO 500G", "17.35"}}, ""},
        {"ANA", "PADARIA SOL", 2,
         {{"FARINHA DE TRIGO 25KG", "98.00"}, {"ACUCAR CRISTAL 5KG", "21.40"}, {"OLEO DE SOJA 900ML", "7.99"}},
         "Cliente pede nota fiscal com o CNPJ da matriz e entrega na doca dos fundos, depois das 14 horas, sem falta"},
        {"ANA", "JOAO PEREIRA", 3, {}, "Orçamento sem itens"},
        {"BRUNO", "LOJA CENTRAL", 3, {{"SABAO EM PO 1KG", "12.50"}, {"DETERGENTE 500ML", "2.39"}}, ""},
        {"BRUNO", "CARLOS LIMA", 4, {{"LEITE INTEGRAL 1L", "4.99"}}, ""},
        {"BRUNO", "RESTAURANTE BOM", 4, {{"MACARRAO 500G", "5.29"}, {"MOLHO DE TOMATE", "3.19"}}, "Pagamento na entrega"},
        {"BRUNO", "ANA COSTA", 5, {{"BISCOITO 200G", "3.75"}}, ""},
        {"CARLA", "PEDRO ALVES", 6, {{"CHOCOLATE 90G", "6.49"}}, ""},
        {"CARLA", "BAR DO ZE", 6, {{"CERVEJA LATA", "3.89"}, {"CARVAO 5KG", "24.90"}}, "Retira no balcão"},
        {"CARLA", "LUCIA MENDES", 7, {{"SAL REFINADO 1KG", "2.19"}}, ""},
    };
    Money grand;
    int order = 1000;
    int ean = 0;
    for (const auto& row : rows) {
        // Counted up before use, so the eleven rows become orders 1001 to 1011.
        ++order;
        Money total;
        for (const auto& [description, value] : row.lines) {
            // Twelve digits without the check digit: the first item gives 37, padded to 00037, the
            // second 00074. The sixteen items stay far below the modulus, so no code repeats.
            const QString base = QStringLiteral("7891000%1").arg(++ean * 37 % 100000, 5, 10, QLatin1Char('0'));
            items.appendRow({order, base, QString::fromLatin1(description), QVariant::fromValue(amount(value))});
            // The expected text takes its check digit from the encoder and the prefix the bar code
            // reader puts before its data.
            eans << QStringLiteral("EAN-13:") + EncodeBarcode(BarcodeType::Ean13, base).humanText;
            total += amount(value);
        }
        orders.appendRow({QString::fromLatin1(row.seller), order, QString::fromLatin1(row.customer), QDate(2024, 2, row.day),
                          QVariant::fromValue(total), orderKey(order), QString::fromUtf8(row.obs)});
        // Compares with the last seller only, which is enough while the table keeps sellers
        // together. ANA ends with 4 orders and 34.39 + 17.35 + 127.39 + 0 = 179.13.
        if (sellers.empty() || sellers.back().name != QLatin1String(row.seller))
            sellers.push_back(Seller{QString::fromLatin1(row.seller), Money(), 0});
        sellers.back().sum += total;
        ++sellers.back().orders;
        grand += total;
        ++orderCount;
    }
    grandTotal = DisplayFormat::FormatMoney(kMoney, grand);
    qrText = QStringLiteral("https://tivra.exemplo/pedidos?total=%1").arg(grand.toPlain(2));

    Report& r = report;
    r.setDocumentName(QStringLiteral("Pedidos por Vendedor"));
    // On A4, 210 mm wide, 10 mm at each side leave 190 mm. The rules run that far and the
    // right-hand columns end there, as in 150 + 40.
    r.page().margins = QMarginsF(10, 10, 10, 10);
    // A fixed moment, so that the printed date and time can be compared as text.
    r.setPrintDateTime(QDateTime(QDate(2024, 3, 15), QTime(14, 30)));
    r.setPipeline(&orders, QStringLiteral("orders"));
    r.addPipeline(QStringLiteral("company"), &company);
    const ReportFont bold = ReportFont().withBold();

    ReportBand& header = r.pageHeader().setHeight(24);
    // Elements of the company name their pipeline; the detail's fields give just a column and read
    // the orders.
    header.addImage({0, 0, 30, 12}, QStringLiteral("company"), QStringLiteral("COP_PICTURE")).setImageFit(ImageFit::Proportional);
    header.addField({35, 0, 100, 6}, QStringLiteral("company"), QStringLiteral("COP_NAME")).setFont(bold.withSize(12));
    header.addLabel({35, 7, 100, 6}, QStringLiteral("Pedidos por Vendedor")).setFont(ReportFont().withSize(11));
    header.addSystemValue({140, 0, 50, 4}, SystemValue::PrintDateTime).setAlignment(Qt::AlignRight);
    header.addSystemValue({140, 5, 50, 4}, SystemValue::PageSetDesc).setAlignment(Qt::AlignRight);
    header.addLine(QLineF(0, 14, 190, 14));
    // The headings start at 0, 22, 105 and 150 mm, the same places as the detail's fields; move
    // them together.
    header.addLabel({0, 17, 20, 5}, QStringLiteral("Pedido")).setFont(bold);
    header.addLabel({22, 17, 60, 5}, QStringLiteral("Cliente")).setFont(bold);
    header.addLabel({105, 17, 25, 5}, QStringLiteral("Data")).setFont(bold);
    header.addLabel({150, 17, 40, 5}, QStringLiteral("Valor")).setFont(bold).setAlignment(Qt::AlignRight);

    // The tests expect a seller's heading and total on one page, so a seller's orders must also
    // fit on one.
    ReportGroup& seller = r.addGroup({QStringLiteral("SLM_NAME")}).setKeepTogether(true);
    // The rule runs while printing and reads the current row, which makes the heading follow the
    // group.
    seller.header().setHeight(8).addLabel({0, 1, 120, 6}, QString()).setFont(bold.withSize(10)).setTextRule([](const ReportContext& c) {
        return QStringLiteral("Vendedor: ") + c.text(QStringLiteral("SLM_NAME"));
    });
    seller.header().addBox({0, 0, 190, 8});
    // Sum and count start again with each seller. Both name the group by seller.name(), so the
    // group has to exist before they are added.
    r.addSum(QStringLiteral("seller"), QStringLiteral("ODS_TOTAL"), TotalReset::perGroup(seller.name()));
    r.addCount(QStringLiteral("sellerOrders"), TotalReset::perGroup(seller.name()));
    seller.footer().setHeight(9).addLabel({22, 2, 60, 5}, QStringLiteral("Total Vendedor")).setFont(bold);
    seller.footer().addTotal({150, 2, 40, 5}, QStringLiteral("seller")).setDisplayFormat(kMoney).setFont(bold);
    // Stands between the caption at 22 mm and the sum at 150 mm, so ANA's footer reads "Total
    // Vendedor Pedidos: 4 179,13" from left to right.
    seller.footer().addLabel({90, 2, 40, 5}, QString()).setTextRule([](const ReportContext& c) {
        return QStringLiteral("Pedidos: %1").arg(c.total(QStringLiteral("sellerOrders")).toLongLong());
    });

    ReportBand& detail = r.detail().setHeight(20);
    detail.addField({0, 0, 20, 5}, QStringLiteral("ODS_ID"));
    detail.addField({22, 0, 80, 5}, QStringLiteral("PEO_NAME"));
    detail.addField({105, 0, 25, 5}, QStringLiteral("ODS_DATE")).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    detail.addField({150, 0, 40, 5}, QStringLiteral("ODS_TOTAL")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight);
    detail.addBarcode({22, 6, 100, 10}, BarcodeType::Code128C, QStringLiteral("ODS_KEY")).setShowText(false);
    detail.addMemo({130, 6, 60, 4}, QStringLiteral("ODS_OBS"));
    Report& lines = detail.addSubReport({22, 17, 168, 1}, QStringLiteral("ppItems"));
    lines.setPipeline(&items, QStringLiteral("items"));
    // Ties the items to the order being printed; without the link the sub-report would not be
    // limited to that order's rows.
    r.findElement(QStringLiteral("ppItems"))->addMasterLink(QStringLiteral("ODS_ID"), QStringLiteral("ODS_ID"));
    lines.title().setHeight(5).addLabel({0, 0, 35, 4}, QStringLiteral("EAN")).setFont(bold);
    lines.title().addLabel({40, 0, 60, 4}, QStringLiteral("Produto")).setFont(bold);
    lines.title().addLabel({120, 0, 48, 4}, QStringLiteral("Total Item")).setFont(bold).setAlignment(Qt::AlignRight);
    lines.detail().setHeight(11);
    lines.detail().addBarcode({0, 0, 38, 10}, BarcodeType::Ean13, QStringLiteral("PRD_BARCODE"));
    lines.detail().addField({40, 3, 78, 5}, QStringLiteral("PRD_DESCRIPTION"));
    lines.detail().addField({120, 3, 48, 5}, QStringLiteral("IOS_TOTAL")).setDisplayFormat(kMoney).setAlignment(Qt::AlignRight);
    // No reset is given, as the sub-report runs once for each order: the first prints 25.90 + 8.49
    // = 34.39.
    lines.addSum(QStringLiteral("items"), QStringLiteral("IOS_TOTAL"));
    lines.summary().setHeight(6).addLabel({40, 1, 60, 4}, QStringLiteral("Total do pedido"));
    lines.summary().addTotal({120, 1, 48, 4}, QStringLiteral("items")).setDisplayFormat(kMoney);
    detail.addLine(QLineF(0, 19.5, 190, 19.5)).setPenWidth(0.1);

    // Without a reset these run over the whole report and end at 248.71 and 11.
    r.addSum(QStringLiteral("all"), QStringLiteral("ODS_TOTAL"));
    r.addCount(QStringLiteral("orders"));
    ReportBand& summary = r.summary().setHeight(40);
    summary.addLabel({22, 4, 60, 6}, QStringLiteral("Total Geral")).setFont(bold.withSize(10));
    summary.addTotal({150, 4, 40, 6}, QStringLiteral("all")).setDisplayFormat(kMoney).setFont(bold.withSize(10));
    summary.addLabel({22, 11, 60, 5}, QString()).setTextRule([](const ReportContext& c) {
        return QStringLiteral("Pedidos no período: %1").arg(c.total(QStringLiteral("orders")).toLongLong());
    });
    // The text is fixed here from the rows added above, so later changes to the pipelines do not
    // alter the code. Its frame ends at 12 + 28 = 40 mm, the height of the band.
    summary.addBarcode({150, 12, 28, 28}, BarcodeType::QrCode, QString()).setText(qrText);

    r.pageFooter().setHeight(6).addLine(QLineF(0, 0.5, 190, 0.5));
    r.pageFooter().addLabel({0, 1.5, 100, 4}, QStringLiteral("Tivra - Automação Comercial")).setFont(ReportFont().withSize(7));
}
