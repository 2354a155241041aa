/*
 * Brings ticked orders into the counter as sales on the sale screen. The dialog only marks orders
 * in the OrderImport object; the import itself runs after the dialog has closed, one order at a
 * time, calling back to the screen through the hooks built here. Once the entry checks pass, each
 * way out, cancelling and errors included, ends in ResetSaleScreen.
 */
#include "pos/forms/OrderImportCommand.h"

#include "pos/OrderImport.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/CounterProgram.h"
#include "pos/forms/TFrmEmissorFiscal.h"
#include "pos/forms/TFrmImportSale.h"
#include "pos/forms/TFrmProcessMsgEcf.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/OutcomeView.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/ui/DBDateEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The hooks hold the screen's pointer and a reference to the data module, so they must not outlive
// either. RunOrderImport keeps them only for its loop.
OrderImportHooks screenHooks(TFrmEmissorFiscal* screen, TDmBasicEcf& ecf)
{
    OrderImportHooks hooks;
    hooks.payment.supervisorConsents = [screen, &ecf](const QString& warning) {
        MsgWarning(warning);
        return AskSupervisorPassword(screen, ecf.Connection(), screen->OperatorLogin, true);
    };
    // With no emission command provided, the transmit hook stays empty. Otherwise the function is
    // copied into the hook, which then no longer depends on the table entry.
    if (const auto& transmit = CounterCommands().transmitSale)
        hooks.payment.transmit = [transmit](QChar kind, const QString& posId, int vouchers) {
            return transmit({.kind = kind, .posId = posId.toInt(), .voucherCount = vouchers}).end;
        };
    hooks.payment.waitMessage = [&ecf](const QString& text) {
        ShowProcessMessage(text, false, ecf.TerminalKind() == QLatin1Char('E'));
    };
    hooks.showSale = [screen](const ImportedSaleScreen& sale) {
        screen->memTicket->clear();
        screen->edtCliente->setText(sale.customer);
        for (const QString& line : sale.receiptLines)
            screen->AddTicketLine(line);
        screen->rcSubTotal->setText(DisplayFormat::FormatMoney(QStringLiteral(",0.00"), sale.subtotal));
    };
    return hooks;
}

} // namespace

void RunOrderImport(QWidget* owner)
{
    auto* screen = qobject_cast<TFrmEmissorFiscal*>(owner);
    if (!screen || !DmBasicEcf || screen->Sale().HasItems())
        return;
    TDmBasicEcf& ecf = *DmBasicEcf;
    try {
        OrderImport import(screen->Sale());
        bool confirmed = false;
        {
            // The dialog lives only in this block: it is gone before the first order is imported,
            // while the ticks stay readable in the import object, which it was given.
            TFrmImportSale dialog(import, screen);
            dialog.dtPedido->setDate(QDate::currentDate());
            // Searches before the dialog opens, so the cashier finds today's orders already
            // listed.
            dialog.btnSearchClick();
            confirmed = dialog.exec() == QDialog::Accepted;
        }
        if (confirmed && import.ConsultationMode())
            MsgInformation(QStringLiteral("Terminal em modo consulta: as vendas marcadas não foram importadas."));
        else if (confirmed) {
            const OrderImportHooks hooks = screenHooks(screen, ecf);
            for (const ImportOrderRow& row : import.TickedOrders()) {
                const ImportedOrder done = import.ImportOrder(row, hooks);
                // The wait window is taken down before any notice or outcome box of this order
                // comes up.
                FreeProcessMessage();
                for (const QString& line : done.payment.receiptLines)
                    screen->AddTicketLine(line);
                for (const QString& notice : done.payment.notices)
                    MsgInformation(notice);
                if (done.end == ImportedOrder::End::Imported && done.payment.printTicket)
                    screen->PrintTicketMemo();
                ShowOutcome(screen, done.outcome);
                // Only Stopped ends the run; with three orders ticked, a Stopped second leaves the
                // third untouched, while any other end goes on to it.
                if (done.end == ImportedOrder::End::Stopped)
                    break;
            }
        }
    } catch (const std::exception& e) {
        // The exception may have come while an order's wait window was still showing, and the
        // loop's own call was then skipped.
        FreeProcessMessage();
        WriteLog(QStringLiteral("Erro Importando Vendas[ ") + ErrorMessage(e) + QStringLiteral("]"));
    }
    screen->ResetSaleScreen();
}

void ProvideOrderImport()
{
    CounterCommands().importSale = [](QWidget* owner) { RunOrderImport(owner); };
}
