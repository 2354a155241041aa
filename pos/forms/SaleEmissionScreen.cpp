#include "pos/forms/SaleEmissionScreen.h"

#include "pos/forms/CounterProgram.h"
#include "pos/forms/TFrmEmissorFiscal.h"
#include "pos/forms/TFrmProcessMsgEcf.h"
#include "pos/CfeExtractReport.h"
#include "pos/CounterSale.h"
#include "pos/NfceDanfe.h"
#include "pos/TDmBasicEcf.h"

#include "core/forms/OutcomeView.h"
#include "platform/base/TivraError.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/report/widgets/ReportOutput.h"

#include <QApplication>

SaleEmissionReport RunSaleEmission(QWidget* owner, const SaleToEmit& sale)
{
    SaleEmissionReport report;
    if (!DmBasicEcf) {
        report.end = EmissionEnd::NotStored;
        return report;
    }
    return RunSaleEmission(owner, *DmBasicEcf, sale);
}

SaleEmissionReport RunSaleEmission(QWidget* owner, TDmBasicEcf& ecf, const SaleToEmit& sale)
{
    SaleEmissionReport report;
    SaleEmissionHooks hooks;
    hooks.waitMessage = [&ecf](const QString& text, bool nfceImage) {
        ShowProcessMessage(text, nfceImage, ecf.TerminalKind() == QLatin1Char('E'));
    };
    hooks.freeWaitMessage = [] { FreeProcessMessage(); };
    hooks.settleTefVouchers = []() -> Outcome {
        if (!FrmEmissorFiscal)
            return Outcome::NothingToDo();
        return FrmEmissorFiscal->Sale().SettleTefVouchers();
    };
    hooks.dropTefTransactions = [] {
        if (FrmEmissorFiscal)
            FrmEmissorFiscal->Sale().DropTefTransactions();
    };
    QWidget* parent = owner ? owner : QApplication::activeWindow();
    hooks.printCfeReport = [parent](const CfeExtract& extract) -> Outcome {
        try {
            const CfeExtractReport form(extract);
            PrintReport(form.report(), {.device = ReportDevice::Screen, .parent = parent});
            return Outcome::Success();
        } catch (const std::exception& e) {
            return Outcome::Failure(QStringLiteral("Erro ao imprimir o extrato do CF-e!"), ErrorMessage(e));
        }
    };
    hooks.printNfceReport = [parent](const QByteArray& xml) -> Outcome {
        try {
            const NfceDanfeForm form = MakeNfceDanfeForm(NfeXmlReader::read(xml));
            PrintReport(*form.report, {.device = ReportDevice::Screen, .parent = parent});
            return Outcome::Success();
        } catch (const std::exception& e) {
            return Outcome::Failure(QStringLiteral("Erro ao imprimir a NFC-e"), ErrorMessage(e));
        }
    };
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
