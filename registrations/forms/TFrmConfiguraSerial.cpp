/*
 * Edits a private copy of the serial settings, m_device, through combo boxes and check boxes.
 * Signals carry each change from a control into m_device, and showDevice() carries the values back
 * to the controls, with m_showing set so that this refresh is not taken for user input. The test
 * button tries m_device as it stands, without closing the dialog. The caller's own settings are
 * never written: it reads settings() after the dialog is accepted.
 */
#include "registrations/forms/TFrmConfiguraSerial.h"

#include "registrations/TerminalPortTest.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/devices/serial/SerialLists.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/KeyPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The position of an item matters as much as its text: the handlers below turn the current index
// back into a value. Baud rate and data bits look the text up again at that index, while parity,
// stop bits and handshake cast the index itself, so those three lists must keep the order of their
// enums.
QComboBox* list(QWidget* parent, const char* name, const QStringList& items, bool editable = false)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

} // namespace

TFrmConfiguraSerial::TFrmConfiguraSerial(const SerialSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_device(settings)
{
    setObjectName(QStringLiteral("FrmConfiguraSerial"));
    setWindowTitle(QStringLiteral("Porta Serial"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Editable, so a port that is not in the list can still be typed.
    cmbPort = list(this, "cmbPort", SerialPortNameList(), true);
    cmbPort->lineEdit()->setObjectName(QStringLiteral("edtPort"));
    cmbBaud = list(this, "cmbBaud", SerialBaudRateList());
    cmbDataBits = list(this, "cmbDataBits", SerialDataBitsList());
    cmbParity = list(this, "cmbParity", SerialParityList());
    cmbStopBits = list(this, "cmbStopBits", SerialStopBitsList());
    cmbHandshake = list(this, "cmbHandshake", SerialHandshakeList());
    form->addRow(QStringLiteral("&Porta Serial"), cmbPort);
    form->addRow(QStringLiteral("&Baud rate (Bits por Segundo)"), cmbBaud);
    form->addRow(QStringLiteral("&Data Bits (Bits de Dados)"), cmbDataBits);
    form->addRow(QStringLiteral("&Parity (Paridade)"), cmbParity);
    form->addRow(QStringLiteral("&Stop Bits (Bits de Parada)"), cmbStopBits);
    form->addRow(QStringLiteral("&Handshaking (Controle de Fluxo)"), cmbHandshake);
    chkHardFlow = new QCheckBox(QStringLiteral("HardFlow"), this);
    chkHardFlow->setObjectName(QStringLiteral("chkHardFlow"));
    chkSoftFlow = new QCheckBox(QStringLiteral("SoftFlow"), this);
    chkSoftFlow->setObjectName(QStringLiteral("chkSoftFlow"));
    auto* flows = new QHBoxLayout;
    flows->addWidget(chkHardFlow);
    flows->addWidget(chkSoftFlow);
    form->addRow(QString(), flows);

    auto* buttons = new QHBoxLayout;
    auto make = [&](const char* name, const char* text) {
        auto* b = new BitButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    btnTestSerial = make("btnTestSerial", "&Testar");
    buttons->addStretch(1);
    btnOkSerial = make("btnOkSerial", "OK");
    btnCancelSerial = make("btnCancelSerial", "Cancelar");
    layout->addLayout(buttons);

    // Every change goes to the device at once; the handshake and the flow boxes are
    // then shown as the device has them.
    connect(cmbPort, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_showing)
            m_device.port = text.trimmed();
    });
    // Connected only after the lists are filled. Adding items to an empty combo box selects the
    // first one, and with the handler already in place that would overwrite the rate passed in.
    connect(cmbBaud, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 when no item is selected, which must not reach the list lookup.
        if (!m_showing && i >= 0)
            m_device.baud = SerialBaudRateList()[i].toInt();
    });
    connect(cmbDataBits, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_showing && i >= 0)
            m_device.dataBits = SerialDataBitsList()[i].toInt();
    });
    connect(cmbParity, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_showing && i >= 0)
            m_device.parity = SerialParity(i);
    });
    connect(cmbStopBits, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_showing && i >= 0)
            m_device.stopBits = SerialStopBits(i);
    });
    connect(cmbHandshake, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_showing || i < 0)
            return;
        // The new handshake can change both flow flags, so the controls are read again from
        // m_device. The m_showing test above stops that refresh from calling this handler again.
        m_device.handshake = SerialHandshake(i);
        showDevice();
    });
    // Uses clicked, which setChecked() in showDevice() does not emit, so the flow boxes need no
    // m_showing test.
    connect(chkHardFlow, &QCheckBox::clicked, this, [this](bool on) {
        m_device.setHardFlow(on);
        showDevice();
    });
    connect(chkSoftFlow, &QCheckBox::clicked, this, [this](bool on) {
        m_device.setSoftFlow(on);
        showDevice();
    });
    ConnectGuarded(btnTestSerial, &QPushButton::clicked, this, &TFrmConfiguraSerial::btnTestSerialClick);
    ConnectGuarded(btnOkSerial, &QPushButton::clicked, this, &TFrmConfiguraSerial::btnOkSerialClick);
    ConnectGuarded(btnCancelSerial, &QPushButton::clicked, this, [this] { reject(); });
    InstallEnterMovesFocus(this);
    // Runs last, once the controls and connections exist, and replaces the first items selected
    // during filling with the settings passed in.
    showDevice();
}

// Copies m_device to the controls. A baud rate or data-bits value missing from its list gives
// index -1: the box shows no selection, and m_device keeps the value because the handlers ignore
// the change.
void TFrmConfiguraSerial::showDevice()
{
    m_showing = true;
    cmbPort->setEditText(m_device.port);
    cmbBaud->setCurrentIndex(int(SerialBaudRateList().indexOf(QString::number(m_device.baud))));
    cmbDataBits->setCurrentIndex(int(SerialDataBitsList().indexOf(QString::number(m_device.dataBits))));
    cmbParity->setCurrentIndex(int(m_device.parity));
    cmbStopBits->setCurrentIndex(int(m_device.stopBits));
    cmbHandshake->setCurrentIndex(int(m_device.handshake));
    chkHardFlow->setChecked(m_device.hardFlow());
    chkSoftFlow->setChecked(m_device.softFlow());
    m_showing = false;
}

void TFrmConfiguraSerial::btnTestSerialClick()
{
    const TerminalPortTestResult r = TestTerminalPort(m_device);
    if (r.ok)
        MsgInformation(r.message);
    else
        MsgWarning(r.message);
}

void TFrmConfiguraSerial::btnOkSerialClick()
{
    // Takes the port from the box once more, so a name passed in with spaces around it is trimmed
    // even if it was never edited.
    m_device.port = cmbPort->currentText().trimmed();
    // Set only here, so a test made before OK runs with the time-out that came in with the
    // settings.
    m_device.timeoutMs = 3000;
    accept();
}
