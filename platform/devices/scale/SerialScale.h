#pragma once
// A counter scale on a serial line: its model, its line settings (port "COM1",
// 9600 baud, 8 data bits, no parity, one stop bit until set), a port opened by
// activate(), and one weight request at a time. Owns its port; used by one thread
// at a time (the UI thread, or a ScaleReadTask while one runs). activate() and
// readWeight() throw ScaleError with the operator's text.

#include "platform/devices/scale/ScaleModel.h"
#include "platform/devices/scale/ScaleReading.h"
#include "platform/devices/serial/SerialSettings.h"

#include <memory>

class DeviceCancel;
class SerialPort;

class SerialScale final
{
public:
    SerialScale();
    ~SerialScale();
    SerialScale(const SerialScale&) = delete;
    SerialScale& operator=(const SerialScale&) = delete;

    // Read at activate().
    ScaleModel model() const { return m_model; }
    void setModel(ScaleModel model) { m_model = model; }
    SerialSettings& settings() { return m_settings; }
    const SerialSettings& settings() const { return m_settings; }

    // Opens the port with the settings (deactivating first); throws for no model
    // or a port that cannot be opened.
    void activate();
    void deactivate();
    bool isActive() const { return m_port != nullptr; }

    // Asks for the weight and waits up to timeoutMs for the answer. Silence is
    // NoAnswer, bytes that make no answer InvalidAnswer, a cancel Cancelled. Throws
    // when the scale is not active or the line fails (cable or adapter pulled).
    ScaleReading readWeight(int timeoutMs, const DeviceCancel* cancel = nullptr);

private:
    ScaleModel m_model = ScaleModel::None;
    SerialSettings m_settings;
    std::unique_ptr<SerialPort> m_port;
};
