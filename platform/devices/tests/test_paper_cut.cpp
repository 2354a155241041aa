#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"

#include <gtest/gtest.h>

namespace {

QStringList printed(int model, const QString& text, bool counterCut, bool secondCut = false)
{
    PrinterCapture::clear();
    PosPrinter printer;
    printer.settings().model = model;
    printer.settings().port = QStringLiteral("capture:corte");
    printer.activate();
    printer.print(text);
    if (counterCut)
        printer.cutCounterReceipt();
    if (secondCut)
        printer.cutPaper();
    return DecodePrinterOutput(PrinterCapture::take(QStringLiteral("corte")), model).commandTexts();
}

} // namespace

// A counter receipt ends in exactly one cut on every model, however it was asked
// for: the counter's cut alone, the receipt's own cut tag followed by the counter's
// cut, or two callers cutting one after the other.
TEST(PaperCut, EachModelCutsACounterReceiptOnce)
{
    const QString receipt = QStringLiteral("CUPOM\nTOTAL 10,00\n");
    for (int model = 1; model <= 5; ++model) {
        SCOPED_TRACE(model);
        EXPECT_EQ(printed(model, receipt, true).filter(QStringLiteral("cut(")).size(), 1);
        EXPECT_EQ(printed(model, receipt + QStringLiteral("</corte_total>"), true).filter(QStringLiteral("cut(")).size(), 1);
        EXPECT_EQ(printed(model, receipt, true, true).filter(QStringLiteral("cut(")).size(), 1);
        // A cut is never a drawer pulse.
        EXPECT_TRUE(printed(model, receipt, true).filter(QStringLiteral("drawer(")).isEmpty());
    }
    // Something printed after a cut is cut again.
    PrinterCapture::clear();
    PosPrinter printer;
    printer.settings().model = PosModelElgin;
    printer.settings().port = QStringLiteral("capture:corte");
    printer.activate();
    printer.print(QStringLiteral("VIA 1\n"));
    printer.cutCounterReceipt();
    printer.print(QStringLiteral("VIA 2\n"));
    printer.cutCounterReceipt();
    EXPECT_EQ(DecodePrinterOutput(PrinterCapture::take(QStringLiteral("corte")), PosModelElgin)
                  .commandsNamed(QStringLiteral("cut")).size(),
              2);
}

TEST(PaperCut, CounterCutsAndPausesPerModel)
{
    const struct {
        int model;
        QByteArray cut;
        int pauseMs;
    } cases[] = {
        {1, QByteArray("\x1D\x56\x01", 3), 0},
        {2, QByteArray("\x1B\x6D", 2), 0},
        {3, QByteArray("\x1B\x6D", 2), 1000},
        {4, QByteArray("\x0A\x11", 2), 0}, // not the drawer pulse ESC p 0 % P
        {5, QByteArray("\x0A\x11", 2), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const PaperCutRow* row = PaperCutForModel(c.model);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->counterCut, c.cut);
        EXPECT_EQ(row->counterPauseMs, c.pauseMs);
        EXPECT_FALSE(row->drawer1.isEmpty());
        EXPECT_NE(row->drawer1, row->counterCut);
    }
    EXPECT_EQ(PaperCutForModel(0), nullptr);
    EXPECT_EQ(PaperCutForModel(6), nullptr);
}

TEST(PaperCut, CounterDevicesTakeTheTerminalsReceiptModel)
{
    const struct {
        int stored;
        int model;
    } cases[] = {{1, 1}, {3, 3}, {5, 5}, {0, 1}, {-1, 1}, {6, 1}, {13, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CounterPrinterModel(c.stored), c.model) << c.stored;
}

// The back office keeps the cuts its receipts always had, maker by maker.
TEST(PaperCut, BackOfficeCutsByMaker)
{
    const struct {
        const char* maker;
        bool tanca;
        QByteArray bytes;
    } cases[] = {
        {"epson", false, QByteArray("\x1D\x56\x01", 3)},   {" DARUMA ", false, QByteArray("\x1B\x6D", 2)},
        {"Bematech", false, QByteArray("\x1B\x6D", 2)},    {"TANCA", true, QByteArray("\x1B\x6D", 2)},
        {"TANCA", false, QByteArray()},                    {"MECAF", false, QByteArray("\x0A\x11", 2)},
        {"DIEBOLD", false, QByteArray("\x0A\x11", 2)},     {"ELGIN", false, QByteArray()},
        {"", false, QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaperCutBytes(QString::fromLatin1(c.maker), c.tanca), c.bytes) << c.maker << c.tanca;
}
