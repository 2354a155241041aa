#pragma once
// Test support: the device side of a line, shared by the emulated devices. Reads
// what the port side sends on `fd` and hands each chunk to `received`, until `stop`
// is cancelled or the line goes away. Runs on the emulator's own thread.

#include <QByteArray>

#include <functional>

class DeviceCancel;

void ServeDeviceLine(int fd, const DeviceCancel& stop, const std::function<void(const QByteArray&)>& received);
