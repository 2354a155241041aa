#include "platform/devices/scale/ScaleSetup.h"

#include "platform/devices/scale/ScaleError.h"
#include "platform/devices/scale/SerialScale.h"
#include "platform/devices/serial/SerialLists.h"

namespace {

int number(const QString& text, const QString& what)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ScaleError(QStringLiteral("%1 da balança inválido: \"%2\"").arg(what, text));
    return value;
}

} // namespace

std::optional<ScaleSetup> ScaleSetupFromStored(const StoredScaleSettings& row)
{
    const std::optional<ScaleModel> model = ScaleModelAt(row.model);
    if (!model)
        throw ScaleError(QStringLiteral("Modelo de balança inválido: %1").arg(row.model));
    if (*model == ScaleModel::None || row.baud.isEmpty())
        return std::nullopt;
    ScaleSetup setup;
    setup.model = *model;
    setup.serial.baud = number(row.baud, QStringLiteral("Baud rate"));
    setup.serial.dataBits = number(row.dataBits, QStringLiteral("Data Bits"));
    setup.serial.parity = ScaleParityFromText(row.parity);
    setup.serial.stopBits = ScaleStopBitsFromText(row.stopBits);
    setup.serial.handshake = ScaleHandshakeFromText(row.handshake);
    setup.serial.port = row.port;
    return setup;
}

StoredScaleSettings StoredScaleSettingsOf(const ScaleSetup& setup)
{
    StoredScaleSettings row;
    row.model = int(setup.model);
    row.baud = QString::number(setup.serial.baud);
    row.dataBits = QString::number(setup.serial.dataBits);
    row.parity = ScaleParityText(setup.serial.parity);
    row.stopBits = ScaleStopBitsText(setup.serial.stopBits);
    row.handshake = ScaleHandshakeText(setup.serial.handshake);
    row.port = setup.serial.port;
    return row;
}

bool ActivateScaleFromStored(SerialScale& scale, const StoredScaleSettings& row)
{
    const std::optional<ScaleSetup> setup = ScaleSetupFromStored(row);
    if (!setup)
        return false;
    scale.deactivate();
    scale.setModel(setup->model);
    scale.settings() = setup->serial;
    scale.activate();
    return true;
}
