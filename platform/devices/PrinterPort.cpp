/*
 * Turns a parsed PrinterPortAddress into one open connection that takes raw printer bytes.
 * OpenPrinterPort() picks one of five PrinterPort subclasses by the address kind. The device,
 * serial, file and TCP ports open in their constructor, so such an object exists only once its
 * target is open. write() either hands over all the bytes or throws PosPrinterError, with the
 * lower layer's own failure turned into that type, so callers catch a single exception.
 */
#include "platform/devices/PrinterPort.h"

#include "platform/devices/PosPrinterError.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/serial/DeviceIo.h"
#include "platform/devices/serial/SerialPort.h"
#include "platform/devices/serial/SerialPortError.h"

#include <QFile>
#include <QTcpSocket>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How long one write may wait for a printer that stopped taking bytes (paper out,
// cover open, a cable pulled): long enough for a slow serial line, short enough
// that the counter is not frozen for good.
constexpr int kWriteTimeoutMs = 10000;
// Bounds the TCP connect and also the wait for the orderly close in ~TcpPort().
constexpr int kConnectTimeoutMs = 5000;

[[noreturn]] void writeFailed(const QString& what, const QString& reason)
{
    throw PosPrinterError(QStringLiteral("Falha ao enviar dados para a impressora (%1): %2").arg(what, reason));
}

[[noreturn]] void notAnswering(const QString& what)
{
    throw PosPrinterError(QStringLiteral("A impressora não respondeu (%1)").arg(what));
}

// A printer device written as it is (/dev/usb/lp0).
class DevicePort final : public PrinterPort
{
public:
    // m_fd is tested before anything else is called in the body, because errno still has to hold
    // the reason of the failed open.
    explicit DevicePort(const QString& path) : m_fd(OpenDeviceDescriptor(path, O_WRONLY)), m_path(path)
    {
        if (m_fd < 0)
            throw PosPrinterError(DeviceOpenFailureText(path, errno));
    }
    // When the constructor throws, this destructor does not run, so close() is only reached with a
    // descriptor that opened.
    ~DevicePort() override { ::close(m_fd); }
    void write(const QByteArray& bytes) override
    {
        int error = 0;
        // notAnswering() and writeFailed() are [[noreturn]], so the cases without a break do not
        // run on into the next one.
        switch (WriteToDevice(m_fd, bytes, kWriteTimeoutMs, nullptr, &error)) {
        case IoWait::Ready: return;
        case IoWait::TimedOut:
        case IoWait::Cancelled: notAnswering(m_path);
        case IoWait::Failed: writeFailed(m_path, SystemErrorText(error));
        }
    }

private:
    int m_fd;
    QString m_path;
};

// A serial line in raw mode; DC1/DC3 are printer commands, so no software
// handshake unless the port text asks for one.
class SerialPrinterPort final : public PrinterPort
{
public:
    explicit SerialPrinterPort(const SerialSettings& settings) : m_port(open(settings)) {}
    void write(const QByteArray& bytes) override
    {
        bool written = false;
        try {
            written = m_port->write(bytes, kWriteTimeoutMs);
        } catch (const SerialPortError& e) {
            throw PosPrinterError(e.message());
        }
        // SerialPort reports an unfinished write by returning false and other failures by
        // throwing; both leave here as PosPrinterError.
        if (!written)
            notAnswering(m_port->displayName());
    }

private:
    // Static because it runs in the member initializer, before m_port exists; a try block in the
    // constructor body could not catch a failure there.
    static std::unique_ptr<SerialPort> open(const SerialSettings& settings)
    {
        try {
            return std::make_unique<SerialPort>(settings);
        } catch (const SerialPortError& e) {
            throw PosPrinterError(e.message());
        }
    }

    std::unique_ptr<SerialPort> m_port;
};

class FilePort final : public PrinterPort
{
public:
    explicit FilePort(const QString& path) : m_file(path)
    {
        // Append keeps earlier prints in the file; each new one goes after them.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw PosPrinterError(QStringLiteral("Não foi possível abrir a porta %1: %2").arg(path, m_file.errorString()));
    }
    void write(const QByteArray& bytes) override
    {
        // flush() hands Qt's buffer to the system now, so an error such as a full disk shows up in
        // this write and not unnoticed at close.
        if (m_file.write(bytes) != bytes.size() || !m_file.flush())
            writeFailed(m_file.fileName(), m_file.errorString());
    }

private:
    QFile m_file;
};

class TcpPort final : public PrinterPort
{
public:
    TcpPort(const QString& host, quint16 port) : m_name(QStringLiteral("%1:%2").arg(host).arg(port))
    {
        m_socket.connectToHost(host, port);
        if (!m_socket.waitForConnected(kConnectTimeoutMs))
            throw PosPrinterError(QStringLiteral("Não foi possível conectar à impressora %1: %2").arg(m_name, m_socket.errorString()));
    }
    // disconnectFromHost() first sends what is still queued, so the wait lets the tail of a
    // receipt leave. The second state check is needed because the socket may already be
    // unconnected, and then there is nothing to wait for.
    ~TcpPort() override
    {
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            m_socket.disconnectFromHost();
            if (m_socket.state() != QAbstractSocket::UnconnectedState)
                m_socket.waitForDisconnected(kConnectTimeoutMs);
        }
    }
    void write(const QByteArray& bytes) override
    {
        if (m_socket.write(bytes) != bytes.size())
            writeFailed(m_name, m_socket.errorString());
        // QTcpSocket::write() only queues the bytes. The loop blocks until the queue is empty, and
        // the timeout applies to each wait, so a long print that keeps moving may take longer than
        // 10 seconds in total.
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(kWriteTimeoutMs))
                writeFailed(m_name, m_socket.errorString());
        }
    }

private:
    QString m_name;
    QTcpSocket m_socket;
};

class CapturePort final : public PrinterPort
{
public:
    explicit CapturePort(QString name) : m_name(std::move(name)) {}
    void write(const QByteArray& bytes) override { PrinterCapture::append(m_name, bytes); }

private:
    QString m_name;
};

} // namespace

std::unique_ptr<PrinterPort> OpenPrinterPort(const PrinterPortAddress& address)
{
    switch (address.kind) {
    case PrinterPortAddress::Kind::Serial:
        return std::make_unique<SerialPrinterPort>(address.serial);
    case PrinterPortAddress::Kind::Device:
        return std::make_unique<DevicePort>(address.path);
    case PrinterPortAddress::Kind::Tcp:
        return std::make_unique<TcpPort>(address.host, address.tcpPort);
    case PrinterPortAddress::Kind::File:
        return std::make_unique<FilePort>(address.path);
    case PrinterPortAddress::Kind::Capture:
        return std::make_unique<CapturePort>(address.path);
    }
    // Reached only when kind holds a value outside the enumerators, since each case returns.
    throw PosPrinterError(QStringLiteral("Porta da impressora inválida"));
}
