/*
 * Works on the descriptor's termios2 record: reads it whole, then either swaps in a numeric rate
 * or reports the output one.
 */
#include "platform/devices/serial/CustomBaudRate.h"

#include <cerrno>

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetCustomBaudRate(int fd, int baud, int* error)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        *error = errno;
        return false;
    }
    // BOTHER shares these fields, so old rate bits left in would select another rate.
    tio.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = speed_t(baud);
    tio.c_ospeed = speed_t(baud);
    if (::ioctl(fd, TCSETS2, &tio) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

int ReadBaudRate(int fd, int* error)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        *error = errno;
        return -1;
    }
    return int(tio.c_ospeed);
}
