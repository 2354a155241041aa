#pragma once
// A receipt printer: settings, a port opened by activate(), and prints of tagged
// receipt text turned into the model's commands (code page 850). Owns its port;
// not thread-safe (the UI thread drives it). Every operation that touches the port
// throws PosPrinterError; a printer that is not active refuses to print.

#include "platform/devices/PosPrinterSettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

class PrinterPort;

class PosPrinter final
{
public:
    PosPrinter();
    ~PosPrinter();
    PosPrinter(const PosPrinter&) = delete;
    PosPrinter& operator=(const PosPrinter&) = delete;

    // Read at activate() (model, port, port control) and at each print (the rest).
    PosPrinterSettings& settings() { return m_settings; }
    const PosPrinterSettings& settings() const { return m_settings; }

    // Checks model and port and opens the port (with port control on it is opened
    // once to prove it and closed again). An active printer is deactivated first.
    void activate();
    void deactivate();
    bool isActive() const { return m_active; }

    // The text with its tags translated, each copy after the printer's reset.
    void print(const QString& text, int copies = 1);
    // Bytes passed through untouched (a maker's own sequence).
    void sendRaw(const QByteArray& bytes);
    // The cuts of the cut table (PaperCutTable.h). A receipt is cut once: a cut that
    // would follow a cut with nothing printed in between (the receipt's own
    // </corte_total>, a second caller) is not sent.
    void cutPaper(bool partial = false);
    // The point of sale's cut after a receipt, with the model's pause before it.
    void cutCounterReceipt();
    // A cut sequence of the caller's table (the back office's maker cuts).
    void cutWith(const QByteArray& cutBytes);
    void openDrawer(int drawer = 1);

    // The bytes print() would send for one copy, from the current settings.
    QByteArray render(const QString& text) const;

private:
    void send(const QByteArray& bytes);
    void writeChunked(PrinterPort& port, const QByteArray& bytes);
    void requireActive() const;
    void sendCut(const QByteArray& bytes);

    PosPrinterSettings m_settings;
    std::unique_ptr<PrinterPort> m_port;
    bool m_active = false;
    // The port and model fixed at activate().
    int m_model = PosModelText;
    QString m_portText;
    bool m_portControl = false;
    // The last thing that reached the paper was a cut.
    bool m_cut = false;
};
