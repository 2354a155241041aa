#pragma once
// The terminal's fiscal-printer line ("Porta Serial"): port, rate, data bits, parity,
// stop bits, handshake and the two flow boxes, which follow the handshake (ticking
// one selects its handshake), so the three never disagree. "&Testar" opens the port
// with what is on screen and says whether it answered. "OK" hands the settings back
// (with the device's 3-second time-out); "Cancelar" and Esc leave them. The terminal
// dialog creates it on the stack. UI thread only.

#include "platform/devices/serial/SerialSettings.h"

#include <QDialog>

class BitButton;
class QCheckBox;
class QComboBox;

class TFrmConfiguraSerial final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmConfiguraSerial(const SerialSettings& settings, QWidget* parent = nullptr);

    // The line as set on screen.
    const SerialSettings& settings() const { return m_device; }

    QComboBox* cmbPort;
    QComboBox* cmbBaud;
    QComboBox* cmbDataBits;
    QComboBox* cmbParity;
    QComboBox* cmbStopBits;
    QComboBox* cmbHandshake;
    QCheckBox* chkHardFlow;
    QCheckBox* chkSoftFlow;
    BitButton* btnTestSerial;
    BitButton* btnOkSerial;
    BitButton* btnCancelSerial;

public slots:
    void btnTestSerialClick();
    void btnOkSerialClick();

private:
    void showDevice();

    SerialSettings m_device;
    bool m_showing = false;
};
