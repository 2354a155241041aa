#include "sales/ReceiptPrinting.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/devices/PosPrinter.h"

QByteArray PaperCutBytes(const QString& printerMaker, bool withTanca)
{
    const QString maker = printerMaker.trimmed().toUpper();
    if (maker == QLatin1String("EPSON"))
        return QByteArray("\x1D\x56\x01", 3);
    if (maker == QLatin1String("DARUMA") || maker == QLatin1String("BEMATECH") ||
        (withTanca && maker == QLatin1String("TANCA")))
        return QByteArray("\x1B\x6D", 2);
    if (maker == QLatin1String("MECAF") || maker == QLatin1String("DIEBOLD"))
        return QByteArray("\x0A\x11", 2);
    return QByteArray();
}

Outcome PrintReceiptLines(const QStringList& lines, const ReceiptPrintOptions& options)
{
    if (lines.isEmpty())
        return Outcome::NothingToDo();
    PosPrinter printer;
    if (const Outcome active = ActivatePosPrinter(printer, PrinterMakerCode(), 0, Config().PRINTPORT.trimmed()); !active.ok())
        return active;
    try {
        printer.print(lines.join(QLatin1Char('\n')));
        const QByteArray cut = PaperCutBytes(Config().PRINTER, options.tancaCut);
        if (!cut.isEmpty())
            printer.sendRaw(cut);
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
