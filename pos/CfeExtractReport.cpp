/*
 * Lays a finished extract out as an 80 mm report. The constructor puts the text lines into one
 * pipeline, a row each, and the key, QR text and closing line into a single row of a second one,
 * then builds the page on both. The report is given pointers to these member pipelines, so the
 * form must outlive any use of report().
 */
#include "pos/CfeExtractReport.h"

#include "platform/report/ReportContext.h"
#include "platform/report/ReportFont.h"

namespace {

constexpr double kPaperWidth = 80.0;
constexpr double kMargin = 3.0;
constexpr double kWidth = kPaperWidth - 2 * kMargin;

bool flag(const ReportContext& c, const char* column)
{
    return c.value(QString::fromLatin1(column)).toBool();
}

} // namespace

CfeExtractReport::CfeExtractReport(const CfeExtract& extract)
    : m_lines({QStringLiteral("TEXT"), QStringLiteral("CENTRED"), QStringLiteral("BOLD")}),
      m_codes({QStringLiteral("KEY"), QStringLiteral("QRCODE"), QStringLiteral("CLOSING")}),
      m_report(QStringLiteral("rpExtratoSat"))
{
    for (const CfeExtractLine& line : extract.lines)
        m_lines.appendRow({line.text, line.centred, line.bold});
    m_codes.appendRow({extract.keyDigits, extract.qrCode, extract.closing});

    m_report.setDocumentName(QStringLiteral("Extrato CF-e SAT"));
    m_report.page().paper = QSizeF(kPaperWidth, 297.0);
    m_report.page().margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
    m_report.setPipeline(&m_lines);
    m_report.addPipeline(QStringLiteral("codes"), &m_codes);

    const ReportFont font = ReportFont().withSize(7);
    ReportBand& row = m_report.detail().setHeight(3.4);
    // Four fields share one rectangle, one for each pairing of alignment and weight, and the
    // visible rule lets exactly one print per row: a centred, non-bold line shows only the third.
    for (const bool centred : {false, true})
        for (const bool bold : {false, true})
            row.addField({0, 0, kWidth, 3.2}, QStringLiteral("TEXT"))
                .setFont(bold ? font.withBold() : font)
                .setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft)
                .setVisibleRule([centred, bold](const ReportContext& c) {
                    return flag(c, "CENTRED") == centred && flag(c, "BOLD") == bold;
                });

    ReportBand& codes = m_report.summary().setHeight(62);
    // Code 128 set C packs digits in pairs, so the key must be an even run of digits: 44 make 22
    // symbols.
    codes.addBarcode({2, 2, kWidth - 4, 12}, BarcodeType::Code128C, QStringLiteral("codes"), QStringLiteral("KEY"));
    codes.addBarcode({(kWidth - 35) / 2, 17, 35, 35}, BarcodeType::QrCode, QStringLiteral("codes"), QStringLiteral("QRCODE"));
    codes.addField({0, 55, kWidth, 3.2}, QStringLiteral("codes"), QStringLiteral("CLOSING"))
        .setFont(font)
        .setAlignment(Qt::AlignHCenter);
}
