/*
 * Cancels the terminal's last sale from the idle screen. Control passes through gates that each
 * end or divert the command: no open sale, the supervisor's consent, a last sale found, the
 * cashier's yes. The search and the cancellation each run under their own wait cursor.
 */
#include "pos/forms/LastSaleCancellationCommand.h"

#include "pos/LastSaleCancellation.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/CounterProgram.h"
#include "pos/forms/ReceiptReprintCommand.h"
#include "pos/forms/TFrmSplachCash.h"

#include "core/base/MessageBox.h"
#include "core/forms/OutcomeView.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QPlainTextEdit>

namespace {

// Active() is tested first, so the status field is read only from an open dataset that has a row.
// A closed or empty dataset counts as no sale in progress.
bool saleInProgress(const TDmBasicEcf& ecf)
{
    const ClientDataSet& sale = *ecf.cdsPointSale;
    return sale.Active() && !sale.IsEmpty() &&
           sale.FieldByName(QStringLiteral("POS_STATUS"))->asString() == QString(QChar(SaleStatus::Open));
}

// Restores the cursor on every way out of the scope, an exception included. Not copyable, because
// a second destructor would take one override too many off Qt's stack.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

void RunLastSaleCancellation(QWidget* owner)
{
    if (!DmBasicEcf || saleInProgress(*DmBasicEcf))
        return;
    TDmBasicEcf& ecf = *DmBasicEcf;
    auto* idle = qobject_cast<TFrmSplachCash*>(owner);
    const QString login = idle ? idle->OperatorLogin : QString();
    if (!AskSupervisorPassword(owner, ecf.Connection(), login))
        return;
    // The lambda's end destroys the wait cursor, so the question and the boxes below appear with
    // the normal one.
    const OutcomeWith<LastSale> last = [&] {
        WaitCursor wait;
        return FindLastSale(ecf.Connection(), ecf.TerminalId(), QDate::currentDate());
    }();
    if (!last.ok()) {
        ShowOutcome(owner, last);
    } else if (MsgConfirm(LastSaleQuestion(last.value, ecf.TerminalKind()))) {
        const Outcome cancelled = [&] {
            WaitCursor wait;
            LastSaleCancellationHooks hooks;
            hooks.previewSatCancellation = [owner](const CfeExtract& extract) { return ShowCfeExtractForm(owner, extract); };
            return CancelLastSale(ecf, last.value, hooks);
        }();
        ShowOutcome(owner, cancelled);
    }
    if (idle && idle->edtValue)
        idle->edtValue->setFocus();
}

void ProvideLastSaleCancellation()
{
    CounterCommands().cancelLastSale = [](QWidget* owner) { RunLastSaleCancellation(owner); };
}
