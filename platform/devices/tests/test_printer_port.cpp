/*
 * Checks how a port name turns into a PrinterPortAddress and what a port opened from that address
 * does with bytes. Two table-driven tests cover accepted and refused texts. The others build an
 * address, pass it to OpenPrinterPort and look at the far end: a file, a capture buffer, a
 * loopback TCP server or the device side of a pseudo terminal. The final test drives the same kind
 * of terminal through PosPrinter instead of a bare port.
 */
#include "platform/devices/PosPrinter.h"
#include "platform/devices/PosPrinterError.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterPort.h"
#include "platform/devices/PrinterPortAddress.h"
#include "platform/devices/testsupport/PseudoTerminal.h"

#include "platform/base/ProgramDir.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Kind = PrinterPortAddress::Kind;
using Stop = SerialStopBits;
using Parity = SerialParity;

// The defaults are the result expected of a text without settings (9600 baud, no parity, eight
// data bits, one stop bit), so a row spells out only what differs. Rows are filled by position, so
// a new field belongs at the end.
struct ParseCase {
    const char* name;
    const char* text;
    Kind kind;
    const char* path;
    const char* host = "";
    int tcpPort = 0;
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    Stop stop = Stop::One;
};

TEST(PrinterPortAddress, ParsesEveryKindOfPort)
{
    const QString home = ProgramDir();
    const ParseCase cases[] = {
        {"windows_com_is_ttyS", "COM1", Kind::Serial, "/dev/ttyS0"},
        {"com_lower_case_with_settings", "com3:19200,e,7,2", Kind::Serial, "/dev/ttyS2", "", 0, 19200, Parity::Even, 7, Stop::Two},
        {"usb_serial_default_line", "/dev/ttyUSB0", Kind::Serial, "/dev/ttyUSB0"},
        {"usb_serial_with_settings", "/dev/ttyUSB1:115200,N,8,1", Kind::Serial, "/dev/ttyUSB1", "", 0, 115200},
        {"one_and_a_half_stop_bits", "/dev/ttyS1:4800,O,8,1.5", Kind::Serial, "/dev/ttyS1", "", 0, 4800, Parity::Odd, 8, Stop::OneAndHalf},
        {"parity_as_word", "/dev/ttyACM0:9600,space,8,1", Kind::Serial, "/dev/ttyACM0", "", 0, 9600, Parity::Space},
        {"pseudo_terminal_is_serial", "/dev/pts/7", Kind::Serial, "/dev/pts/7"},
        {"usb_printer_device", "/dev/usb/lp0", Kind::Device, "/dev/usb/lp0"},
        {"parallel_device", "/dev/lp0", Kind::Device, "/dev/lp0"},
        {"network_printer", "192.168.0.50:9100", Kind::Tcp, "", "192.168.0.50", 9100},
        {"network_printer_by_name", "caixa01:9100", Kind::Tcp, "", "caixa01", 9100},
        {"blanks_around", "  10.0.0.2:9100 ", Kind::Tcp, "", "10.0.0.2", 9100},
        {"capture_default", "capture", Kind::Capture, ""},
        {"capture_named", "capture:pdv1", Kind::Capture, "pdv1"},
        {"absolute_file", "/tmp/cupom.prn", Kind::File, "/tmp/cupom.prn"},
        {"relative_file_in_program_folder", "cupom.txt", Kind::File, "@/cupom.txt"},
        {"file_prefix", "file:saida/cupom.txt", Kind::File, "@/saida/cupom.txt"},
        {"drive_letter_is_not_a_host", "C:\\cupom.txt", Kind::File, "@/C:\\cupom.txt"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto a = PrinterPortAddress::parse(QString::fromUtf8(c.text), &error);
        // This asserts rather than expects because the lines below dereference the result. A
        // failure ends the whole test, so later rows are not tried.
        ASSERT_TRUE(a.has_value()) << error.toStdString();
        EXPECT_EQ(a->kind, c.kind);
        QString path = QString::fromUtf8(c.path);
        // An @ in the table marks the program folder, which is known only at run time:
        // "@/cupom.txt" becomes that folder followed by "/cupom.txt".
        path.replace(QLatin1String("@"), home);
        EXPECT_EQ(a->path, path);
        EXPECT_EQ(a->host, QString::fromUtf8(c.host));
        EXPECT_EQ(a->tcpPort, c.tcpPort);
        // The line settings are compared for serial rows only; for the other kinds the defaults in
        // the row say nothing about the result.
        if (c.kind == Kind::Serial) {
            EXPECT_EQ(a->serial.baud, c.baud);
            EXPECT_EQ(a->serial.parity, c.parity);
            EXPECT_EQ(a->serial.dataBits, c.dataBits);
            EXPECT_EQ(a->serial.stopBits, c.stop);
        }
    }
}

TEST(PrinterPortAddress, RefusesMalformedPorts)
{
    // Each reason is a fragment the message must contain, not the whole message. The rate 31250 is
    // a well-formed number and is still refused, with a message of its own, while 70000 is past
    // 65535, the highest TCP port.
    const struct {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"empty", "", "não informada"},
        {"blanks", "   ", "não informada"},
        {"empty_file", "file:", "não informada"},
        {"three_settings", "/dev/ttyS0:9600,N,8", "Configuração serial inválida"},
        {"baud_not_a_number", "COM1:rapido,N,8,1", "Configuração serial inválida"},
        {"baud_outside_the_lists", "COM1:31250,N,8,1", "Velocidade serial não suportada: 31250"},
        {"parity_unknown", "COM1:9600,X,8,1", "Configuração serial inválida"},
        {"nine_data_bits", "COM1:9600,N,9,1", "Configuração serial inválida"},
        {"three_stop_bits", "COM1:9600,N,8,3", "Configuração serial inválida"},
        {"network_port_zero", "impressora:0", "Porta de rede inválida"},
        {"network_port_too_big", "impressora:70000", "Porta de rede inválida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PrinterPortAddress::parse(QString::fromUtf8(c.text), &error).has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

PrinterPortAddress address(const QString& text)
{
    // A text that does not parse is recorded as a failure, but the caller still gets a default
    // address and runs on. ASSERT_TRUE cannot be used here, since it needs a function returning
    // void.
    const auto a = PrinterPortAddress::parse(text);
    EXPECT_TRUE(a.has_value()) << text.toStdString();
    return a.value_or(PrinterPortAddress{});
}

// Every byte value a print can carry, line feeds and the flow-control characters too.
QByteArray allBytes()
{
    QByteArray b;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

TEST(PrinterPort, FilePortAppendsEveryJob)
{
    const QString path = TestEnv::newDir(QStringLiteral("fileport")) + QStringLiteral("/cupom.prn");
    {
        // The inner scope destroys the port before the next one opens the same file. The second
        // job uses the "file:" spelling of the same path, so the final content shows both that the
        // spellings meet and that opening does not truncate.
        auto port = OpenPrinterPort(address(path));
        port->write(allBytes());
    }
    {
        auto port = OpenPrinterPort(address(QStringLiteral("file:") + path));
        port->write("fim\n");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), allBytes() + "fim\n");
}

TEST(PrinterPort, CapturePortKeepsWritesPerName)
{
    // The capture store is reached through static calls and outlives the ports, so it is emptied
    // first to keep earlier writes out of the counts.
    PrinterCapture::clear();
    OpenPrinterPort(address(QStringLiteral("capture:a")))->write("um");
    OpenPrinterPort(address(QStringLiteral("capture:b")))->write("dois");
    OpenPrinterPort(address(QStringLiteral("capture:a")))->write("tres");
    EXPECT_EQ(PrinterCapture::writeCount(QStringLiteral("a")), 2);
    // Both writes to "a" come back joined in order, "um" then "tres", although each had a port of
    // its own. Taking them empties that name, which the next check relies on, and leaves "b"
    // alone.
    EXPECT_EQ(PrinterCapture::take(QStringLiteral("a")), QByteArray("umtres"));
    EXPECT_EQ(PrinterCapture::bytes(QStringLiteral("a")), QByteArray());
    EXPECT_EQ(PrinterCapture::bytes(QStringLiteral("b")), QByteArray("dois"));
}

TEST(PrinterPort, NetworkPrinterReceivesTheBytes)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, so the test cannot clash with a server already
    // running.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    {
        // One thread is enough here: the system completes the connection for a listening socket
        // before the server accepts it, and the bytes wait in the socket even after the port is
        // gone.
        auto port = OpenPrinterPort(address(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())));
        port->write(allBytes());
    }
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray got;
    // TCP may deliver the 256 bytes in several pieces, so they are gathered until all are there or
    // five seconds pass without data.
    while (got.size() < 256 && peer->waitForReadyRead(5000))
        got += peer->readAll();
    EXPECT_EQ(got, allBytes());
}

