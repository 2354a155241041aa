#include "sales/ReceiptPrinting.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/devices/PosPrinter.h"

bool PrintReceiptLines(const QStringList& lines, const ReceiptPrintOptions& options)
{
    if (lines.isEmpty())
        return false;
    PosPrinter printer;
    if (!ActivatePosPrinter(printer, PrinterMakerCode(), 0, Config().PRINTPORT.trimmed()))
        return false;
    try {
        printer.print(lines.join(QLatin1Char('\n')));
        printer.cutWith(PaperCutBytes(Config().PRINTER, options.tancaCut));
        if (options.openDrawer)
            printer.print(QStringLiteral("<abre_gaveta>1</abre_gaveta>"));
        printer.deactivate();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro a imprimir[ ") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
        printer.deactivate();
        return false;
    }
}
