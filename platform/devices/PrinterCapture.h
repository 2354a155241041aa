#pragma once
// The store behind the port text "capture" (or "capture:name"): what receipt printers
// wrote there, kept per name until a test takes it. Lets receipt tests read back what
// was printed without a printer (decode it with DecodePrinterOutput). Thread-safe.

#include <QByteArray>
#include <QString>

class PrinterCapture final
{
public:
    PrinterCapture() = delete;

    static void append(const QString& name, const QByteArray& bytes);
    // Everything written to the name so far.
    static QByteArray bytes(const QString& name = QString());
    // The same, emptying it.
    static QByteArray take(const QString& name = QString());
    // Number of separate writes to the name since it was last taken or cleared.
    static int writeCount(const QString& name = QString());
    static void clear();
};
