/*
 * Runs the emission of one sale for the screens: it wires the wait window, the TEF vouchers and
 * the report forms into SaleEmission, then shows the boxes the report collected. The report goes
 * back to the caller unchanged, so its boxes must not be shown again.
 */
#include "pos/forms/SaleEmissionScreen.h"

#include "pos/forms/CounterProgram.h"
#include "pos/forms/ReceiptReprintCommand.h"
#include "pos/forms/TFrmEmissorFiscal.h"
#include "pos/forms/TFrmProcessMsgEcf.h"
#include "pos/CounterSale.h"
#include "pos/TDmBasicEcf.h"

#include "core/forms/OutcomeView.h"

#include <QApplication>

SaleEmissionReport RunSaleEmission(QWidget* owner, const SaleToEmit& sale)
{
    SaleEmissionReport report;
    if (!DmBasicEcf) {
        // Without a data module the caller gets NotStored and no boxes, so nothing is shown.
        report.end = EmissionEnd::NotStored;
        return report;
    }
    TDmBasicEcf& ecf = *DmBasicEcf;
    SaleEmissionHooks hooks;
    hooks.waitMessage = [&ecf](const QString& text, bool nfceImage) {
        ShowProcessMessage(text, nfceImage, ecf.TerminalKind() == QLatin1Char('E'));
    };
    hooks.freeWaitMessage = [] { FreeProcessMessage(); };
    hooks.settleTefVouchers = []() -> Outcome {
        // The sale screen is looked up when the hook is called, not when it is built; with none
        // there, there are no vouchers to settle.
        if (!FrmEmissorFiscal)
            return Outcome::NothingToDo();
        return FrmEmissorFiscal->Sale().SettleTefVouchers();
    };
    hooks.dropTefTransactions = [] {
        if (FrmEmissorFiscal)
            FrmEmissorFiscal->Sale().DropTefTransactions();
    };
    // Settled before the emission starts, so the forms and boxes share one parent even if the
    // active window changes meanwhile.
    QWidget* parent = owner ? owner : QApplication::activeWindow();
    hooks.printCfeReport = [parent](const CfeExtract& extract) { return ShowCfeExtractForm(parent, extract); };
    hooks.printNfceReport = [parent](const QByteArray& xml) { return ShowNfceDanfeForm(parent, xml); };
    SaleEmission emission(ecf, hooks);
    report = emission.TransmitSale(sale);
    for (const Outcome& box : report.boxes)
        ShowOutcome(parent, box);
    return report;
}

void ProvideSaleEmission()
{
    CounterCommands().transmitSale = [](const SaleToEmit& sale) { return RunSaleEmission(nullptr, sale); };
}
