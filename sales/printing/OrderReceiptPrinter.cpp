/*
 * Joins the receipt lines into one text and sends it in a single print call before the cut; the
 * early return keeps a printer that failed to activate from being used.
 */
#include "sales/printing/OrderReceiptPrinter.h"

#include "sales/ReceiptPrinting.h"

#include "core/base/Config.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/devices/PosPrinter.h"

Outcome PrintOrderReceipt(const QStringList& lines)
{
    PosPrinter printer;
    if (const Outcome active = ActivatePosPrinter(printer, PrinterMakerCode(), 0, Config().PRINTPORT.trimmed()); !active.ok())
        return active;
    printer.print(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    printer.cutWith(PaperCutBytes(Config().PRINTER, false));
    printer.deactivate();
    return Outcome::Success();
}
