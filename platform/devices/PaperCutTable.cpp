#include "platform/devices/PaperCutTable.h"

#include <array>

// Byte names: ESC 1B, GS 1D, LF 0A, DC1 11. The command sets' cuts and pulses follow
// the makers' command references; the counter cuts are the point of sale's own
// (GS V 1 for ESC/POS, ESC m for Bematech and Daruma, LF DC1 for Elgin and
// Diebold), and the back office keeps the cuts its receipts always had.

namespace {

QByteArray b(std::initializer_list<int> list)
{
    QByteArray out;
    for (int v : list)
        out.append(char(v & 0xFF));
    return out;
}

const std::array<PaperCutRow, 7>& rows()
{
    static const std::array<PaperCutRow, 7> table{{
        {"EPSON", 1, b({0x1D, 'V', 0}), b({0x1D, 'V', 1}), b({0x1D, 'V', 1}), 0, b({0x1D, 'V', 1}), false,
         b({0x1B, 'p', 0, 50, 200}), b({0x1B, 'p', 1, 50, 200})},
        {"BEMATECH", 2, b({0x1B, 'w'}), b({0x1B, 'm'}), b({0x1B, 'm'}), 0, b({0x1B, 'm'}), false,
         b({0x1B, 'v', 200}), b({0x1B, 0x80, 200})},
        {"DARUMA", 3, b({0x1B, 'm'}), b({0x1B, 'm'}), b({0x1B, 'm'}), 1000, b({0x1B, 'm'}), false, b({0x1B, 'p'}),
         b({0x1B, 'p'})},
        {"ELGIN", 4, b({0x1B, 'w'}), b({0x1B, 'm'}), b({0x0A, 0x11}), 0, QByteArray(), false,
         b({0x1B, 'p', 0, 50, 200}), b({0x1B, 'p', 1, 50, 200})},
        {"DIEBOLD", 5, b({0x1B, 'w'}), b({0x1B, 'm'}), b({0x0A, 0x11}), 0, b({0x0A, 0x11}), false,
         b({0x1B, 'p', 0, 50, 200}), b({0x1B, 'p', 1, 50, 200})},
        {"TANCA", 0, {}, {}, {}, 0, b({0x1B, 'm'}), true, {}, {}},
        {"MECAF", 0, {}, {}, {}, 0, b({0x0A, 0x11}), false, {}, {}},
    }};
    return table;
}

} // namespace

const PaperCutRow* PaperCutForModel(int model)
{
    if (model < 1)
        return nullptr;
    for (const PaperCutRow& r : rows())
        if (r.model == model)
            return &r;
    return nullptr;
}

const PaperCutRow* PaperCutForMaker(const QString& maker)
{
    const QString name = maker.trimmed().toUpper();
    for (const PaperCutRow& r : rows())
        if (name == QLatin1String(r.maker))
            return &r;
    return nullptr;
}

int CounterPrinterModel(int terminalReceiptModel)
{
    return PaperCutForModel(terminalReceiptModel) ? terminalReceiptModel : 1;
}

QByteArray PaperCutBytes(const QString& printerMaker, bool withTanca)
{
    const PaperCutRow* row = PaperCutForMaker(printerMaker);
    if (!row || (row->backOfficeCutNeedsTanca && !withTanca))
        return QByteArray();
    return row->backOfficeCut;
}
