/*
 * Prints tagged receipt text through PosPrinter and checks it as decoded lines and commands, and
 * as raw bytes. Output mostly goes to a capture port, from which PrinterCapture::take hands the
 * bytes to DecodePrinterOutput together with the model, since the same bytes can mean different
 * commands on different models. Tests that need no port call render() instead. Captures are shared
 * by the whole program, so the tests that read one clear them first. The last tests cover refused
 * settings and a port that is a real file.
 */
#include "platform/devices/PosPrinter.h"
#include "platform/devices/PosPrinterError.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"

#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A receipt with every tag the receipts use: a centred bold title, plain lines with
// Portuguese letters, a bar code, a QR code, the cut and the drawer.
const QString kReceipt = QStringLiteral(
    "<ce><n>PADARIA SÃO JOÃO</n></ce>\n"
    "Pão francês                  2 x 0,75     1,50\n"
    "<ean13>7891234567895</ean13>"
    "<qrcode>https://nfce.fazenda.gov.br/qr?p=3524</qrcode>"
    "<c><n>Obrigado pela preferência</c></n>\n"
    "</corte_total>"
    "<abre_gaveta>1</abre_gaveta>");

// The text lines expected from kReceipt on the models with commands. The bar code and QR data are
// missing here because the decoder reports them as commands; the plain text model prints them as
// lines.
const QStringList kReceiptLines = {
    QStringLiteral("PADARIA SÃO JOÃO"),
    QStringLiteral("Pão francês                  2 x 0,75     1,50"),
    QStringLiteral("Obrigado pela preferência"),
};

// One printer model with what the decoder must report for kReceipt.
struct ModelCase {
    const char* name;
    int model;
    QStringList commands;
    // Counts the empty lines that the feed before the cut leaves in the decoded text. It stays 0
    // where the feed is decoded as a feed(5) command instead.
    int emptyLinesBeforeCut = 0;
};

// Builds the expected commands in the order of the receipt's tags. An empty feed adds no entry,
// for the models whose feed shows up as empty lines. condensed(off) comes before bold(off) because
// the receipt closes c before n, although n was opened last.
QStringList escCommands(const QString& feed, const QString& cut)
{
    QStringList c = {
        QStringLiteral("align(center)"),
        QStringLiteral("bold(on)"),
        QStringLiteral("bold(off)"),
        QStringLiteral("align(left)"),
        QStringLiteral("barcode(EAN13,7891234567895)"),
        QStringLiteral("qrcode(https://nfce.fazenda.gov.br/qr?p=3524)"),
        QStringLiteral("condensed(on)"),
        QStringLiteral("bold(on)"),
        QStringLiteral("condensed(off)"),
        QStringLiteral("bold(off)"),
    };
    if (!feed.isEmpty())
        c << feed;
    // The drawer comes last because its tag follows the cut tag in kReceipt.
    c << cut << QStringLiteral("drawer(1)");
    return c;
}

// Prints the same receipt once for each ModelCase, with settings that differ only in the model, so
// a difference in the output comes from the model.
class PrinterModelTest : public ::testing::TestWithParam<ModelCase>
{
protected:
    // All cases write to the same capture name, so bytes left by an earlier one could be decoded
    // along with this one's.
    void SetUp() override { PrinterCapture::clear(); }

    static PosPrinterSettings settingsFor(int model)
    {
        PosPrinterSettings s;
        s.model = model;
        s.port = QStringLiteral("capture:modelo");
        // This is the feed before the cut: 5 shows up either as feed(5) or as five empty lines,
        // depending on the model.
        s.linesBetweenReceipts = 5;
        s.barcode.lineWidth = 1;
        return s;
    }
};

