#pragma once
// The counter's reprint and mail of receipts as the lists use them: the reprint of a
// list row (the choice of TFrmReprint, then ReprintReceipt with its report forms on
// the screen and its outcome shown), the report forms themselves, and the counter's
// mail dialog: the e-mail dialog on the terminal's company's mail account, its
// attachments by the counter's kind and the body quoting the mailed sale's key.
//
//     ReprintReceipt(this, *DmBasicEcf, {.posId = row.posId, .terminalId = row.terminalId});
//     ShowCounterMail(this, *DmBasicEcf, {.PathAttach = folder, .KeyAccess = key, .subject = s});
//
// UI thread; the dialogs are modal.

#include "pos/ReceiptMail.h"
#include "pos/ReceiptReprint.h"

#include "core/base/Outcome.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QWidget;
class TDmBasicEcf;
class TFrmSendEmail;
struct CfeExtract;

// TFrmReprint, then the receipt reprinted or previewed; false when the cashier left
// the choice.
bool ReprintReceipt(QWidget* owner, TDmBasicEcf& ecf, const ReprintTarget& target);

// The SAT extract and the DANFE NFC-e as report forms on the screen.
Outcome ShowCfeExtractForm(QWidget* parent, const CfeExtract& extract);
Outcome ShowNfceDanfeForm(QWidget* parent, const QByteArray& nfceXml);

struct CounterMailRequest {
    int TypeEmail = cmReceipts; // CounterMailKind
    QString PathAttach;         // the folder of the files offered
    QString KeyAccess;          // quoted in the body
    bool UseAccountant = false; // the accountant's address into an empty "Para"
    QString subject;
    QString sendTo;
};

// The dialog, not yet shown; the terminal's company's mail account is loaded into
// the connection module first.
std::unique_ptr<TFrmSendEmail> MakeCounterMailDialog(QWidget* owner, TDmBasicEcf& ecf, const CounterMailRequest& request);
// That dialog shown modally (it closes only by "&Sair").
void ShowCounterMail(QWidget* owner, TDmBasicEcf& ecf, const CounterMailRequest& request);
