#pragma once
// How one serial line is set: the port name as the shop types it ("COM1", or a
// Linux device), rate, data bits, parity, stop bits, handshake and the time-out a
// device waits for an answer. The hardware and software flow boxes of the settings
// dialog are not stored apart: they follow the handshake, so the three can never
// disagree. Value type; nothing here throws.

#include <QString>

#include <optional>

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OneAndHalf, Two };
enum class SerialHandshake { None, XonXoff, RtsCts, DtrDsr };

struct SerialSettings {
    QString port = QStringLiteral("COM1");
    int baud = 9600;
    int dataBits = 8;
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialHandshake handshake = SerialHandshake::None;
    // How long a device may take to answer, in milliseconds.
    int timeoutMs = 3000;

    // RTS/CTS is the hardware flow, XON/XOFF the software one; DTR/DSR is neither.
    bool hardFlow() const { return handshake == SerialHandshake::RtsCts; }
    bool softFlow() const { return handshake == SerialHandshake::XonXoff; }
    // Ticking a box selects its handshake; unticking the box of the handshake in
    // force leaves none. Unticking the other box changes nothing.
    void setHardFlow(bool on);
    void setSoftFlow(bool on);

    // "9600,N,8,1", with ",XON/XOFF", ",RTS/CTS" or ",DTR/DSR" when a handshake is
    // set; stop bits "1", "1.5" or "2". What a port text carries after the colon.
    QString lineText() const;
    // "COM1:9600,N,8,1": the port and its line, as the device settings keep it.
    QString portText() const;

    // Reads lineText()'s form into rate, parity, data and stop bits and handshake
    // (the parity by its first letter, so "space" is S); the port is left alone.
    // false with a Portuguese reason when the text is malformed or the rate is one
    // the line cannot take.
    bool parseLine(const QString& text, QString* error = nullptr);

    // nullopt with the reason when the rate or the data bits cannot be set.
    std::optional<QString> check() const;
};

bool operator==(const SerialSettings& a, const SerialSettings& b);

// The rates a line can be set to: those of the settings lists (14400 and 56000
// included) and 230400.
bool IsSupportedBaudRate(int baud);

// The Linux device behind a port name: "COMn" (1 to 99, any case) is /dev/ttyS(n-1),
// the way the installation maps the Windows names; "/dev/tty..." and "/dev/pts/..."
// are taken as they are. nullopt with the reason for any other text.
std::optional<QString> SerialDevicePath(const QString& portName, QString* error = nullptr);

// True for the texts SerialDevicePath maps, so a port text can tell a serial line
// from other kinds of port before it is opened.
bool IsSerialPortName(const QString& portName);
