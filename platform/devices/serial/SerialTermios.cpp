#include "platform/devices/serial/SerialTermios.h"

namespace {

// B0 for the rates the classic speed table lacks.
speed_t standardSpeed(int baud)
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

} // namespace

bool SetLineFlags(termios* tio, const SerialSettings& s)
{
    // Raw bytes both ways: no echo, no CR/LF translation, no characters taken out
    // of the data unless the software handshake asks for it (DC1/DC3 are printer
    // commands otherwise).
    ::cfmakeraw(tio);
    const speed_t speed = standardSpeed(s.baud);
    ::cfsetispeed(tio, speed == B0 ? B38400 : speed);
    ::cfsetospeed(tio, speed == B0 ? B38400 : speed);
    tio->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio->c_cflag |= CLOCAL | CREAD;
    switch (s.dataBits) {
    case 5: tio->c_cflag |= CS5; break;
    case 6: tio->c_cflag |= CS6; break;
    case 7: tio->c_cflag |= CS7; break;
    default: tio->c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case SerialParity::Odd: tio->c_cflag |= PARENB | PARODD; break;
    case SerialParity::Even: tio->c_cflag |= PARENB; break;
    case SerialParity::Mark: tio->c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SerialParity::Space: tio->c_cflag |= PARENB | CMSPAR; break;
    case SerialParity::None: break;
    }
    // The line driver has no 1.5 stop bits; two is what such devices accept.
    if (s.stopBits != SerialStopBits::One)
        tio->c_cflag |= CSTOPB;
    tio->c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.handshake == SerialHandshake::XonXoff)
        tio->c_iflag |= IXON | IXOFF;
    if (s.handshake == SerialHandshake::RtsCts)
        tio->c_cflag |= CRTSCTS;
    // Reads return what is there; the waits are ours (poll), never the driver's.
    tio->c_cc[VMIN] = 0;
    tio->c_cc[VTIME] = 0;
    return speed != B0;
}
