#pragma once
// Reads the bytes sent to a receipt printer back into what the paper would show:
// the text lines (code page 850 decoded) and the commands in between, named
//   bold(on|off) expanded(on|off) doubleheight(on|off) condensed(on|off)
//   align(left|center|right) feed(n) cut(full|partial) drawer(1|2)
//   barcode(EAN13,789...) qrcode(data) logo raw(hex bytes it does not know)
// so that receipt tests compare texts and commands instead of raw bytes. Styles are
// reported when they change; the reset, code page and line spacing each print starts
// with go to `setup`. Each model is read by its own command set. Pure; never throws.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct PrinterCommand {
    QString text;
    int line = 0; // the number of text lines printed before it
};

struct DecodedPrint {
    QStringList lines;
    QList<PrinterCommand> commands;
    QStringList setup;

    QStringList commandTexts() const;
    // The command texts of one kind ("cut", "barcode", ...).
    QStringList commandsNamed(const QString& name) const;
};

DecodedPrint DecodePrinterOutput(const QByteArray& bytes, int model);