TEST(PrinterPort, NetworkPrinterThatDoesNotAnswerIsAnError)
{
    quint16 closedPort = 0;
    {
        // The probe learns a port number that was free and gives it up at the end of the scope, so
        // the connection below finds nobody listening.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    try {
        OpenPrinterPort(address(QStringLiteral("127.0.0.1:%1").arg(closedPort)));
        // FAIL returns from the test and throws no PosPrinterError, so the handler below does not
        // swallow it.
        FAIL() << "no error";
    } catch (const PosPrinterError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível conectar à impressora 127.0.0.1:")))
            << e.what();
    }
}

TEST(PrinterPort, MissingDevicesAndFoldersAreErrors)
{
    // One path each for a serial line, a device and a file in a folder that does not exist. The
    // message has to name the path whichever kind failed.
    for (const char* text : {"/dev/ttyUSB97", "/dev/usb/lp97", "/sem/pasta/cupom.prn"}) {
        SCOPED_TRACE(text);
        try {
            OpenPrinterPort(address(QString::fromUtf8(text)));
            FAIL() << "no error";
        } catch (const PosPrinterError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(text))) << e.what();
        }
    }
}

// A pseudo terminal stands in for a serial printer: its port side is a tty that
// takes the line settings, and what is written there arrives at the device side.
class SerialPortTest : public ::testing::Test
{
protected:
    QByteArray readMaster(qsizetype expected) { return m_line.read(expected); }

