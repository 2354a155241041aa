#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/serial/SerialPort.h"
#include "platform/devices/serial/SerialPortError.h"
#include "platform/devices/testsupport/PseudoTerminal.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

SerialSettings on(const PseudoTerminal& line, const char* lineText = "9600,N,8,1")
{
    SerialSettings s;
    s.port = line.path();
    EXPECT_TRUE(s.parseLine(QString::fromUtf8(lineText)));
    return s;
}

QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

TEST(SerialPort, SetsTheLineTheSettingsDescribe)
{
    const struct {
        const char* line;
        int baud;
        SerialStopBits stop;
        bool rtsCts;
        bool xonXoff;
    } cases[] = {
        {"9600,N,8,1", 9600, SerialStopBits::One, false, false},
        {"19200,E,7,2,RTS/CTS", 19200, SerialStopBits::Two, true, false},
        {"4800,N,8,1.5,XON/XOFF", 4800, SerialStopBits::Two, false, true},
        {"115200,N,8,1,DTR/DSR", 115200, SerialStopBits::One, false, false},
        {"14400,N,8,1", 14400, SerialStopBits::One, false, false},
        {"56000,O,8,1", 56000, SerialStopBits::One, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        PseudoTerminal line;
        SerialPort port(on(line, c.line));
        EXPECT_EQ(port.device(), line.path());
        const PseudoTerminal::Line set = line.line();
        EXPECT_EQ(set.baud, c.baud);
        EXPECT_EQ(set.stopBits, c.stop);
        EXPECT_EQ(set.rtsCts, c.rtsCts);
        EXPECT_EQ(set.xonXoff, c.xonXoff);
        EXPECT_TRUE(set.raw);
    }
}

TEST(SerialPort, PassesEveryByteBothWaysUnchanged)
{
    PseudoTerminal line;
    SerialPort port(on(line));
    ASSERT_TRUE(port.write(allBytes(), 3000));
    EXPECT_EQ(line.read(256), allBytes());

    line.write(allBytes());
    QByteArray got;
    while (got.size() < 256) {
        const QByteArray piece = port.read(3000);
        if (piece.isEmpty())
            break;
        got += piece;
    }
    EXPECT_EQ(got, allBytes());
}

TEST(SerialPort, ReadsAreBoundedAndDropStaleInput)
{
    PseudoTerminal line;
    SerialPort port(on(line));
    EXPECT_EQ(port.read(20), QByteArray());
    line.write("velho");
    EXPECT_EQ(port.read(3000, nullptr, 2), QByteArray("ve"));
    port.discardInput();
    line.write("novo");
    EXPECT_EQ(port.read(3000), QByteArray("novo"));
}

TEST(SerialPort, CancelWakesAWaitingRead)
{
    PseudoTerminal line;
    SerialPort port(on(line));
    DeviceCancel cancel;
    QByteArray got = "not yet";
    std::thread reader([&] { got = port.read(60000, &cancel); });
    cancel.cancel();
    reader.join();
    EXPECT_EQ(got, QByteArray());
    EXPECT_TRUE(cancel.isCancelled());
    // Cancelled stays cancelled until reset, so a later wait does not start.
    EXPECT_EQ(port.read(60000, &cancel), QByteArray());
    cancel.reset();
    line.write("x");
    EXPECT_EQ(port.read(3000, &cancel), QByteArray("x"));
}

// A device that stops taking bytes (a handshake holding the line, a printer out
// of paper) must not hold the caller: the write gives up.
TEST(SerialPort, AWriteNobodyTakesGivesUp)
{
    PseudoTerminal line;
    SerialPort port(on(line));
    EXPECT_FALSE(port.write(QByteArray(4 * 1024 * 1024, 'x'), 50));
}

TEST(SerialPort, AnUnpluggedDeviceIsAClearError)
{
    PseudoTerminal line;
    SerialPort port(on(line));
    line.unplug();
    try {
        port.read(3000);
        FAIL() << "no error";
    } catch (const SerialPortError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("A porta %1 deixou de responder").arg(port.device())))
            << e.what();
    }
}

TEST(SerialPort, PortsThatCannotBeOpenedAreClearErrors)
{
    const struct {
        const char* port;
        const char* line;
        const char* message;
    } cases[] = {
        {"", "9600,N,8,1", "Porta serial não informada"},
        {"LPT1", "9600,N,8,1", "Porta serial inválida: \"LPT1\" (use COM1 a COM99 ou um dispositivo /dev/tty...)"},
        {"/dev/ttyUSB97", "9600,N,8,1", "Não foi possível abrir a porta /dev/ttyUSB97: porta inexistente"},
        {"com98", "9600,N,8,1", "Não foi possível abrir a porta COM98 (/dev/ttyS97): porta inexistente"},
        {"/dev/pts/999999", "9600,N,8,1", "Não foi possível abrir a porta /dev/pts/999999: porta inexistente"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        SerialSettings s;
        s.port = QString::fromUtf8(c.port);
        ASSERT_TRUE(s.parseLine(QString::fromUtf8(c.line)));
        try {
            SerialPort port(s);
            ADD_FAILURE() << "no error";
        } catch (const SerialPortError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // Settings the line cannot take are refused before anything is opened.
    PseudoTerminal line;
    SerialSettings s = on(line);
    s.dataBits = 9;
    EXPECT_THROW(SerialPort{s}, SerialPortError);
}

} // namespace
