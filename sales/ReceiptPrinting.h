#pragma once
// Sending a 48-column receipt (an order's, a pre-sale's, a voucher's, a coupon) to
// the shop's receipt printer, named by the settings PRINTER (its maker) and
// PRINTPORT: the printer is set up and activated, the text printed with its tags
// translated, and the maker's own paper-cut bytes sent after it; the cash drawer
// opens when asked. Nothing is sent to a printer that could not be activated.
// UI thread; never throws (a printer that cannot be activated is the failure the
// caller shows; a failure while printing is logged).

#include "core/base/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The bytes that cut the paper for the PRINTER maker (trimmed, any case): "EPSON"
// GS V 1; "DARUMA" and "BEMATECH" ESC m, and "TANCA" too where `withTanca`; "MECAF"
// and "DIEBOLD" LF DC1; nothing for any other maker.
QByteArray PaperCutBytes(const QString& printerMaker, bool withTanca);

struct ReceiptPrintOptions {
    bool tancaCut = false;   // the pre-sale's cut table, which knows TANCA
    bool openDrawer = false; // "<abre_gaveta>1</abre_gaveta>" after the text
};

// Done when printed; the activation's failure; Nothing when there was nothing to
// print or printing failed (logged; nothing more is sent then).
Outcome PrintReceiptLines(const QStringList& lines, const ReceiptPrintOptions& options = {});
