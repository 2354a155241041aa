#include "sales/printing/OrderReceiptPrinter.h"

#include "sales/ReceiptPrinting.h"

#include "core/base/Config.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/devices/PosPrinter.h"

bool PrintOrderReceipt(const QStringList& lines)
{
    PosPrinter printer;
    if (!ActivatePosPrinter(printer, PrinterMakerCode(), 0, Config().PRINTPORT.trimmed()))
        return false;
    printer.print(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    printer.cutWith(PaperCutBytes(Config().PRINTER, false));
    printer.deactivate();
    return true;
}
