#pragma once
// The printed fiscal documents sent to a report device: the DANFE of a stored
// nfeProc, the correction letter of a stored procEventoNFe and the DAMDFE of a
// stored mdfeProc, each to the preview, a printer or a PDF file as the settings say.
// UI thread. Throws FiscalError when the XML cannot give the document (its message
// is for the user) and ReportError when the output fails (a PDF that cannot be
// written, a missing printer).
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/report/widgets/ReportOutput.h"
#include <QByteArray>

// False when the user cancelled the print dialog.
bool PrintDanfe(const QByteArray& nfeProc, const DanfeOptions& options, const ReportPrintSettings& settings);
bool PrintCorrectionLetter(const QByteArray& procEvento, const ReportPrintSettings& settings,
                           const QString& issuerName = {});
bool PrintDamdfe(const QByteArray& mdfeProc, const ReportPrintSettings& settings);
