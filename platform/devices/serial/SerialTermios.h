#pragma once
// How settings become the line's termios flags: raw mode, rate (the classic table;
// a rate it lacks leaves B38400 for SetCustomBaudRate to replace), data bits,
// parity, stop bits and handshake. Private to the serial layer and its tests, which
// check the flags pseudo terminals do not keep (they force eight bits, no parity).

#include "platform/devices/serial/SerialSettings.h"

#include <termios.h>

// false when the rate is not in the classic table and must be set apart.
bool SetLineFlags(termios* tio, const SerialSettings& settings);
