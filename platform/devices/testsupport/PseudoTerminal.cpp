/*
 * Opens a pseudo terminal pair and plays the device through its master end, with timed writes and
 * reads. The constructor holds both ends open and unplug closes them; line asks the master for the
 * settings made on the port side.
 */
#include "platform/devices/testsupport/PseudoTerminal.h"

#include "platform/devices/serial/CustomBaudRate.h"
#include "platform/devices/serial/DeviceIo.h"

#include "platform/base/TivraError.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The destructor does not run when a constructor throws, so each failure path closes what was
    // opened.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        unplug();
        throw TivraError(QStringLiteral("Nenhum pseudoterminal disponível"));
    }
    m_path = QString::fromLocal8Bit(::ptsname(m_master));
    m_slave = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        unplug();
        throw TivraError(QStringLiteral("O pseudoterminal %1 não abre").arg(m_path));
    }
    // Raw until the code under test sets the line, so nothing either end writes is
    // echoed back or translated.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
}

PseudoTerminal::~PseudoTerminal()
{
    unplug();
}

void PseudoTerminal::write(const QByteArray& bytes)
{
    if (WriteToDevice(m_master, bytes, 3000) != IoWait::Ready)
        throw TivraError(QStringLiteral("Falha ao escrever no pseudoterminal %1").arg(m_path));
}

QByteArray PseudoTerminal::read(qsizetype count, int timeoutMs)
{
    QByteArray got;
    char buf[512];
    while (got.size() < count) {
        // The timeout applies to each wait, not to the whole read. On a timeout or a hang-up the
        // caller gets what arrived so far, and a last chunk may bring more than count bytes.
        if (WaitForDevice(m_master, POLLIN, timeoutMs) != IoWait::Ready)
            break;
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

PseudoTerminal::Line PseudoTerminal::line() const
{
    // The termios of a pseudo terminal pair are the port side's, read from either end.
    Line l;
    termios tio{};
    if (::tcgetattr(m_master, &tio) != 0)
        return l;
    int error = 0;
    l.baud = ReadBaudRate(m_master, &error);
    l.stopBits = (tio.c_cflag & CSTOPB) ? SerialStopBits::Two : SerialStopBits::One;
    l.rtsCts = tio.c_cflag & CRTSCTS;
    // Reported only when flow control is on in both directions.
    l.xonXoff = (tio.c_iflag & IXON) && (tio.c_iflag & IXOFF);
    l.raw = !(tio.c_lflag & (ICANON | ECHO | ISIG)) && !(tio.c_oflag & OPOST);
    return l;
}

void PseudoTerminal::unplug()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    // Resetting both to -1 makes a second call harmless, as when a test unplugs and the destructor
    // follows.
    m_slave = m_master = -1;
}
