#include "platform/devices/PrinterPort.h"

#include "platform/devices/PosPrinterError.h"
#include "platform/devices/PrinterCapture.h"

#include <QFile>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long one write may wait for a printer that stopped taking bytes (paper out,
// cover open, a cable pulled): long enough for a slow serial line, short enough
// that the counter is not frozen for good.
constexpr int kWriteTimeoutMs = 10000;
constexpr int kConnectTimeoutMs = 5000;

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void writeAll(int fd, const QByteArray& bytes, const QString& what)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, kWriteTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw PosPrinterError(QStringLiteral("Falha ao enviar dados para a impressora (%1): %2").arg(what, systemError(errno)));
        if (ready == 0)
            throw PosPrinterError(QStringLiteral("A impressora não respondeu (%1)").arg(what));
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw PosPrinterError(QStringLiteral("Falha ao enviar dados para a impressora (%1): %2").arg(what, systemError(errno)));
        }
        p += n;
        left -= n;
    }
}

class FdPort final : public PrinterPort
{
public:
    FdPort(int fd, QString what) : m_fd(fd), m_what(std::move(what)) {}
    ~FdPort() override { ::close(m_fd); }
    void write(const QByteArray& bytes) override { writeAll(m_fd, bytes, m_what); }

private:
    int m_fd;
    QString m_what;
};

int openDevice(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw PosPrinterError(QStringLiteral("Não foi possível abrir a porta %1: %2").arg(path, systemError(errno)));
    return fd;
}

speed_t speedOf(int baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

std::unique_ptr<PrinterPort> openSerial(const PrinterPortAddress& a)
{
    const int fd = openDevice(a.path, O_RDWR);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        throw PosPrinterError(QStringLiteral("A porta %1 não é uma porta serial: %2").arg(a.path, systemError(err)));
    }
    // Raw bytes both ways: no CR/LF translation, no flow-control characters taken
    // out of the data (DC1/DC3 are printer commands here).
    ::cfmakeraw(&tio);
    const PrinterPortAddress::SerialSettings& s = a.serial;
    const speed_t speed = speedOf(s.baud);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (s.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case 'O': tio.c_cflag |= PARENB | PARODD; break;
    case 'E': tio.c_cflag |= PARENB; break;
    case 'M': tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // The line driver has no 1.5 stop bits; two is what such printers accept.
    if (s.stopBits != PrinterPortAddress::StopBits::One)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        throw PosPrinterError(QStringLiteral("A porta %1 recusou a configuração serial: %2").arg(a.path, systemError(err)));
    }
    return std::make_unique<FdPort>(fd, a.path);
}

class FilePort final : public PrinterPort
{
public:
    explicit FilePort(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw PosPrinterError(QStringLiteral("Não foi possível abrir a porta %1: %2").arg(path, m_file.errorString()));
    }
    void write(const QByteArray& bytes) override
    {
        if (m_file.write(bytes) != bytes.size() || !m_file.flush())
            throw PosPrinterError(QStringLiteral("Falha ao enviar dados para a impressora (%1): %2").arg(m_file.fileName(), m_file.errorString()));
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
            throw PosPrinterError(QStringLiteral("Falha ao enviar dados para a impressora (%1): %2").arg(m_name, m_socket.errorString()));
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(kWriteTimeoutMs))
                throw PosPrinterError(QStringLiteral("Falha ao enviar dados para a impressora (%1): %2").arg(m_name, m_socket.errorString()));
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
        return openSerial(address);
    case PrinterPortAddress::Kind::Device:
        return std::make_unique<FdPort>(openDevice(address.path, O_WRONLY), address.path);
    case PrinterPortAddress::Kind::Tcp:
        return std::make_unique<TcpPort>(address.host, address.tcpPort);
    case PrinterPortAddress::Kind::File:
        return std::make_unique<FilePort>(address.path);
    case PrinterPortAddress::Kind::Capture:
        return std::make_unique<CapturePort>(address.path);
    }
    throw PosPrinterError(QStringLiteral("Porta da impressora inválida"));
}