    PseudoTerminal m_line;
    // Copied from m_line, so it must stay declared after it; members are initialized in order of
    // declaration.
    const QString m_slave = m_line.path();
};

TEST_F(SerialPortTest, LineTakesTheSettingsAndPassesBytesUnchanged)
{
    // Pseudo terminals always keep eight bits without parity, so only the rate and
    // the stop bits are seen here.
    auto port = OpenPrinterPort(address(m_slave + QStringLiteral(":19200,N,8,2")));
    // termios belong to the terminal, so a second descriptor reads what the port set.
    const int probe = ::open(QFile::encodeName(m_slave).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(probe, &tio), 0);
    ::close(probe);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B19200));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    // With IXON set, the terminal would take the bytes 0x11 and 0x13 as flow control, and with
    // OPOST it could rewrite line feeds. Both would spoil the full byte range sent below.
    EXPECT_FALSE(tio.c_iflag & IXON);
    EXPECT_FALSE(tio.c_oflag & OPOST);

    port->write(allBytes());
    EXPECT_EQ(readMaster(256), allBytes());
}

TEST_F(SerialPortTest, PrintsThroughTheSerialLine)
{
    PosPrinter printer;
    printer.settings().model = PosModelText;
    printer.settings().port = m_slave;
    printer.activate();
    printer.print(QStringLiteral("linha 1\nlinha 2\n"));
    printer.sendRaw(QByteArray("\x1B\x6D", 2));
    // Each text line is 8 bytes with its line feed, so two make 16 and the raw command adds 2. The
    // comparison is exact, so the text must arrive without translation and ahead of the raw bytes.
    EXPECT_EQ(readMaster(18), QByteArray("linha 1\nlinha 2\n\x1B\x6D"));
}

} // namespace
