/*
 * Turns the configured printer maker into a model number and brings a printer up with the fixed
 * receipt layout, returning any exception as a failure outcome. The two functions do not call each
 * other; the caller passes the model in.
 */
#include "core/system/PosPrinterSetup.h"

#include "core/base/Config.h"
#include "platform/devices/PosPrinter.h"
#include "platform/devices/PosPrinterError.h"

#include <exception>

int PrinterMakerCode()
{
    // " Epson " and "epson" both become "EPSON"; an empty or unknown maker falls through to the
    // plain text model.
    const QString maker = Config().PRINTER.trimmed().toUpper();
    if (maker == QLatin1String("EPSON"))
        return PosModelEpson;
    if (maker == QLatin1String("BEMATECH"))
        return PosModelBematech;
    if (maker == QLatin1String("DARUMA"))
        return PosModelDaruma;
    if (maker == QLatin1String("ELGIN"))
        return PosModelElgin;
    if (maker == QLatin1String("DIEBOLD"))
        return PosModelDiebold;
    return PosModelText;
}

Outcome ActivatePosPrinter(PosPrinter& printer, int model, int bufferLines, const QString& port)
{
    const QString caption = QStringLiteral("Erro ao Ativar POS, Verifique a Impressora Não Fiscal!");
    try {
        // The printer is taken down before its settings change and activated only once all are
        // set. The settings are a reference, so the assignments act on the printer directly.
        printer.deactivate();
        PosPrinterSettings& s = printer.settings();
        s.model = model;
        s.port = port;
        s.bufferLines = bufferLines;
        s.linesBetweenReceipts = 5;
        s.lineSpacing = 0;
        s.columns = 48;
        s.portControl = false;
        s.translateTags = true;
        s.ignoreTags = false;
        s.barcode.showCode = true;
        s.barcode.lineWidth = 1;
        s.barcode.height = 0;
        s.qrcode.type = 2;
        s.qrcode.moduleWidth = 4;
        s.qrcode.errorLevel = 0;
        s.logo.keyCode1 = 32;
        s.logo.keyCode2 = 32;
        s.logo.factorX = 4;
        s.logo.factorY = 4;
        printer.activate();
        return Outcome::Success();
    } catch (const PosPrinterError& e) {
        // The reason is appended straight after the caption's exclamation mark.
        return Outcome::Failure(caption + e.message());
    } catch (const std::exception& e) {
        return Outcome::Failure(caption + QString::fromLocal8Bit(e.what()));
    }
}
