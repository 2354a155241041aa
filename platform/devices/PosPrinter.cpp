/*
 * Turns tagged text into printer bytes and remembers whether the paper already ends in a cut.
 * activate() fixes the model, port and port mode; printing, cutting and drawer calls then require
 * an active printer and pass their bytes through send(), which uses the held port or opens one for
 * that call. print() and sendCut() keep the cut flag that the cutting methods consult.
 */
#include "platform/devices/PosPrinter.h"

#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinterError.h"
#include "platform/devices/PrinterCommandSet.h"
#include "platform/devices/PrinterPort.h"
#include "platform/devices/ReceiptMarkup.h"

#include <QThread>

#include <algorithm>

namespace {

PrinterPortAddress parseOrThrow(const QString& port)
{
    QString error;
    const std::optional<PrinterPortAddress> address = PrinterPortAddress::parse(port, &error);
    if (!address)
        throw PosPrinterError(error);
    return *address;
}

} // namespace

PosPrinter::PosPrinter() = default;

// Defined here because the header only forward-declares PrinterPort, and unique_ptr needs the
// complete type to delete it.
PosPrinter::~PosPrinter() = default;

void PosPrinter::activate()
{
    // Releases the old port before opening again, and leaves the printer inactive if a check or
    // the opening below throws.
    deactivate();
    const int model = m_settings.model;
    if (model < PosModelText || model > PosModelDiebold)
        throw PosPrinterError(QStringLiteral("Modelo de impressora inválido: %1").arg(model));
    const PrinterPortAddress address = parseOrThrow(m_settings.port);
    std::unique_ptr<PrinterPort> port = OpenPrinterPort(address);
    m_model = model;
    m_portText = m_settings.port;
    m_portControl = m_settings.portControl;
    // With port control on, the local port is not kept and closes when this function returns.
    if (!m_portControl)
        m_port = std::move(port);
    m_active = true;
    m_cut = false;
}

void PosPrinter::deactivate()
{
    m_port.reset();
    m_active = false;
}

QByteArray PosPrinter::render(const QString& text) const
{
    const QList<ReceiptStep> steps = ParseReceiptMarkup(text, m_settings.translateTags, m_settings.ignoreTags);
    // Before activation the model comes from the settings, so text can be rendered without a port.
    const int model = m_active ? m_model : m_settings.model;
    const PrinterCommandSet* set = PrinterCommandSet::forModel(model);
    if (!set)
        return RenderPlainText(steps, m_settings);
    return set->setup(m_settings) + set->render(steps, m_settings);
}

void PosPrinter::print(const QString& text, int copies)
{
    requireActive();
    const QByteArray one = render(text);
    QByteArray all;
    all.reserve(one.size() * std::max(copies, 1));
    // A copies value below 1 still prints once.
    for (int i = 0; i < std::max(copies, 1); ++i)
        all += one;
    send(all);
    // Whether the paper now ends in a cut: the last step that puts something on it
    // decides.
    for (const ReceiptStep& step : ParseReceiptMarkup(text, m_settings.translateTags, m_settings.ignoreTags)) {
        switch (step.kind) {
        case ReceiptStep::Kind::Cut: m_cut = true; break;
        // Text can only clear the flag: after a cut, an empty text keeps it and "X" resets it.
        case ReceiptStep::Kind::Text: m_cut = m_cut && step.text.isEmpty(); break;
        case ReceiptStep::Kind::LineEnd:
        case ReceiptStep::Kind::Barcode:
        case ReceiptStep::Kind::QrCode:
        case ReceiptStep::Kind::Logo: m_cut = false; break;
        default: break;
        }
    }
}

void PosPrinter::sendRaw(const QByteArray& bytes)
{
    requireActive();
    send(bytes);
}

void PosPrinter::cutPaper(bool partial)
{
    requireActive();
    if (m_cut)
        return;
    const PrinterCommandSet* set = PrinterCommandSet::forModel(m_model);
    if (!set) {
        // Without a command set, blank lines stand in for the cut, and the flag is set even when
        // the line count is 0.
        send(QByteArray(std::max(m_settings.linesBetweenReceipts, 0), '\n'));
        m_cut = true;
        return;
    }
    sendCut(set->feed(m_settings.linesBetweenReceipts) + set->cut(partial));
}

void PosPrinter::cutCounterReceipt()
{
    requireActive();
    const PaperCutRow* row = PaperCutForModel(m_model);
    // Tested before the pause, so a receipt already cut costs no wait. The pause, 1000 ms for
    // DARUMA, blocks the calling thread.
    if (!row || m_cut)
        return;
    if (row->counterPauseMs > 0)
        QThread::msleep(row->counterPauseMs);
    sendCut(row->counterCut);
}

void PosPrinter::cutWith(const QByteArray& cutBytes)
{
    requireActive();
    if (!m_cut)
        sendCut(cutBytes);
}

void PosPrinter::sendCut(const QByteArray& bytes)
{
    send(bytes);
    // An empty sequence cuts nothing, so the flag stays false and a later cut can still go out.
    m_cut = !bytes.isEmpty();
}

void PosPrinter::openDrawer(int drawer)
{
    requireActive();
    if (const PrinterCommandSet* set = PrinterCommandSet::forModel(m_model))
        send(set->drawer(drawer));
}

void PosPrinter::send(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // m_port is null under port control; the port is then opened for this call and closed on
    // return.
    if (m_port) {
        writeChunked(*m_port, bytes);
        return;
    }
    std::unique_ptr<PrinterPort> port = OpenPrinterPort(parseOrThrow(m_portText));
    writeChunked(*port, bytes);
}

void PosPrinter::writeChunked(PrinterPort& port, const QByteArray& bytes)
{
    const int lines = m_settings.bufferLines;
    if (lines <= 0) {
        port.write(bytes);
        return;
    }
    qsizetype start = 0;
    int count = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Splits after every bufferLines line feeds: with 2, "a\nb\nc" is written as "a\nb\n" and
        // then "c" by the tail write below.
        if (bytes.at(i) == '\n' && ++count == lines) {
            port.write(bytes.mid(start, i + 1 - start));
            start = i + 1;
            count = 0;
        }
    }
    if (start < bytes.size())
        port.write(bytes.mid(start));
}

void PosPrinter::requireActive() const
{
    if (!m_active)
        throw PosPrinterError(QStringLiteral("A impressora não está ativa"));
}
