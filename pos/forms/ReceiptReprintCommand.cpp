/*
 * Reprints or previews a receipt and prepares the counter's mail dialog. The two report functions
 * turn exceptions into failed outcomes, which lets them serve as hooks for the reprint here and
 * for other commands. ReprintReceipt asks for the mode first and then hands over to the overload
 * that takes the mode and the hooks; the mail dialog is filled completely before its caller shows
 * it.
 */
#include "pos/forms/ReceiptReprintCommand.h"

#include "pos/forms/TFrmReprint.h"
#include "pos/CfeExtractReport.h"
#include "pos/NfceDanfe.h"
#include "pos/TDmBasicEcf.h"

#include "core/conexao/TDmConexao.h"
#include "core/forms/OutcomeView.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "platform/base/TivraError.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/report/widgets/ReportOutput.h"

#include <QApplication>
#include <QTextEdit>

namespace {

// Pairs each override with one restore, also when the reprint throws. Copying is barred because a
// copy would restore a second time.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

Outcome ShowCfeExtractForm(QWidget* parent, const CfeExtract& extract)
{
    try {
        const CfeExtractReport form(extract);
        PrintReport(form.report(), {.device = ReportDevice::Screen, .parent = parent});
        return Outcome::Success();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao imprimir o extrato do CF-e!"), ErrorMessage(e));
    }
}

Outcome ShowNfceDanfeForm(QWidget* parent, const QByteArray& nfceXml)
{
    try {
        // Reading the XML happens inside the try as well, so a document that cannot be read gives
        // the same failed outcome as a report that cannot be shown.
        const NfceDanfeForm form = MakeNfceDanfeForm(NfeXmlReader::read(nfceXml));
        PrintReport(*form.report, {.device = ReportDevice::Screen, .parent = parent});
        return Outcome::Success();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao imprimir a NFC-e"), ErrorMessage(e));
    }
}

// The result tells only whether the cashier made a choice: a reprint that fails shows its outcome
// and still returns true.
bool ReprintReceipt(QWidget* owner, TDmBasicEcf& ecf, const ReprintTarget& target)
{
    TFrmReprint choice(owner);
    if (choice.exec() != QDialog::Accepted)
        return false;
    const ReprintMode mode = choice.Preview() ? ReprintMode::Preview : ReprintMode::Reprint;
    ReceiptReprintHooks hooks;
    hooks.previewCfe = [owner](const CfeExtract& extract) { return ShowCfeExtractForm(owner, extract); };
    hooks.previewNfce = [owner](const QByteArray& xml) { return ShowNfceDanfeForm(owner, xml); };
    const Outcome done = [&] {
        WaitCursor wait;
        // Four arguments select the other overload, the one that does the work, so this is no
        // recursion.
        return ReprintReceipt(ecf, target, mode, hooks);
    }();
    // An outcome of kind Nothing has no box; success and failure are both passed on to
    // ShowOutcome.
    if (done.kind != Outcome::Nothing)
        ShowOutcome(owner, done);
    return true;
}

std::unique_ptr<TFrmSendEmail> MakeCounterMailDialog(QWidget* owner, TDmBasicEcf& ecf, const CounterMailRequest& request)
{
    // The account is the terminal's company, whatever row the connection module held.
    if (DmConexao)
        DmConexao->LoadCompanyMail(ecf.CompanyId());
    auto dialog = std::make_unique<TFrmSendEmail>(owner);
    dialog->TypeEmail = request.TypeEmail;
    dialog->PathAttach = request.PathAttach;
    dialog->KeyAccess = request.KeyAccess;
    dialog->UseAccountant = request.UseAccountant;
    dialog->AttachPatterns = CounterMailPatterns(request.TypeEmail);
    // Read from the module's settings now and copied into the body lambda below, which may run
    // long after this function has returned.
    const CounterMailShop shop{ecf.Setting("COP_FANTASY").trimmed(), ecf.Setting("COP_DOC").trimmed(),
                               ecf.Setting("CIT_UF").trimmed(), ecf.TerminalKind()};
    // The lambda takes the raw pointer because the unique_ptr is moved out to the caller. It is
    // stored in the dialog itself, so the pointer is good as long as the lambda is there to be
    // called. It reads TypeEmail and KeyAccess at each call, so a later change to either reaches
    // the body, whereas AttachPatterns stays as computed from the request.
    TFrmSendEmail* d = dialog.get();
    dialog->BodyLines = [d, shop] { return CounterMailBody(d->TypeEmail, shop, d->KeyAccess); };
    dialog->edtSubject->setText(request.subject);
    dialog->reSendTo->setPlainText(request.sendTo);
    return dialog;
}

void ShowCounterMail(QWidget* owner, TDmBasicEcf& ecf, const CounterMailRequest& request)
{
    const std::unique_ptr<TFrmSendEmail> dialog = MakeCounterMailDialog(owner, ecf, request);
    dialog->exec();
}