TEST_P(PrinterModelTest, TestReceiptReadsBackAsTextAndCommands)
{
    PosPrinter printer;
    // The settings are filled in before activate(), which refuses a bad model or port.
    printer.settings() = settingsFor(GetParam().model);
    printer.activate();
    printer.print(kReceipt);
    const DecodedPrint out = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("modelo")), GetParam().model);
    QStringList lines = kReceiptLines;
    // For Bematech this makes eight lines: the three of the receipt and five empty ones.
    for (int i = 0; i < GetParam().emptyLinesBeforeCut; ++i)
        lines << QString();
    EXPECT_EQ(out.lines, lines);
    EXPECT_EQ(out.commandTexts(), GetParam().commands);
    // Each print starts from the printer's reset, in code page 850 where the model has a switch.
    ASSERT_FALSE(out.setup.isEmpty());
    // The decoder keeps the reset and the code page switch in setup, apart from commands, so the
    // expected command lists need not repeat them.
    EXPECT_EQ(out.setup.first(), QStringLiteral("init"));
    // Daruma is the one model expected to lack the switch; for the other four the list must
    // contain it.
    EXPECT_EQ(out.setup.contains(QStringLiteral("codepage(850)")), GetParam().model != PosModelDaruma);
    // The title is centred and the alignment is back to the left before the second line.
    EXPECT_EQ(out.commands.at(0).line, 0);
    // Lines count from 0. Commands 0 to 3 are align(center), bold(on), bold(off) and align(left),
    // so index 3 is the return to the left.
    EXPECT_EQ(out.commands.at(3).line, 1);
}

// The lambda makes the case name the last part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Models, PrinterModelTest,
    ::testing::Values(
        ModelCase{"epson", PosModelEpson, escCommands(QStringLiteral("feed(5)"), QStringLiteral("cut(full)"))},
        // Bematech and Daruma feed with line feeds, which show up as empty lines.
        ModelCase{"bematech", PosModelBematech, escCommands(QString(), QStringLiteral("cut(full)")), 5},
        ModelCase{"daruma", PosModelDaruma, escCommands(QString(), QStringLiteral("cut(full)")), 5},
        ModelCase{"elgin", PosModelElgin, escCommands(QStringLiteral("feed(5)"), QStringLiteral("cut(full)"))},
        ModelCase{"diebold", PosModelDiebold, escCommands(QStringLiteral("feed(5)"), QStringLiteral("cut(full)"))}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// Without commands, alignment has to be made of blanks, and bar code and QR data are printed as
// plain lines.
TEST(PosPrinter, PlainTextModelLaysTheReceiptOutWithBlanks)
{
    PrinterCapture::clear();
    PosPrinter printer;
    printer.settings().model = PosModelText;
    printer.settings().port = QStringLiteral("capture:texto");
    printer.settings().linesBetweenReceipts = 2;
    printer.activate();
    // The extra line follows the cut tag, so it lands after the two empty lines that
    // linesBetweenReceipts asks for.
    printer.print(kReceipt + QStringLiteral("<ad>R$ 1,50</ad>\n"));
    const DecodedPrint out = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("texto")), PosModelText);
    // Both indents fit a line of 48 columns: the title has 16 characters, so (48 - 16) / 2 = 16
    // blanks, and "R$ 1,50" has 7, so 48 - 7 = 41 blanks.
    const QStringList expected = {
        QString(16, QLatin1Char(' ')) + QStringLiteral("PADARIA SÃO JOÃO"),
        kReceiptLines.at(1),
        QStringLiteral("7891234567895"),
        QStringLiteral("https://nfce.fazenda.gov.br/qr?p=3524"),
        kReceiptLines.at(2),
        QString(),
        QString(),
        QString(41, QLatin1Char(' ')) + QStringLiteral("R$ 1,50"),
    };
    EXPECT_EQ(out.lines, expected);
    EXPECT_TRUE(out.commands.isEmpty()) << out.commandTexts().join(QLatin1Char(' ')).toStdString();
}

