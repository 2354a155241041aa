/*
 * Draws stored invoices and counter-sale documents, on the printer or into a PDF. WriteIssuedPdf
 * picks the route by the job's kind: an invoice is loaded into the module and drawn by
 * PrintIssuedInvoice, while the other two kinds are drawn from the job's XML and leave the module
 * as it was.
 */
#include "invoicing/forms/IssuedDocumentPrints.h"

#include "core/conexao/TDmConexao.h"
#include "invoicing/DriveSaleReport.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/report/ReportError.h"
#include "pos/CfeEmission.h"
#include "pos/CfeExtractReport.h"
#include "pos/NfceDanfe.h"

#include <QStandardPaths>

namespace {

// Gives an empty text when the connection module is missing or its company dataset is closed or
// empty, so the extract is still drawn, with blank shop fields.
QString companyText(const char* field)
{
    if (!DmConexao || !DmConexao->cdsCompany->Active() || DmConexao->cdsCompany->IsEmpty())
        return QString();
    return DmConexao->cdsCompany->FieldByName(QString::fromLatin1(field))->asString().trimmed();
}

} // namespace

QString IssuedDanfeFolder(const QDate& day)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/NfeEmitida_") +
           day.toString(QStringLiteral("yyyy.MM.dd"));
}

void PrintIssuedInvoice(TDmDriveSale& dm, int invoiceId, int companyId, const ReportPrintSettings& settings)
{
    if (!DmConexao)
        throw ReportError(QStringLiteral("Conexão não iniciada."));
    dm.OpenInvoice(invoiceId, companyId);
    if (!dm.HasInvoice())
        throw ReportError(QStringLiteral("NF-e %1 não encontrada.").arg(invoiceId));
    // The report is built over cdsCompany, so this company's row has to be there first.
    DmConexao->LoadCompanyMail(companyId);
    DriveSaleReport report(dm, *DmConexao->cdsCompany);
    PrintReport(report.report(), settings);
}

void WriteIssuedPdf(TDmDriveSale& dm, const ExportPdfJob& job)
{
    switch (job.kind) {
    case ExportPdfJob::Invoice:
        PrintIssuedInvoice(dm, job.invoiceId, job.companyId, {.device = ReportDevice::Pdf, .fileName = job.path});
        break;
    case ExportPdfJob::Nfce: {
        const NfceDanfeForm form = MakeNfceDanfeForm(NfeXmlReader::read(job.xml));
        RenderReportPdf(*form.report, job.path);
        break;
    }
    // The sale argument is left empty, and the shop texts come from the company row already
    // loaded; this case loads none.
    case ExportPdfJob::Sat: {
        CfeExtractShop shop;
        shop.fantasy = companyText("COP_FANTASY");
        shop.name = companyText("COP_NAME");
        shop.document = companyText("COP_DOC");
        const CfeExtractReport extract(CfeExtractOf(ReadEmittedCfe(job.xml), CfeSale{}, shop));
        RenderReportPdf(extract.report(), job.path);
        break;
    }
    }
}
