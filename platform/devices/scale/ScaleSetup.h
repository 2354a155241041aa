#pragma once
// The scale a terminal row describes: PST_MODELBALANCE (the model's position),
// PST_BDRATBALANCE and PST_DATBTBALANCE (numbers as text), PST_PARITBALANCE,
// PST_STPBIBALANCE, PST_HANDSBALANCE (the stored texts of SerialLists.h) and
// PST_PORTBALANCE (the port as stored). Free functions over a value type.

#include "platform/devices/scale/ScaleModel.h"
#include "platform/devices/serial/SerialSettings.h"

#include <QString>

#include <optional>

class SerialScale;

struct StoredScaleSettings {
    int model = 0;
    QString baud;
    QString dataBits;
    QString parity;
    QString stopBits;
    QString handshake;
    QString port;
};

struct ScaleSetup {
    ScaleModel model = ScaleModel::None;
    SerialSettings serial;
};

// nullopt when the row names no scale: a model of 0 or less, or no rate. Throws
// ScaleError for a model past the list and for a rate or data bits that are no
// number.
std::optional<ScaleSetup> ScaleSetupFromStored(const StoredScaleSettings& row);

// The columns to store for a scale (the form's side of the same mapping).
StoredScaleSettings StoredScaleSettingsOf(const ScaleSetup& setup);

// Sets the scale up from the row and activates it (deactivating it first); false,
// touching nothing, when the row names no scale. Throws ScaleError when the
// settings are unusable or the port cannot be opened.
bool ActivateScaleFromStored(SerialScale& scale, const StoredScaleSettings& row);
