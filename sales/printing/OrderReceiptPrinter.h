#pragma once
// The order's 48-column receipt on the shop's receipt printer: the printer named by
// the settings PRINTER (its maker) and PRINTPORT is activated, the lines are printed
// once with their tags translated, and the maker's paper cut (PaperCutBytes, without TANCA) follows. The
// printer is let go afterwards in every case. UI thread; a printer that cannot be
// activated shows the activation's error box and gets nothing; a failure while
// printing throws PosPrinterError.

#include <QByteArray>
#include <QString>
#include <QStringList>

// False when the printer could not be activated (nothing was sent).
bool PrintOrderReceipt(const QStringList& lines);
