/*
 * Joins the lines into one text, sends it followed by the maker's cut and, when asked, the drawer
 * tag, and deactivates an activated printer on both the normal and the failing path.
 */
#include "sales/ReceiptPrinting.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/devices/PosPrinter.h"

Outcome PrintReceiptLines(const QStringList& lines, const ReceiptPrintOptions& options)
{
    if (lines.isEmpty())
        return Outcome::NothingToDo();
    PosPrinter printer;
    if (const Outcome active = ActivatePosPrinter(printer, PrinterMakerCode(), 0, Config().PRINTPORT.trimmed()); !active.ok())
        return active;
    try {
        printer.print(lines.join(QLatin1Char('\n')));
        printer.cutWith(PaperCutBytes(Config().PRINTER, options.tancaCut));
        // The drawer tag goes last, so it is reached only when text and cut were sent without
        // throwing.
        if (options.openDrawer)
            printer.print(QStringLiteral("<abre_gaveta>1</abre_gaveta>"));
        printer.deactivate();
        return Outcome::Success();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro a imprimir[ ") + QString::fromUtf8(e.what()) + QStringLiteral("]"));
        printer.deactivate();
        return Outcome::NothingToDo();
    }
}
