/*
 * Each function builds its report from the stored XML, so a refused document throws before any
 * output starts, and then passes it to PrintReport. The report object is a named local, which
 * keeps it alive throughout the printing.
 */
#include "platform/fiscal/print/widgets/FiscalPrintOutput.h"

#include "platform/fiscal/print/CorrectionLetterReport.h"
#include "platform/fiscal/print/DamdfeReport.h"

bool PrintDanfe(const QByteArray& nfeProc, const DanfeOptions& options, const ReportPrintSettings& settings)
{
    const DanfeReport danfe(nfeProc, options);
    return PrintReport(danfe.report(), settings);
}

bool PrintCorrectionLetter(const QByteArray& procEvento, const ReportPrintSettings& settings, const QString& issuerName)
{
    const CorrectionLetterReport letter(procEvento, issuerName);
    return PrintReport(letter.report(), settings);
}

bool PrintDamdfe(const QByteArray& mdfeProc, const ReportPrintSettings& settings)
{
    const DamdfeReport damdfe(mdfeProc);
    return PrintReport(damdfe.report(), settings);
}
