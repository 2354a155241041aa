#pragma once
// The order's 48-column receipt on the shop's receipt printer: the printer named by
// the settings PRINTER (its maker) and PRINTPORT is activated, the lines are printed
// once with their tags translated, and the maker's paper cut (PaperCutBytes, without TANCA) follows. The
// printer is let go afterwards in every case. UI thread; a printer that cannot be
// activated gets nothing (the activation's failure comes back); a failure while
// printing throws PosPrinterError.

#include "core/base/Outcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Done, or the activation's failure (nothing was sent).
Outcome PrintOrderReceipt(const QStringList& lines);
