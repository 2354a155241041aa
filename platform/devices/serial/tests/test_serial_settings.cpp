#include "platform/devices/serial/SerialLists.h"
#include "platform/devices/serial/SerialSettings.h"
#include "platform/devices/serial/SerialTermios.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SerialDevicePath, MapsWindowsNamesAndTakesDevicesAsTheyAre)
{
    const struct {
        const char* name;
        const char* device;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com10", "/dev/ttyS9"},
        {" COM99 ", "/dev/ttyS98"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyACM1", "/dev/ttyACM1"},
        {"/dev/pts/4", "/dev/pts/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SerialDevicePath(QString::fromUtf8(c.name)), QString::fromUtf8(c.device));
        EXPECT_TRUE(IsSerialPortName(QString::fromUtf8(c.name)));
    }
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"", "Porta serial não informada"},
        {"COM0", "Porta serial inválida: \"COM0\""},
        {"COM100", "Porta serial inválida: \"COM100\""},
        {"LPT1", "Porta serial inválida: \"LPT1\""},
        {"ttyS0", "Porta serial inválida: \"ttyS0\""},
        {"/dev/tty", "Porta serial inválida: \"/dev/tty\""},
        {"/dev/usb/lp0", "Porta serial inválida: \"/dev/usb/lp0\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(SerialDevicePath(QString::fromUtf8(c.name), &error).has_value());
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

TEST(SerialSettings, LineTextRoundTrips)
{
    const struct {
        const char* text;
        int baud;
        SerialParity parity;
        int dataBits;
        SerialStopBits stop;
        SerialHandshake handshake;
    } cases[] = {
        {"9600,N,8,1", 9600, SerialParity::None, 8, SerialStopBits::One, SerialHandshake::None},
        {"14400,E,7,2", 14400, SerialParity::Even, 7, SerialStopBits::Two, SerialHandshake::None},
        {"56000,O,8,1.5,XON/XOFF", 56000, SerialParity::Odd, 8, SerialStopBits::OneAndHalf, SerialHandshake::XonXoff},
        {"110,M,5,1,RTS/CTS", 110, SerialParity::Mark, 5, SerialStopBits::One, SerialHandshake::RtsCts},
        {"115200,S,6,2,DTR/DSR", 115200, SerialParity::Space, 6, SerialStopBits::Two, SerialHandshake::DtrDsr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SerialSettings s;
        ASSERT_TRUE(s.parseLine(QString::fromUtf8(c.text)));
        EXPECT_EQ(s.baud, c.baud);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_EQ(s.dataBits, c.dataBits);
        EXPECT_EQ(s.stopBits, c.stop);
        EXPECT_EQ(s.handshake, c.handshake);
        EXPECT_EQ(s.lineText(), QString::fromUtf8(c.text));
    }
    SerialSettings s;
    s.port = QStringLiteral("COM3");
    EXPECT_EQ(s.portText(), QStringLiteral("COM3:9600,N,8,1"));
    // A line text that names no handshake clears one set before.
    s.handshake = SerialHandshake::RtsCts;
    ASSERT_TRUE(s.parseLine(QStringLiteral("4800, e ,7, 1 ,nenhum")));
    EXPECT_EQ(s.handshake, SerialHandshake::None);
    EXPECT_EQ(s.lineText(), QStringLiteral("4800,E,7,1"));

    for (const char* bad : {"9600,N,8,1,CTS", "9600,N,8,1,RTS/CTS,x", "9600,,8,1"}) {
        SCOPED_TRACE(bad);
        QString error;
        SerialSettings unchanged;
        EXPECT_FALSE(unchanged.parseLine(QString::fromUtf8(bad), &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Configuração serial inválida"))) << error.toStdString();
        EXPECT_EQ(unchanged, SerialSettings{});
    }
}

TEST(SerialSettings, ChecksRateAndDataBits)
{
    const struct {
        int baud;
        int dataBits;
        const char* reason; // empty: accepted
    } cases[] = {
        {14400, 8, ""},
        {56000, 5, ""},
        {230400, 8, ""},
        {31250, 8, "Velocidade serial não suportada: 31250"},
        {0, 8, "Velocidade serial não suportada: 0"},
        {9600, 4, "Bits de dados inválidos: 4"},
        {9600, 9, "Bits de dados inválidos: 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        SerialSettings s;
        s.baud = c.baud;
        s.dataBits = c.dataBits;
        const QString reason = QString::fromUtf8(c.reason);
        const std::optional<QString> refused = s.check();
        EXPECT_EQ(refused.has_value(), !reason.isEmpty());
        if (refused) {
            EXPECT_TRUE(refused->startsWith(reason)) << refused->toStdString();
        }
    }
}

// The two flow boxes of the settings dialog and its handshake list stay in step.
TEST(SerialSettings, FlowBoxesFollowTheHandshake)
{
    using H = SerialHandshake;
    enum Box { Hard, Soft };
    const struct {
        const char* name;
        H start;
        Box box;
        bool tick;
        H result;
    } cases[] = {
        {"tick_hard_from_none", H::None, Hard, true, H::RtsCts},
        {"tick_soft_from_none", H::None, Soft, true, H::XonXoff},
        {"tick_hard_over_soft", H::XonXoff, Hard, true, H::RtsCts},
        {"tick_soft_over_dtr", H::DtrDsr, Soft, true, H::XonXoff},
        {"untick_hard_in_force", H::RtsCts, Hard, false, H::None},
        {"untick_soft_in_force", H::XonXoff, Soft, false, H::None},
        {"untick_the_other_box", H::RtsCts, Soft, false, H::RtsCts},
        {"untick_with_dtr", H::DtrDsr, Hard, false, H::DtrDsr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialSettings s;
        s.handshake = c.start;
        if (c.box == Hard)
            s.setHardFlow(c.tick);
        else
            s.setSoftFlow(c.tick);
        EXPECT_EQ(s.handshake, c.result);
        EXPECT_EQ(s.hardFlow(), c.result == H::RtsCts);
        EXPECT_EQ(s.softFlow(), c.result == H::XonXoff);
    }
}

TEST(SerialLists, DialogPositionsMapToTheLine)
{
    SerialPositions row;
    row.baud = 6;
    row.dataBits = 2;
    row.parity = 2;
    row.stopBits = 2;
    row.handshake = 3;
    row.hardFlow = QStringLiteral("N");
    row.softFlow = QStringLiteral("N");
    SerialSettings base;
    base.port = QStringLiteral("COM4");
    const SerialSettings s = SerialSettingsFromPositions(row, base);
    EXPECT_EQ(s.port, QStringLiteral("COM4"));
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.parity, SerialParity::Even);
    EXPECT_EQ(s.stopBits, SerialStopBits::Two);
    EXPECT_EQ(SerialStopBitsList().at(int(s.stopBits)), QStringLiteral("2"));
    EXPECT_EQ(s.handshake, SerialHandshake::DtrDsr);

    // Every list position comes back as it went in.
    for (int baud = 0; baud < SerialBaudRateList().size(); ++baud) {
        for (int hand = 0; hand < SerialHandshakeList().size(); ++hand) {
            SerialPositions in;
            in.baud = baud;
            in.dataBits = baud % 4;
            in.parity = baud % 5;
            in.stopBits = baud % 3;
            in.handshake = hand;
            const SerialPositions out = SerialPositionsOf(SerialSettingsFromPositions(in));
            EXPECT_EQ(out.baud, in.baud);
            EXPECT_EQ(out.dataBits, in.dataBits);
            EXPECT_EQ(out.parity, in.parity);
            EXPECT_EQ(out.stopBits, in.stopBits);
            EXPECT_EQ(out.handshake, in.handshake);
            EXPECT_EQ(out.hardFlow, hand == 2 ? QStringLiteral("S") : QStringLiteral("N"));
            EXPECT_EQ(out.softFlow, hand == 1 ? QStringLiteral("S") : QStringLiteral("N"));
        }
    }
    EXPECT_EQ(SerialBaudRateList().at(SerialBaudRateList().size() - 1), QStringLiteral("115200"));
}

TEST(SerialLists, UnsetOrStrayPositionsKeepTheDefaults)
{
    const SerialSettings defaults;
    SerialPositions none;
    EXPECT_EQ(SerialSettingsFromPositions(none), defaults);

    SerialPositions stray;
    stray.baud = 13;
    stray.dataBits = -1;
    stray.parity = 5;
    stray.stopBits = 3;
    stray.handshake = 4;
    EXPECT_EQ(SerialSettingsFromPositions(stray), defaults);

    // A ticked flow box on a row whose handshake says none selects its handshake.
    SerialPositions ticked;
    ticked.handshake = 0;
    ticked.hardFlow = QStringLiteral("S");
    EXPECT_EQ(SerialSettingsFromPositions(ticked).handshake, SerialHandshake::RtsCts);

    // A rate set outside the list has no position.
    SerialSettings odd;
    odd.baud = 230400;
    EXPECT_EQ(SerialPositionsOf(odd).baud, -1);
}

TEST(SerialLists, ScaleTextsAreComparedExactly)
{
    const struct {
        const char* text;
        SerialParity parity;
    } parities[] = {{"none", SerialParity::None}, {"odd", SerialParity::Odd},   {"even", SerialParity::Even},
                    {"mark", SerialParity::Mark}, {"space", SerialParity::Space}, {"Even", SerialParity::None},
                    {"", SerialParity::None},     {"E", SerialParity::None}};
    for (const auto& c : parities) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScaleParityFromText(QString::fromUtf8(c.text)), c.parity);
    }
    const struct {
        const char* text;
        SerialStopBits stop;
    } stops[] = {{"s1", SerialStopBits::One}, {"s1,5", SerialStopBits::OneAndHalf}, {"s2", SerialStopBits::Two},
                 {"S2", SerialStopBits::One}, {"2", SerialStopBits::One},           {"s1.5", SerialStopBits::One}};
    for (const auto& c : stops) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScaleStopBitsFromText(QString::fromUtf8(c.text)), c.stop);
    }
    const struct {
        const char* text;
        SerialHandshake handshake;
    } hands[] = {{"Nenhum", SerialHandshake::None},     {"XON/XOFF", SerialHandshake::XonXoff},
                 {"RTS/CTS", SerialHandshake::RtsCts},  {"DTR/DSR", SerialHandshake::DtrDsr},
                 {"rts/cts", SerialHandshake::None},    {"RTS", SerialHandshake::None}};
    for (const auto& c : hands) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScaleHandshakeFromText(QString::fromUtf8(c.text)), c.handshake);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ScaleParityFromText(ScaleParityText(SerialParity(i))), SerialParity(i));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ScaleStopBitsFromText(ScaleStopBitsText(SerialStopBits(i))), SerialStopBits(i));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ScaleHandshakeFromText(ScaleHandshakeText(SerialHandshake(i))), SerialHandshake(i));
    EXPECT_EQ(ScaleBaudRateList().size(), 12);
    EXPECT_FALSE(ScaleBaudRateList().contains(QStringLiteral("115200")));
}

