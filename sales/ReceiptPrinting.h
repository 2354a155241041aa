#pragma once
// Sending a 48-column receipt (an order's, a pre-sale's, a voucher's, a coupon) to
// the shop's receipt printer, named by the settings PRINTER (its maker) and
// PRINTPORT: the printer is set up and activated, the text printed with its tags
// translated, and the maker's own paper-cut bytes sent after it; the cash drawer
// opens when asked. Nothing is sent to a printer that could not be activated.
// UI thread; never throws (a printer that cannot be activated is the failure the
// caller shows; a failure while printing is logged).

#include "core/base/Outcome.h"

// The maker's cut is PaperCutBytes of the cut table (platform/devices/PaperCutTable.h).
#include "platform/devices/PaperCutTable.h"

#include <QString>
#include <QStringList>

struct ReceiptPrintOptions {
    bool tancaCut = false;   // the pre-sale's cut table, which knows TANCA
    bool openDrawer = false; // "<abre_gaveta>1</abre_gaveta>" after the text
};

// Done when printed; the activation's failure; Nothing when there was nothing to
// print or printing failed (logged; nothing more is sent then).
Outcome PrintReceiptLines(const QStringList& lines, const ReceiptPrintOptions& options = {});
