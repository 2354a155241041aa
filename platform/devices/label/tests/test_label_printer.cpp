// Label printers as the printer sees them: the bytes of each command language for
// the same label, texts that cannot break out of their field, bar codes the
// languages refuse, the port texts of the settings, and printing through the
// capture and a pseudo terminal with its pauses and cancel.
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/label/LabelPrintTask.h"
#include "platform/devices/label/LabelPrinter.h"
#include "platform/devices/testsupport/PseudoTerminal.h"
#include "platform/testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Gives one text, an EAN-13 with its digits and a Code 93 without, in two copies, so a single
// label covers both values of withDigits and the copy count.
QByteArray sampleLabel(LabelSettings s)
{
    LabelDocument d(s);
    d.open();
    d.text(410, 20, 2, 1, 2, QStringLiteral("MERCEARIA AÇÃO"));
    // Wide is 1 and narrow 2 here, while the Code 93 below has wide 3 and narrow 1. The expected
    // ZPL has ^BY1,3.0 for the second (3 / 1) but ^BY2,2.0 for this one, not 0.5, so the ratio
    // sent is not a plain division.
    d.barcode(LabelBarcode::Ean13, 210, 20, 1, 2, 70, true, QStringLiteral("7891234567895"));
    d.barcode(LabelBarcode::Code93, 80, 20, 3, 1, 50, false, QStringLiteral("12345"));
    d.close(2);
    return d.take();
}

TEST(LabelDocument, EachLanguageWritesTheSameLabelInItsOwnCommands)
{
    // Code page 850 bytes: 0x80 is Ç and 0xC7 is Ã.
    const QByteArray acao = QByteArray("MERCEARIA A\x80\xC7O");
    // The 13th digit is not sent: 7891234567895 goes out as 789123456789. PPLA takes the bar code
    // letter as a capital (F) with digits and in lower case (o) without. In its 1212000 04100020
    // the font 2 is followed by the magnifications 1 and 2, and the tail is row 0410 and column
    // 0020. The literals are split after \x02 where the next letter, such as f, would be read as
    // one more hex digit.
    const struct {
        LabelLanguage language;
        QByteArray bytes;
    } cases[] = {
        {LabelLanguage::Ppla, "\x02qA\r\x02" "f600\r\x02L\rD11\rm\r" "1212000" "04100020" + acao + "\r" "1F12070" "02100020" "789123456789\r"
                                  "1o31050" "00800020" "12345\r" "Q0002\rE\r"},
        {LabelLanguage::Pplb, "\nN\nA20,410,0,2,1,2,N,\"" + acao + "\"\nB20,210,0,E30,2,1,70,B,\"789123456789\"\nB20,80,0,9,1,3,50,N,\"12345\"\nP2\n"},
        {LabelLanguage::Epl2, "\nN\nA20,410,0,2,1,2,N,\"" + acao + "\"\nB20,210,0,E30,2,1,70,B,\"789123456789\"\nB20,80,0,9,1,3,50,N,\"12345\"\nP2\n"},
        {LabelLanguage::Zpl, "^XA\n^CI13\n^MCY\n^FO20,410^ABN,22,7^FH^FD" + acao + "^FS\n^FO20,210^BY2,2.0,70^BEN,70,Y,N^FD789123456789^FS\n"
                             "^FO20,80^BY1,3.0,50^BAN,50,N,N,N^FD12345^FS\n^PQ2\n^XZ\n"},
        {LabelLanguage::EscLabel, "^XA\n^CI13\n^MCY\n^FO20,410^ABN,22,7^FH^FD" + acao + "^FS\n^FO20,210^BY2,2.0,70^BEN,70,Y,N^FD789123456789^FS\n"
                                  "^FO20,80^BY1,3.0,50^BAN,50,N,N,N^FD12345^FS\n^PQ2\n^XZ\n"},
    };
    for (const auto& c : cases) {
        LabelSettings s;
        s.language = c.language;
        // Set for all the languages but expected in PPLA alone, as f600 after the STX byte.
        s.advance = 600;
        EXPECT_EQ(sampleLabel(s), c.bytes) << qPrintable(LabelLanguageName(c.language));
    }
}