// Pseudo terminals force eight bits without parity, so the framing flags are
// checked where they are made.
TEST(SerialTermios, FramingAndHandshakeFlags)
{
    const struct {
        const char* line;
        tcflag_t size;
        tcflag_t parity; // PARENB | PARODD | CMSPAR as set
        bool twoStops;
        bool rtsCts;
        bool xonXoff;
        bool classicRate;
    } cases[] = {
        {"9600,N,8,1", CS8, 0, false, false, false, true},
        {"9600,O,7,1", CS7, PARENB | PARODD, false, false, false, true},
        {"9600,E,7,2", CS7, PARENB, true, false, false, true},
        {"9600,M,6,1", CS6, PARENB | PARODD | CMSPAR, false, false, false, true},
        {"9600,S,5,1.5", CS5, PARENB | CMSPAR, true, false, false, true},
        {"19200,N,8,1,RTS/CTS", CS8, 0, false, true, false, true},
        {"19200,N,8,1,XON/XOFF", CS8, 0, false, false, true, true},
        {"19200,N,8,1,DTR/DSR", CS8, 0, false, false, false, true},
        {"14400,N,8,1", CS8, 0, false, false, false, false},
        {"56000,N,8,1", CS8, 0, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SerialSettings s;
        ASSERT_TRUE(s.parseLine(QString::fromUtf8(c.line)));
        termios tio{};
        tio.c_iflag = IXON | IXOFF | ICRNL;
        tio.c_lflag = ICANON | ECHO;
        tio.c_cflag = CRTSCTS | CSTOPB | PARENB;
        EXPECT_EQ(SetLineFlags(&tio, s), c.classicRate);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
        EXPECT_EQ(bool(tio.c_cflag & CSTOPB), c.twoStops);
        EXPECT_EQ(bool(tio.c_cflag & CRTSCTS), c.rtsCts);
        EXPECT_EQ(bool(tio.c_iflag & IXON), c.xonXoff);
        EXPECT_EQ(bool(tio.c_iflag & IXOFF), c.xonXoff);
        EXPECT_TRUE(tio.c_cflag & CLOCAL);
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
        EXPECT_FALSE(tio.c_iflag & ICRNL);
    }
}

} // namespace
