/*
 * Builds the whole printable stock count inside the constructor. The counted items and the
 * company's name and picture are first copied into two in-memory pipelines, and the report's bands
 * are then laid out to read from them by column name. One column table drives both the headings
 * and the detail cells. The report is given plain pointers to the pipelines, so this object has to
 * stay alive for as long as the report is read.
 */
#include "stock/ConferenceReport.h"

#include "platform/db/DbConnection.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportElement.h"
#include "platform/report/ReportFont.h"

namespace {

constexpr double kHeader = 30;
const QString kAmount = QStringLiteral(",0.00");

struct Column {
    const char* heading;
    const char* field;
    double x;
    double width;
    bool amount;
};

// Neighbouring columns leave a gap of 2: the first ends at 0 + 18 = 18 and the next starts at 20;
// the last ends at 166 + 24 = 190. Each field name has to match a pipeline column listed in the
// constructor.
constexpr Column kColumns[] = {
    {"Código", "PRD_ID", 0, 18, false},       {"EAN", "PRD_BARCODE", 20, 32, false},
    {"Produto", "PRD_DESCRIPTION", 54, 86, false}, {"Qtde", "CFS_QTDE", 142, 22, true},
    {"Estoque Atual", "CFS_ESTOCK", 166, 24, true},
};

} // namespace

ConferenceReport::ConferenceReport(DbConnection& connection, const CountBatch& batch, const QList<CountItem>& items)
    : m_items(std::make_unique<MemoryPipeline>(
          QStringList{QStringLiteral("PRD_ID"), QStringLiteral("PRD_BARCODE"), QStringLiteral("PRD_DESCRIPTION"),
                      QStringLiteral("CFS_QTDE"), QStringLiteral("CFS_ESTOCK")}))
    , m_company(std::make_unique<MemoryPipeline>(QStringList{QStringLiteral("COP_NAME"), QStringLiteral("COP_PICTURE")}))
    , m_report(std::make_unique<Report>(QStringLiteral("ppConference")))
{
    // Values go in by position, so their order has to follow the column list given to m_items.
    for (const CountItem& item : items)
        m_items->appendRow({item.productId, item.barcode, item.description, QVariant::fromValue(item.counted),
                            QVariant::fromValue(item.stock)});
    const DbResult company = connection.query(QStringLiteral("SELECT COP_NAME, COP_PICTURE FROM COMPANY WHERE COP_ID = :COP_ID"),
                                              {{QStringLiteral("COP_ID"), batch.companyId}});
    if (company.rowCount() > 0)
        m_company->appendRow({company.value(0, 0), company.value(0, 1)});

    Report& r = *m_report;
    r.setDocumentName(QStringLiteral("Conferência de Estoque "));
    r.setPipeline(m_items.get());
    r.addPipeline(QStringLiteral("company"), m_company.get());
    const double width = r.page().printableWidth();
    const ReportFont bold = ReportFont().withBold();

    ReportBand& header = r.pageHeader().setHeight(kHeader);
    header.addImage({0, 0, 30, 16}, QStringLiteral("company"), QStringLiteral("COP_PICTURE")).setName(QStringLiteral("ppImage"));
    // The title ends at 34 + width - 84 = width - 50, which leaves 2 before the page number at
    // width - 48.
    header.addLabel({34, 1, width - 84, 7}, QStringLiteral("Conferência de Estoque "))
        .setFont(bold.withSize(12))
        .setName(QStringLiteral("ppTitle"));
    header.addLabel({34, 9, width - 84, 5}, QStringLiteral("Data: ") + batch.date.toString(QStringLiteral("dd/MM/yyyy")))
        .setName(QStringLiteral("ppDate"));
    header.addSystemValue({width - 48, 1, 48, 4}, SystemValue::PageSetDesc)
        .setAlignment(Qt::AlignRight)
        .setName(QStringLiteral("ppPageNumber"));
    header.addLine({0, 18, width, 18}).setPenWidth(0.3);
    ReportBand& detail = r.detail().setHeight(5);
    for (const Column& c : kColumns) {
        const Qt::Alignment align = (c.amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
        header.addLabel({c.x, 22, c.width, 5}, QString::fromUtf8(c.heading)).setFont(bold).setAlignment(align);
        ReportElement& cell = detail.addField({c.x, 0.3, c.width, 4.5}, QString::fromLatin1(c.field)).setAlignment(align);
        if (c.amount)
            cell.setDisplayFormat(kAmount);
    }
    header.addLine({0, kHeader - 1, width, kHeader - 1}).setPenWidth(0.2);

    r.addSum(QStringLiteral("TOTALQTDE"), QStringLiteral("CFS_QTDE"));
    r.addSum(QStringLiteral("TOTALESTOCK"), QStringLiteral("CFS_ESTOCK"));
    ReportBand& summary = r.summary().setHeight(8);
    summary.addLine({0, 1, width, 1}).setPenWidth(0.2);
    summary.addLabel({54, 2, 86, 5}, QStringLiteral("Total")).setFont(bold);
    // Positions and widths repeat the CFS_QTDE and CFS_ESTOCK entries of kColumns; a column moved
    // there has to be moved here too, or its total no longer stands beneath it.
    for (const auto& [x, w, total] : {std::tuple{142.0, 22.0, "TOTALQTDE"}, std::tuple{166.0, 24.0, "TOTALESTOCK"}})
        summary.addTotal({x, 2, w, 5}, QString::fromLatin1(total))
            .setDisplayFormat(kAmount)
            .setAlignment(Qt::AlignRight | Qt::AlignTop)
            .setFont(bold);
}

// Defined here because the header only forward-declares the pipeline and report types, and
// unique_ptr needs them complete to delete them. Members go in reverse order of declaration, so
// the report is destroyed before the pipelines it points to.
ConferenceReport::~ConferenceReport() = default;
