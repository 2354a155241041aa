// Shelf labels on label printers: layout "003" on PPLA byte for byte at its fixed
// placement, the layouts the printers have designs for and the ones they refuse,
// how labels fill a row, and every layout printed to the capture port.
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/label/LabelPrinter.h"
#include "purchasing/ShelfLabels.h"

#include <gtest/gtest.h>

namespace {

// Builds one label with all the text fields the layouts draw on. The description is read as UTF-8
// so that accents survive; the bar code and price are plain Latin-1.
ShelfLabel label(int id, const char* description, const char* barcode, const char* price)
{
    ShelfLabel l;
    l.productId = id;
    l.description = QString::fromUtf8(description);
    // "RED 1" shares no text with the full description, so a check can tell which of the two was
    // printed.
    l.reducedDescription = QStringLiteral("RED %1").arg(id);
    l.barcode = QString::fromLatin1(barcode);
    l.price = QString::fromLatin1(price);
    // At 25 characters this is longer than the 20 that layout 003 prints, so the cut is exercised
    // too.
    l.tradeName = QStringLiteral("MERCADO BOA VISTA LTDA ME");
    return l;
}

// Settings without a port, enough for building jobs; a test that sends them has to set the port
// itself.
LabelSettings printer(LabelLanguage language)
{
    LabelSettings s;
    s.language = language;
    // Comes back in the PPLA stream as the "f600" command.
    s.advance = 600;
    return s;
}

// One PPLA record: rotation 1, font or bar code, widths, height, row, column, data.
QByteArray record(const char* head, int row, int col, const QByteArray& data)
{
    // Row and column are zero-filled to four digits and run together: row 410, column 20 gives
    // "04100020" right after the head. The carriage return ends the record.
    return QByteArray(head) + QByteArray::number(row).rightJustified(4, '0') + QByteArray::number(col).rightJustified(4, '0') + data + "\r";
}

TEST(ShelfLabels, Layout003OnPplaPlacesEveryElementOfThreeLabelsAtItsPosition)
{
    // Two labels for a row of three places, so the row is short by one.
    const std::vector<ShelfLabel> labels = {label(1, "ARROZ TIPO 1 5KG PACOTE", "7891234567895", "25,90"),
                                            label(2, "FEIJÃO", "12345", "1.234,50")};
    // The name is cut to 20 characters and then filled with blanks to 30.
    const QByteArray name = "MERCADO BOA VISTA LT          ";
    // The description keeps its first 17 characters and is set to the right in 20, hence the three
    // leading blanks; a short one such as FEIJÃO gets 14.
    const QByteArray desc1 = "   ARROZ TIPO 1 5KG ";
    const QByteArray desc2 = "              FEIJ\xC7O"; // code page 850
    // The literal is split after the second \x02 because "f600" consists of hex digits and would
    // otherwise be read as part of the escape.
    QByteArray expected = "\x02qA\r\x02" "f600\r\x02L\rD11\rm\r";
    // The EAN-13 goes out under 1F as its first 12 digits, without the check digit. The price is
    // set to the right in 18 characters: 13 blanks before "25,90", 10 before "1.234,50".
    expected += record("1212000", 410, 20, name) + record("1112000", 310, 20, desc1) + record("1F12070", 210, 20, "789123456789")
                + record("1213000", 90, 5, "R$  " + QByteArray(13, ' ') + "25,90") + record("1112000", 45, 20, desc1);
    // "12345" is no EAN-13, so it is sent whole under the other bar code command, 1O. The columns
    // follow no single pitch (the names stand at 20, 350 and 690), which is why every position is
    // spelled out.
    expected += record("1212000", 410, 350, name) + record("1112000", 310, 260, desc2) + record("1O12070", 210, 350, "12345")
                + record("1213000", 90, 200, "R$  " + QByteArray(10, ' ') + "1.234,50") + record("1112000", 45, 300, desc2);
    // The last place of a short row repeats the last label.
    expected += record("1212000", 400, 690, name) + record("1112000", 310, 560, desc2) + record("1O12070", 210, 690, "12345")
                + record("1213000", 90, 500, "R$  " + QByteArray(10, ' ') + "1.234,50") + record("1112000", 45, 610, desc2);
    expected += "Q0001\rE\r";

    const auto jobs = BuildShelfLabelJobs(printer(LabelLanguage::Ppla), {.layout = ShelfLayout::Three, .withPrice = true}, labels);
    ASSERT_TRUE(jobs.ok()) << qPrintable(jobs.text());
    // Three places make one job, so two labels still give a single one.
    ASSERT_EQ(jobs.value.size(), 1u);
    EXPECT_EQ(jobs.value[0].bytes.toStdString(), expected.toStdString());
    EXPECT_EQ(jobs.value[0].pauseMs, 2000);

    // Without the price a second bar code takes its place; the larger font widens
    // the description to 25, and the reduced description is used when chosen.
    const auto plain = BuildShelfLabelJobs(printer(LabelLanguage::Ppla),
                                           {.layout = ShelfLayout::Three, .withPrice = false, .reduced = true, .font = 2}, labels);
    // Has to hold before value[0] is read, since a refused result carries no jobs.
    ASSERT_TRUE(plain.ok());
    const QByteArray& b = plain.value[0].bytes;
    EXPECT_TRUE(b.contains(record("1F12070", 80, 20, "789123456789"))) << b.toStdString();
    // "RED 1" has 5 characters, so 20 blanks bring it to the width of 25; the second digit of the
    // head is now the font, 2.
    EXPECT_TRUE(b.contains(record("1212000", 310, 20, "                    RED 1")));
    EXPECT_FALSE(b.contains("R$"));
}

TEST(ShelfLabels, LayoutsPrintOnThePrintersTheyHaveADesignForAndSaySoOtherwise)
{
    // Four labels fill neither one row of three nor two of them, and products 1 and 3 carry an EAN
    // while 2 and 4 carry a short code.
    std::vector<ShelfLabel> labels;
    for (int i = 1; i <= 4; ++i)
        labels.push_back(label(i, "DESCRICAO DE PRODUTO COM MAIS DE QUARENTA CARACTERES", i % 2 ? "7891234567895" : "4321", "9,99"));
    // Copies do not take up places in a row: layout Two still gives 4 / 2 = 2 jobs, where six
    // separate labels would give 3.
    labels[2].copies = 3;
    const struct {
        ShelfLayout layout;
        LabelLanguage language;
        int jobs; // 0: refused
        // In the accepted cases 2000 goes with the layouts that put several labels in a row and
        // 1000 with those that make one job per label.
        int pauseMs;
    } cases[] = {
        {ShelfLayout::Three, LabelLanguage::Ppla, 2, 2000},         {ShelfLayout::Three, LabelLanguage::Pplb, 2, 2000},
        {ShelfLayout::Three, LabelLanguage::Zpl, 0, 0},             {ShelfLayout::Three, LabelLanguage::EscLabel, 0, 0},
        {ShelfLayout::Two, LabelLanguage::Zpl, 2, 2000},            {ShelfLayout::Two, LabelLanguage::Epl2, 2, 2000},
        {ShelfLayout::Two, LabelLanguage::Ppla, 2, 2000},           {ShelfLayout::Two, LabelLanguage::EscLabel, 2, 2000},
        {ShelfLayout::Adhesive, LabelLanguage::Ppla, 4, 1000},      {ShelfLayout::Adhesive, LabelLanguage::Pplb, 4, 1000},
        {ShelfLayout::Adhesive, LabelLanguage::Epl2, 0, 0},         {ShelfLayout::ThreeAdhesive, LabelLanguage::Ppla, 2, 2000},
        {ShelfLayout::ThreeAdhesive, LabelLanguage::Pplb, 0, 0},    {ShelfLayout::Gondola, LabelLanguage::Ppla, 4, 1000},
        {ShelfLayout::Gondola, LabelLanguage::Pplb, 4, 1000},       {ShelfLayout::Gondola, LabelLanguage::Zpl, 0, 0},
    };
    // The capture is reached through static calls, so output left by an earlier test would
    // otherwise be found here.
    PrinterCapture::clear();
    for (const auto& c : cases) {
        const QString what = ShelfLayoutName(c.layout) + QLatin1Char(' ') + LabelLanguageName(c.language);
        LabelSettings s = printer(c.language);
        // The part after "capture:" is the name under which the output is taken back below.
        s.port = QStringLiteral("capture:etq");
        const auto jobs = BuildShelfLabelJobs(s, {.layout = c.layout}, labels);
        if (c.jobs == 0) {
            ASSERT_TRUE(jobs.refused()) << qPrintable(what);
            // The message has to name both the layout and the printer, as the user can change
            // either one.
            EXPECT_EQ(jobs.message, QStringLiteral("A etiqueta %1 não tem desenho para a impressora %2; escolha outra etiqueta ou outro modelo")
                                        .arg(ShelfLayoutName(c.layout), LabelLanguageName(c.language)));
            continue;
        }
        ASSERT_TRUE(jobs.ok()) << qPrintable(what + QLatin1Char(' ') + jobs.text());
        ASSERT_EQ(int(jobs.value.size()), c.jobs) << qPrintable(what);
        LabelPrinter p(s);
        // The printer is activated once, before the first job, and all jobs of the case go through
        // the same object.
        p.activate();
        for (const LabelPrintJob& j : jobs.value) {
            EXPECT_EQ(j.pauseMs, c.pauseMs) << qPrintable(what);
            p.send(j.bytes);
        }
        const QByteArray sent = PrinterCapture::take(QStringLiteral("etq"));
        // Every label's bar code went out, in the command of its language.
        const QByteArray ean = c.language == LabelLanguage::Ppla ? "789123456789\r" : c.language == LabelLanguage::Zpl || c.language == LabelLanguage::EscLabel ? "^FD789123456789^FS" : "\"789123456789\"";
        // The terminator right after the twelfth digit is part of the search, so a command that
        // also sent the check digit 5 would not match.
        EXPECT_TRUE(sent.contains(ean)) << qPrintable(what);
        EXPECT_TRUE(sent.contains("4321")) << qPrintable(what);
        if (c.layout == ShelfLayout::Gondola) {
            // Layout Gondola leaves the repeats to the printer: the third label's 3 copies become
            // the quantity of its own job, Q0003 in PPLA and P3 in PPLB.
            EXPECT_TRUE(sent.contains(c.language == LabelLanguage::Ppla ? "Q0003\rE\r" : "\nP3\n")) << qPrintable(what);
        }
    }
    // With no label language chosen, the default options are refused as well.
    EXPECT_TRUE(BuildShelfLabelJobs(printer(LabelLanguage::None), {}, labels).refused());
}

// The promotion price becomes the main price and the sale price moves to a "De:" text; both depend
// on the promotion having a date.
TEST(ShelfLabels, GondolaShowsThePromotionBesideTheSalePrice)
{
    ShelfLabel l = label(7, "CAFE TORRADO 500G", "7891234567895", "19,90");
    l.promotionPrice = QStringLiteral("15,90");
    l.promotionDate = QDate(2026, 12, 31);
    const auto jobs = BuildShelfLabelJobs(printer(LabelLanguage::Pplb), {.layout = ShelfLayout::Gondola, .withPrice = true}, {l});
    ASSERT_TRUE(jobs.ok());
    EXPECT_TRUE(jobs.value[0].bytes.contains("\"15,90\""));
    // "De: 19,90" has 9 characters and is filled with six blanks to 15.
    EXPECT_TRUE(jobs.value[0].bytes.contains("\"De: 19,90      \""));
    // The promotion price stays set. Clearing the date alone is enough to bring back the sale
    // price and drop the "De:" text.
    l.promotionDate = QDate();
    const auto plain = BuildShelfLabelJobs(printer(LabelLanguage::Pplb), {.layout = ShelfLayout::Gondola, .withPrice = true}, {l});
    EXPECT_FALSE(plain.value[0].bytes.contains("De:"));
    EXPECT_TRUE(plain.value[0].bytes.contains("\"19,90\""));
}

TEST(ShelfLabels, ABarCodeThePrinterCannotTakeStopsBeforeAnythingPrintsNamingTheProduct)
{
    // The first two codes are judged as EAN-13: one has 14 digits, the other ends in 4 where the
    // sum 36 + 3 x 33 = 135 asks for 5. The empty code and the letters are judged as Code 93.
    const struct {
        const char* barcode;
        const char* reason;
    } cases[] = {
        {"78912345678951", "são necessários 13 dígitos"},
        {"7891234567894", "dígito verificador errado"},
        {"", "Código de barras Code 93 inválido"},
        {"abc", "Código de barras Code 93 inválido"},
    };
    for (const auto& c : cases) {
        // The bad code is on the second label, after a good one, so the refusal has to come from
        // checking the whole list.
        const auto jobs = BuildShelfLabelJobs(printer(LabelLanguage::Ppla), {.layout = ShelfLayout::Adhesive},
                                              {label(1, "ARROZ", "7891234567895", "1,00"), label(42, "LEITE", c.barcode, "2,00")});
        ASSERT_TRUE(jobs.refused()) << c.barcode;
        EXPECT_TRUE(jobs.message.startsWith(QStringLiteral("Produto 42 - LEITE: "))) << qPrintable(jobs.message);
        EXPECT_TRUE(jobs.message.contains(QString::fromUtf8(c.reason))) << qPrintable(jobs.message);
        // The good first label must not come back as a job either, or half of the list could be
        // printed.
        EXPECT_TRUE(jobs.value.empty());
    }
}

} // namespace