TEST(LabelDocument, SettingsMillimetresMarginTemperatureAndSpeed)
{
    // The text's vertical 2 and horizontal 5 become 24 and 60 dots at 300 dpi, 16 and 40 at 203,
    // 48 and 120 at 600. PPLA, though set to 600 dpi, gives 0020 and 0050.
    LabelSettings s;
    s.unit = LabelUnit::Millimetres;
    s.marginLeft = 10;
    // Expected as ~SD10, H10 or D10 and left out for EscLabel. Speed stays at -1, so no speed
    // command may appear.
    s.temperature = 10;
    s.clearMemory = false;
    const struct {
        LabelLanguage language;
        LabelDpi dpi;
        QByteArray bytes;
    } cases[] = {
        // 10 mm at 300 dpi is 120 dots; PPLA counts tenths of a millimetre.
        {LabelLanguage::Zpl, LabelDpi::Dpi300, "~SD10\n^XA\n^CI13\n^LH120,0\n^FO60,24^AAN,9,5^FH^FDx^FS\n^PQ1\n^XZ\n"},
        {LabelLanguage::EscLabel, LabelDpi::Dpi203, "^XA\n^CI13\n^LH80,0\n^FO40,16^AAN,9,5^FH^FDx^FS\n^PQ1\n^XZ\n"},
        {LabelLanguage::Ppla, LabelDpi::Dpi600, "\x02L\rD11\rm\rH10\rC0100\r" "1111000" "00200050x\rQ0001\rE\r"},
        {LabelLanguage::Epl2, LabelDpi::Dpi600, "\nD10\nR240,0\nA120,48,0,1,1,1,N,\"x\"\nP1\n"},
    };
    for (const auto& c : cases) {
        s.language = c.language;
        s.dpi = c.dpi;
        LabelDocument d(s);
        // There is no open() before this, yet the expected bytes start with the language's header:
        // the first field has to open the label itself.
        d.text(2, 5, 1, 1, 1, QStringLiteral("x"));
        d.close();
        EXPECT_EQ(d.bytes(), c.bytes) << qPrintable(LabelLanguageName(c.language));
    }
}

// A description is outside input: it must stay one field whatever it holds.
TEST(LabelDocument, TextCannotEndItsFieldOrStartACommand)
{
    // ZPL escapes ^, ~ and its own escape sign _ as _5E, _7E and _5F, which ^FH makes the printer
    // decode. EPL2 puts a backslash before quotes and backslashes. A PPLA field ends at the
    // carriage return, so blanking control characters is enough there.
    const QString text = QStringLiteral("A^XZ~JA_\"\\\r\nB\x02");
    const struct {
        LabelLanguage language;
        QByteArray field;
    } cases[] = {
        {LabelLanguage::Zpl, "^FDA_5EXZ_7EJA_5F\"\\  B ^FS"},
        {LabelLanguage::Epl2, ",N,\"A^XZ~JA_\\\"\\\\  B \"\n"},
        {LabelLanguage::Ppla, "0000A^XZ~JA_\"\\  B \r"},
    };
    for (const auto& c : cases) {
        LabelSettings s;
        s.language = c.language;
        s.clearMemory = false;
        LabelDocument d(s);
        d.text(0, 0, 1, 1, 1, text);
        EXPECT_TRUE(d.bytes().contains(c.field)) << qPrintable(LabelLanguageName(c.language)) << ": " << d.bytes().toStdString();
    }
    // The default language is None. The braces below matter: with parentheses the statement would
    // declare a variable called none instead of building a document from this one.
    LabelSettings none;
    EXPECT_THROW(LabelDocument{none}, LabelPrinterError);
}

TEST(LabelDocument, BarCodesTheLanguagesCannotPrintAreRefusedWithTheReason)
{
    // The right check digit of 789123456789 is 5: the odd places add up to 36, the even ones to
    // 33, and 36 + 3 * 33 = 135 needs 5 to reach 140. The third case ends in 4 and fails on that
    // alone; the others fail on length or characters.
    const struct {
        LabelBarcode kind;
        const char* data;
        const char* message;
    } cases[] = {
        {LabelBarcode::Ean13, "789123456789", "Código de barras EAN-13 inválido [789123456789]: são necessários 13 dígitos"},
        {LabelBarcode::Ean13, "78912345678951", "Código de barras EAN-13 inválido [78912345678951]: são necessários 13 dígitos"},
        {LabelBarcode::Ean13, "7891234567894", "Código de barras EAN-13 inválido [7891234567894]: dígito verificador errado"},
        {LabelBarcode::Ean13, "789123456789A", "Código de barras EAN-13 inválido [789123456789A]: são necessários 13 dígitos"},
        {LabelBarcode::Code93, "ab1", "Código de barras Code 93 inválido [ab1]"},
        {LabelBarcode::Code93, "", "Código de barras Code 93 inválido []"},
    };
    LabelSettings s;
    s.language = LabelLanguage::Ppla;
    for (const auto& c : cases) {
        LabelDocument d(s);
        try {
            d.barcode(c.kind, 0, 0, 2, 2, 50, true, QString::fromLatin1(c.data));
            ADD_FAILURE() << c.data << ": accepted";
        } catch (const LabelPrinterError& e) {
            // Compared as a prefix, so a message may go on after the part given in the table.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << qPrintable(e.message());
        }
    }
}