// The bytes of the main commands as the makers document them, so that the emitter
// and the decoder cannot agree on a wrong sequence.
TEST(PosPrinter, CommandBytesFollowEachMakersConvention)
{
    // Each row gives only the bytes it is about, not the whole output. Lengths inside a command
    // must match its data: in epson_ean13 the 0d stands for the 13 digits that follow, and in
    // epson_code128_set_b the 05 covers 7b42 and the three bytes of AB1.
    const struct {
        const char* name;
        int model;
        const char* text;
        const char* hex;
    } cases[] = {
        {"epson_reset_and_table_850", PosModelEpson, "x", "1b40 1b7402"},
        {"epson_bold", PosModelEpson, "<n>x</n>", "1b4501 78 1b4500"},
        {"epson_centre", PosModelEpson, "<ce>x", "1b6101 78"},
        {"epson_expanded", PosModelEpson, "<e>x</e>", "1d2110 78 1d2100"},
        {"epson_condensed_font_b", PosModelEpson, "<c>x</c>", "1b4d01 78 1b4d00"},
        {"epson_full_cut", PosModelEpson, "</corte_total>", "1d5600"},
        {"epson_partial_cut", PosModelEpson, "</corte_parcial>", "1d5601"},
        {"epson_drawer_1", PosModelEpson, "<abre_gaveta>1</abre_gaveta>", "1b7000"},
        {"epson_drawer_2", PosModelEpson, "<abre_gaveta>2</abre_gaveta>", "1b7001"},
        {"epson_ean13", PosModelEpson, "<ean13>7891234567895</ean13>", "1d4802 1d6b430d 37383931323334353637383935"},
        {"epson_code128_set_b", PosModelEpson, "<code128>AB1</code128>", "1d6b4905 7b42 414231"},
        {"epson_qr_model_2", PosModelEpson, "<qrcode>A</qrcode>", "1d286b0400314132"},
        {"epson_qr_store_and_print", PosModelEpson, "<qrcode>A</qrcode>", "1d286b0400315030 41 1d286b0300315130"},
        {"epson_logo_key_codes", PosModelEpson, "</logo>", "1d284c0600304520200101"},
        {"bematech_bold", PosModelBematech, "<n>x</n>", "1b45 78 1b46"},
        {"bematech_table_850", PosModelBematech, "x", "1b40 1df93700"},
        {"bematech_expanded", PosModelBematech, "<e>x</e>", "1b5701 78 1b5700"},
        {"bematech_condensed", PosModelBematech, "<c>x</c>", "0f 78 12"},
        {"bematech_full_cut", PosModelBematech, "</corte_total>", "1b77"},
        {"bematech_partial_cut", PosModelBematech, "</corte_parcial>", "1b6d"},
        {"bematech_drawer", PosModelBematech, "</abre_gaveta>", "1b76"},
        {"bematech_qr", PosModelBematech, "<qrcode>AB</qrcode>", "1d6b51 0004000001 0200 4142"},
        {"daruma_centre", PosModelDaruma, "<ce>x", "1b6a01 78"},
        {"daruma_double_height", PosModelDaruma, "<a>x</a>", "1b7701 78 1b7700"},
        {"daruma_cut", PosModelDaruma, "</corte_parcial>", "1b6d"},
        {"daruma_drawer", PosModelDaruma, "</abre_gaveta>", "1b70"},
        {"daruma_ean13", PosModelDaruma, "<ean13>123</ean13>", "1b6201000001 313233 00"},
        {"daruma_qr", PosModelDaruma, "<qrcode>AB</qrcode>", "1b810400044c 4142"},
        {"elgin_full_cut", PosModelElgin, "</corte_total>", "1b77"},
        {"elgin_partial_cut", PosModelElgin, "</corte_parcial>", "1b6d"},
        {"diebold_bold_is_escpos", PosModelDiebold, "<n>x</n>", "1b4501 78 1b4500"},
        {"diebold_full_cut", PosModelDiebold, "</corte_total>", "1b77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PosPrinter printer;
        printer.settings().model = c.model;
        // render() returns the bytes without a port, so the printer is not activated here.
        const QByteArray hex = printer.render(QString::fromUtf8(c.text)).toHex();
        // The spaces only group the digits for reading. The table must stay in lower case, because
        // toHex() writes lower case.
        const QByteArray wanted = QByteArray(c.hex).replace(' ', "");
        EXPECT_TRUE(hex.contains(wanted)) << hex.toStdString() << " lacks " << wanted.toStdString();
    }
}

TEST(PosPrinter, CutAndDrawerSequencesSentRawAreRecognised)
{
    // What the receipts send after a print, per maker.
    const struct {
        const char* name;
        int model;
        // The lengths are given explicitly because the drawer pulse contains a zero byte, where a
        // QByteArray built from the bare literal would end.
        QByteArray raw;
        // The decoder needs the model to tell these apart: ESC m is a partial cut on Bematech and
        // a full cut on Daruma.
        QStringList commands;
    } cases[] = {
        {"epson_gs_v_1", PosModelEpson, QByteArray("\x1D\x56\x01", 3), {QStringLiteral("cut(partial)")}},
        {"bematech_esc_m", PosModelBematech, QByteArray("\x1B\x6D", 2), {QStringLiteral("cut(partial)")}},
        {"daruma_esc_m", PosModelDaruma, QByteArray("\x1B\x6D", 2), {QStringLiteral("cut(full)")}},
        {"elgin_esc_p_pulse", PosModelElgin, QByteArray("\x1B\x70\x00\x25\x50", 5), {QStringLiteral("drawer(1)")}},
        {"diebold_lf_dc1", PosModelDiebold, QByteArray("\x0A\x11", 2), {QStringLiteral("cut(full)")}},
        {"epson_feed_and_cut", PosModelEpson, QByteArray("\x1D\x56\x42\x03", 4), {QStringLiteral("cut(partial)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterCapture::clear();
        PosPrinter printer;
        printer.settings().model = c.model;
        // A port without a name after "capture" is read back by take() without an argument.
        printer.settings().port = QStringLiteral("capture");
        printer.activate();
        printer.sendRaw(c.raw);
        EXPECT_EQ(DecodePrinterOutput(PrinterCapture::take(), c.model).commandTexts(), c.commands);
    }
}

// Compares lines and commands for each text, so a row shows both what stayed text and what became
// a command.
TEST(PosPrinter, TagOptions)
{
    // In the row about alignment inside a line, the right alignment asked for after "a" first
    // applies to the line "cd", and the left alignment asked for after "c" waits for the line "e".
    const struct {
        const char* name;
        bool translate;
        // Set together with translate in its one row: the known tags vanish, the bar code's data
        // stays as text, and the cut tag gives no cut.
        bool ignore;
        const char* text;
        QStringList lines;
        QStringList commands;
    } cases[] = {
        {"untranslated_tags_print_as_text", false, false, "<n>x</n> <ean13>1</ean13>",
         {QStringLiteral("<n>x</n> <ean13>1</ean13>")}, {}},
        {"ignored_tags_leave_the_data", true, true, "<n>x</n> <ean13>12</ean13></corte_total>",
         {QStringLiteral("x 12")}, {}},
        {"unknown_tags_are_text", true, false, "a <b>c</b> <5%",
         {QStringLiteral("a <b>c</b> <5%")}, {}},
        {"tag_names_ignore_case", true, false, "<N>x</N>\n<CE>y</CE>\n",
         {QStringLiteral("x"), QStringLiteral("y")},
         {QStringLiteral("bold(on)"), QStringLiteral("bold(off)"), QStringLiteral("align(center)"),
          QStringLiteral("align(left)")}},
        // An alignment takes effect at the start of a line, never in the middle of one.
        {"alignment_inside_a_line_waits_for_the_next", true, false, "a<ad>b\nc</ad>d\ne",
         {QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("e")},
         {QStringLiteral("align(right)"), QStringLiteral("align(left)")}},
        {"reset_turns_every_style_off", true, false, "<n><e><a>x</zera>\ny",
         {QStringLiteral("x"), QStringLiteral("y")},
         {QStringLiteral("bold(on)"), QStringLiteral("expanded(on)"), QStringLiteral("doubleheight(on)"),
          QStringLiteral("bold(off)"), QStringLiteral("expanded(off)"), QStringLiteral("doubleheight(off)")}},
        {"styles_told_once", true, false, "<n>a<n>b</n></n>", {QStringLiteral("ab")},
         {QStringLiteral("bold(on)"), QStringLiteral("bold(off)")}},
        {"bar_code_ends_the_line_before_it", true, false, "total<code39>ABC</code39>fim",
         {QStringLiteral("total"), QStringLiteral("fim")}, {QStringLiteral("barcode(CODE39,ABC)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PosPrinter printer;
        printer.settings().model = PosModelEpson;
        printer.settings().translateTags = c.translate;
        printer.settings().ignoreTags = c.ignore;
        // The text is decoded straight from render(), so these cases touch neither a port nor the
        // shared captures.
        const DecodedPrint out = DecodePrinterOutput(printer.render(QString::fromUtf8(c.text)), PosModelEpson);
        EXPECT_EQ(out.lines, c.lines);
        EXPECT_EQ(out.commandTexts(), c.commands);
    }
}

TEST(PosPrinter, CopiesAndBufferLines)
{
    PrinterCapture::clear();
    PosPrinter printer;
    printer.settings().model = PosModelText;
    printer.settings().port = QStringLiteral("capture:copias");
    // Groups run across copies. Two copies of three lines make three writes, the second holding
    // the end of one copy and the start of the next; grouping each copy by itself would take four.
    printer.settings().bufferLines = 2;
    printer.activate();
    printer.print(QStringLiteral("1\n2\n3\n"), 2);
    // Six lines sent two at a time.
    EXPECT_EQ(PrinterCapture::writeCount(QStringLiteral("copias")), 3);
    EXPECT_EQ(PrinterCapture::take(QStringLiteral("copias")), QByteArray("1\n2\n3\n1\n2\n3\n"));
}

TEST(PosPrinter, RefusesWorkItCannotDo)
{
    PosPrinter printer;
    // Nothing has been activated yet, so print() must throw rather than drop the text.
    EXPECT_THROW(printer.print(QStringLiteral("x")), PosPrinterError);
    printer.settings().model = 6;
    printer.settings().port = QStringLiteral("capture");
    // The exception is caught by hand because its message is checked too, down to the refused
    // model number.
    try {
        printer.activate();
        FAIL() << "no error";
    } catch (const PosPrinterError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Modelo de impressora inválido: 6"));
    }
    // A refused activate() must leave the printer inactive.
    EXPECT_FALSE(printer.isActive());
    // The model is made valid again so that the missing port is the one reason left to refuse.
    printer.settings().model = PosModelEpson;
    printer.settings().port = QString();
    EXPECT_THROW(printer.activate(), PosPrinterError);
    EXPECT_FALSE(printer.isActive());
}

TEST(PosPrinter, CutAndDrawerCallsUseTheModelsCommands)
{
    PrinterCapture::clear();
    PosPrinter printer;
    printer.settings().model = PosModelBematech;
    printer.settings().port = QStringLiteral("capture:chamadas");
    printer.activate();
    // True asks for the partial cut, and 2 below names the drawer; both must show up in the
    // decoded commands, which proves the arguments are passed on.
    printer.cutPaper(true);
    printer.openDrawer(2);
    EXPECT_EQ(DecodePrinterOutput(PrinterCapture::take(QStringLiteral("chamadas")), PosModelBematech).commandTexts(),
              QStringList({QStringLiteral("cut(partial)"), QStringLiteral("drawer(2)")}));
}

// With port control the port is opened for each print: a file taken away between
// two prints comes back with the second one.
TEST(PosPrinter, PortControlOpensThePortForEachPrint)
{
    // A real file is needed here, since the test watches whether the file at this path is created
    // again.
    const QString path = TestEnv::newDir(QStringLiteral("controle")) + QStringLiteral("/cupom.prn");
    for (const bool control : {true, false}) {
        SCOPED_TRACE(control);
        PosPrinter printer;
        printer.settings().port = path;
        printer.settings().portControl = control;
        printer.activate();
        printer.print(QStringLiteral("a\n"));
        // With port control off, the file is still open at this point. Where the system lets an
        // open file be removed, the second print goes to the file that has lost its name, and
        // nothing appears at the path.
        ASSERT_TRUE(QFile::remove(path));
        printer.print(QStringLiteral("b\n"));
        EXPECT_EQ(QFile::exists(path), control);
        // The port is closed before the file is removed, so the next round starts without the
        // file.
        printer.deactivate();
        QFile::remove(path);
    }
}

} // namespace
