#pragma once
// A counter receipt again, for a sale of a list row (the reprint list of Ctrl+M and
// the document list): reprinted on this terminal's receipt printer or previewed, the
// NFC-e's DANFE or the SAT extract from the document stored with the sale. A SAT
// sale whose access key was never stored is first fetched from the unit by its
// session number; the sale and a new XML row keep what the unit answered, and the
// extract is made from the CF-e just fetched. A cancelled sale is skipped. The kind
// of document is the row's terminal's; the printer is this terminal's.
//
//     ReceiptReprintHooks hooks;               // the report forms on the screen
//     hooks.previewCfe = ...; hooks.previewNfce = ...;
//     ShowOutcome(owner, ReprintReceipt(ecf, {.posId = row.posId, .terminalId = row.terminalId},
//                                       ReprintMode::Reprint, hooks));
//
// Also the files a mail of receipts attaches (the stored XML and its PDF). Borrows
// the data module (its sale datasets are reopened). QtCore; UI thread.

#include "core/base/Outcome.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Report;
class TDmBasicEcf;
struct CfeExtract;

enum class ReprintMode { Reprint, Preview };

// A row of a sale list.
struct ReprintTarget {
    int posId = 0;
    int terminalId = 0; // the row's PST_ID
};

struct ReceiptReprintHooks {
    // The report forms shown on the screen (the preview, and the DANFE of a terminal
    // whose DANFE is the report form). Unset: Nothing is shown.
    std::function<Outcome(const CfeExtract& extract)> previewCfe;
    std::function<Outcome(const QByteArray& nfceXml)> previewNfce;
};

// Done (nothing to say) once the receipt went out; Nothing for a sale not found or
// cancelled, or one without a document; Refused/Failed with the reason otherwise
// (the NFC-e client not configured, the printer not activated, the SAT unit's
// answer to the session).
Outcome ReprintReceipt(TDmBasicEcf& ecf, const ReprintTarget& target, ReprintMode mode,
                       const ReceiptReprintHooks& hooks = {});

// The terminal kind of a terminal row ('E', 'S', 'N'); a null QChar when the row
// does not exist.
QChar TerminalKindOf(TDmBasicEcf& ecf, int terminalId);

// The mail of receipts: for each target, its authorised XML written into `folder` as
// key + "-Processado.xml" and its PDF as key + ".pdf" through `writePdf` (the DANFE
// or the extract as a report form). A sale without key gets no PDF; an NFC-e whose
// client cannot be configured gets none either (its reason in `skipped`). Failed
// when a file cannot be written. The value: the access keys of the sales mailed.
struct ReceiptMailFiles {
    QStringList keys;
    QStringList skipped; // what was left out and why
};
using WritePdf = std::function<void(const Report& report, const QString& fileName)>;
OutcomeWith<ReceiptMailFiles> WriteReceiptMailFiles(TDmBasicEcf& ecf, const QList<ReprintTarget>& targets,
                                                    const QString& folder, const WritePdf& writePdf);
