#include "pos/SaleEmission.h"

#include "pos/NfceDanfe.h"
#include "pos/NfceEmission.h"
#include "pos/TDmBasicEcf.h"

#include "core/system/PosPrinterSetup.h"
#include "platform/base/TivraError.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"

// The NFC-e branch of the dispatch: the emission routine (number, note, signature,
// sending or off-line emission, the late number voided), then, for a sale just paid,
// the DANFE on the receipt printer with the TEF vouchers and the drawer, or the
// report form.
namespace {

EmissionEnd endOf(NfceEmission::End end)
{
    switch (end) {
    case NfceEmission::End::Emitted:
        return EmissionEnd::Emitted;
    case NfceEmission::End::EmittedOffLine:
        return EmissionEnd::EmittedOffLine;
    case NfceEmission::End::Refused:
        return EmissionEnd::RefusedCancelled;
    case NfceEmission::End::NotStored:
        return EmissionEnd::NotStored;
    case NfceEmission::End::Unconfirmed:
    case NfceEmission::End::NotConfigured:
        break;
    }
    // The sale stays completed without its document's data.
    return EmissionEnd::Unconfirmed;
}

void printOnReceiptPrinter(SaleEmission& emission, const SaleToEmit& sale, const QByteArray& xml,
                           SaleEmissionReport& report)
{
    TDmBasicEcf& ecf = emission.Ecf();
    emission.ShowProcessMessage(QStringLiteral("Imprimindo NFC-e"), true);
    PosPrinter printer;
    const Outcome active =
        ActivatePosPrinter(printer, CounterPrinterModel(ecf.Setting("PST_SATMODELPRINT").toInt()),
                           ecf.Setting("PST_LINEBUFFER").toInt(), ecf.Setting("PST_PORT").trimmed());
    if (!active.ok()) {
        report.boxes << active;
        return;
    }
    const OutcomeWith<NfceSale> read = ReadNfceSale(ecf, sale.posId, emission.TerminalId());
    const Outcome printed =
        PrintNfceDanfe(printer, xml, read.ok() && NfceDanfeNeedsSecondCopy(read.value.payments));
    if (!printed.ok())
        report.boxes << printed;
    emission.PrintTefVouchers(report);
    if (ecf.Setting("PST_OPENBOX").trimmed() == QLatin1String("S")) {
        try {
            printer.print(QStringLiteral("<abre_gaveta>1</abre_gaveta>"));
        } catch (const std::exception& e) {
            report.boxes << Outcome::Failure(ErrorMessage(e));
        }
    }
    printer.deactivate();
}

} // namespace

void EmitConsumerNfeSale(SaleEmission& emission, const SaleToEmit& sale, SaleEmissionReport& report)
{
    NfceHooks hooks;
    hooks.progress = [&emission](const QString& text) { emission.ShowProcessMessage(text, true); };
    hooks.cancelSale = [&emission, &report](const QString& reason) {
        return emission.CancelRefusedSale(report, reason);
    };
    const OutcomeWith<NfceEmission> r = EmitConsumerNfe(emission.Ecf(), sale.posId, emission.TerminalId(), sale.mode,
                                                        sale.anonymousConsumer, hooks);
    report.end = endOf(r.value.end);
    report.key = r.value.key;
    report.number = int(r.value.number);
    // The off-line fall-back's reason was in the wait window; the refusal's box is
    // the cancellation's own.
    if (r.value.end != NfceEmission::End::Refused && r.value.end != NfceEmission::End::EmittedOffLine &&
        (!r.ok() || !r.message.isEmpty()))
        report.boxes << static_cast<const Outcome&>(r);
    const bool emitted =
        r.value.end == NfceEmission::End::Emitted || r.value.end == NfceEmission::End::EmittedOffLine;
    if (emitted && r.value.print && emission.Ecf().Setting("PST_SATMODELPRINT").toInt() >= 1) {
        printOnReceiptPrinter(emission, sale, r.value.xml, report);
        return;
    }
    if (emitted && r.value.print && emission.Hooks().printNfceReport) {
        const Outcome printed = emission.Hooks().printNfceReport(r.value.xml);
        if (!printed.ok())
            report.boxes << printed;
    }
    // A sale that stands (with its note, or completed without one) has its card
    // payment confirmed with its vouchers; a cancelled one had it dropped.
    if (sale.mode.isEmpty() && r.value.end != NfceEmission::End::Refused && r.value.end != NfceEmission::End::NotStored)
        emission.PrintTefVouchers(report);
}
