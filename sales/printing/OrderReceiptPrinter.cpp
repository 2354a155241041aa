#include "sales/printing/OrderReceiptPrinter.h"

#include "core/base/Config.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/devices/PosPrinter.h"

QByteArray OrderPaperCommand(const QString& printerMaker)
{
    const QString maker = printerMaker.trimmed().toUpper();
    if (maker == QLatin1String("EPSON"))
        return QByteArray("\x1D\x56\x01", 3);
    if (maker == QLatin1String("DARUMA") || maker == QLatin1String("BEMATECH"))
        return QByteArray("\x1B\x6D", 2);
    if (maker == QLatin1String("MECAF") || maker == QLatin1String("DIEBOLD"))
        return QByteArray("\x0A\x11", 2);
    return QByteArray();
}

bool PrintOrderReceipt(const QStringList& lines)
{
    PosPrinter printer;
    if (!ActivatePosPrinter(printer, PrinterMakerCode(), 0, Config().PRINTPORT.trimmed()))
        return false;
    printer.print(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    const QByteArray paper = OrderPaperCommand(Config().PRINTER);
    if (!paper.isEmpty())
        printer.sendRaw(paper);
    printer.deactivate();
    return true;
}
