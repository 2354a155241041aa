#pragma once
// The printed forms the issued-document browser makes of its rows: the invoice's
// own printed form drawn from its loaded tree (to the printer or to a PDF file), the
// NFC-e printed form and the SAT extract of a counter sale's stored document, and the
// folder the browser keeps the invoices' PDFs in. UI thread; failures throw with the
// user's reason.

#include "invoicing/PeriodExport.h"
#include "platform/report/widgets/ReportOutput.h"

#include <QDate>
#include <QString>

class TDmDriveSale;

// The writable data folder's "NfeEmitida_yyyy.mm.dd" of the day.
QString IssuedDanfeFolder(const QDate& day);

// Loads the invoice in the module and prints its form with the settings.
void PrintIssuedInvoice(TDmDriveSale& dm, int invoiceId, int companyId, const ReportPrintSettings& settings);

// The export's PDF writer over the module.
void WriteIssuedPdf(TDmDriveSale& dm, const ExportPdfJob& job);
