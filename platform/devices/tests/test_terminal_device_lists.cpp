/*
 * Pins the size of the fiscal and receipt printer model lists and the text at chosen positions, so
 * that a reordered list fails here.
 */
#include "platform/devices/TerminalDeviceLists.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Terminal rows keep the position, so an entry moved in a list changes what every
// stored terminal means.
TEST(TerminalDeviceLists, PositionsTheTerminalRowsStore)
{
    const struct {
        const char* name;
        const QStringList& list;
        int size;
        int position;
        const char* text;
    } cases[] = {
        {"fiscal_none_chosen_first", FiscalPrinterModelList(), 18, 0, "Procurar"},
        {"fiscal_first_model", FiscalPrinterModelList(), 18, 1, "ecfNaoFiscal"},
        {"fiscal_epson", FiscalPrinterModelList(), 18, 13, "ecfEpson"},
        {"fiscal_last_model", FiscalPrinterModelList(), 18, 17, "ecfECFVirtual"},
        {"receipt_text_first", ReceiptPrinterModelList(), 14, 0, "ppTexto"},
        {"receipt_diebold", ReceiptPrinterModelList(), 14, 5, "ppEscDiebold"},
        {"receipt_last", ReceiptPrinterModelList(), 14, 13, "ppExterno"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size catches an entry added or removed behind the checked positions, which the text
        // comparison alone would miss. QStringList::value gives an empty string for a position out
        // of range, so a shortened list fails instead of crashing.
        EXPECT_EQ(c.list.size(), c.size);
        EXPECT_EQ(c.list.value(c.position), QString::fromUtf8(c.text));
    }
}

} // namespace
