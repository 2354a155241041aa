#pragma once
// Rates that the classic termios speed table lacks (14400, 56000) are set through
// the kernel's termios2 interface, whose header clashes with <termios.h>; hence a
// translation unit of their own. Private to the serial layer.

// Sets both directions of fd to `baud` bits per second, keeping every other
// setting. false with errno in *error when the line refuses it.
bool SetCustomBaudRate(int fd, int baud, int* error);

// The output rate fd runs at, whatever table it was set from; -1 with errno in
// *error when it cannot be read.
int ReadBaudRate(int fd, int* error);