TEST(LabelPort, SettingsPortTextsBecomePortsOrAreRefused)
{
    const struct {
        const char* text;
        const char* target; // empty: refused
    } cases[] = {
        {"USB:/dev/usb/lp0", "/dev/usb/lp0"},
        {"LPT1", "/dev/lp0"},
        {"LPT2", "/dev/lp1"},
        {"COM1", "COM1"},
        {"/dev/ttyUSB0:9600,N,8,1", "/dev/ttyUSB0:9600,N,8,1"},
        {"10.0.0.20:9100", "10.0.0.20:9100"},
        {"capture:etq", "capture:etq"},
        {"file:/tmp/etq.prn", "file:/tmp/etq.prn"},
        {"\\\\localhost\\ZEBRA", ""},
        {"\\\\127.0.0.1\\ARGOX", ""},
        {"Digite a porta", ""},
        {"impressora", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        QString error;
        const QString target = LabelPortTarget(QString::fromLatin1(c.text), &error);
        EXPECT_EQ(target, QString::fromLatin1(c.target)) << c.text;
        // Exactly one of the two is filled: a target without an error, or an error without a
        // target.
        EXPECT_EQ(error.isEmpty(), target.size() > 0) << c.text << ": " << qPrintable(error);
    }
}

// Returns at once for a task that has already ended, since its signal would not come again and the
// loop would sit until the timer. After ten seconds it returns without failing, so the caller has
// to check the task's result.
void waitFinished(LabelPrintTask& task)
{
    QEventLoop loop;
    QObject::connect(&task, &LabelPrintTask::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (task.isRunning())
        loop.exec();
}

TEST(LabelPrinter, PrintsEveryJobToItsPortAndStopsOnCancelOrError)
{
    // Through a pseudo terminal, as a serial printer.
    {
        PseudoTerminal line;
        LabelSettings s;
        s.language = LabelLanguage::Ppla;
        s.port = line.path();
        LabelPrinter printer(s);
        EXPECT_THROW(printer.send("x"), LabelPrinterError);
        printer.activate();
        const QByteArray label = sampleLabel(s);
        // Each job is its bytes and the pause after them in milliseconds.
        LabelPrintTask task(printer, {{label, 0}, {label, 0}});
        std::vector<int> seen;
        // With no context object the lambda runs in the thread that emits progress, so seen is
        // read after the task has finished.
        QObject::connect(&task, &LabelPrintTask::progress, [&](int done, int total, const QString& text) {
            seen.push_back(done);
            EXPECT_EQ(text, QStringLiteral("Imprimindo etiquetas (%1 de %2)").arg(done).arg(total));
        });
        task.start();
        // Read before waiting for the end: a pseudo terminal buffers a limited amount, and a
        // writer could block on it with nobody reading.
        EXPECT_EQ(line.read(label.size() * 2), label + label);
        waitFinished(task);
        QCoreApplication::processEvents();
        EXPECT_EQ(task.printed(), 2);
        EXPECT_EQ(seen, (std::vector<int>{1, 2}));
        EXPECT_TRUE(task.error().isEmpty());
    }
    // A cancel during the pause after the first print ends it at once.
    {
        PrinterCapture::clear();
        LabelSettings s;
        s.language = LabelLanguage::Zpl;
        s.port = QStringLiteral("capture:etq");
        LabelPrinter printer(s);
        printer.activate();
        // Progress comes after the first job and cancels the task, so it is caught in the first
        // 5000 ms pause.
        LabelPrintTask task(printer, {{"um", 5000}, {"dois", 5000}});
        QObject::connect(&task, &LabelPrintTask::progress, &task, &LabelPrintTask::cancel);
        QElapsedTimer clock;
        clock.start();
        task.start();
        waitFinished(task);
        // Less than one pause: passing proves that the cancel cut the wait short and did not just
        // skip the second job.
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_TRUE(task.cancelled());
        EXPECT_EQ(task.printed(), 1);
        EXPECT_EQ(PrinterCapture::take(QStringLiteral("etq")), "um");
    }
    // Ports that are not there or do not answer are the printer's error.
    {
        // Listening and closing again yields a port number on which nothing answers, without
        // fixing a number that may be in use.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        for (const QString& text : {QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("/dev/ttyS97"), QStringLiteral("\\\\pc\\ZEBRA")}) {
            LabelSettings s;
            s.language = LabelLanguage::Epl2;
            s.port = text;
            LabelPrinter printer(s);
            EXPECT_THROW(printer.activate(), LabelPrinterError) << qPrintable(text);
            EXPECT_FALSE(printer.isActive());
        }
    }
}

TEST(LabelPort, UsbPrintersFoundAreListedAsUsbPorts)
{
    // Plain files stand for the devices, so the search goes by name. lp1 is created before lp0 to
    // show that the result is sorted, and hiddev0 must be left out.
    const QString dir = TestEnv::newDir(QStringLiteral("usb"));
    for (const char* name : {"lp1", "lp0", "hiddev0"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FindUsbLabelPrinters(dir), (QStringList{QStringLiteral("USB:") + dir + QStringLiteral("/lp0"), QStringLiteral("USB:") + dir + QStringLiteral("/lp1")}));
    EXPECT_TRUE(FindUsbLabelPrinters(dir + QStringLiteral("/none")).isEmpty());
}

} // namespace
