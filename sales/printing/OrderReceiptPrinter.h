#pragma once
// The order's 48-column receipt on the shop's receipt printer: the printer named by
// the settings PRINTER (its maker) and PRINTPORT is activated, the lines are printed
// once with their tags translated, and the maker's paper command follows. The
// printer is let go afterwards in every case. UI thread; a printer that cannot be
// activated shows the activation's error box and gets nothing; a failure while
// printing throws PosPrinterError.

#include <QByteArray>
#include <QString>
#include <QStringList>

// What follows an order's receipt for the maker (upper-cased, trimmed): "EPSON" GS V 1,
// "DARUMA" and "BEMATECH" ESC m, "MECAF" and "DIEBOLD" LF DC1; nothing for the others.
QByteArray OrderPaperCommand(const QString& printerMaker);

// False when the printer could not be activated (nothing was sent).
bool PrintOrderReceipt(const QStringList& lines);
