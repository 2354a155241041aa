#pragma once
// Weighing an item: the scale is asked again and again until it reports a weight
// above zero, the reads run out, the operator cancels or the line fails. The
// pre-sale reads up to 11 times, each read waiting at most 2000 ms; the counts
// are parameters so a caller (and a test) can choose its own. Free function; it
// blocks the calling thread for at most attempts x (waitMs + pauseMs), so forms run
// it through a ScaleReadTask. Nothing here throws: a failing line ends the reads
// and comes back as `error`.

#include "platform/devices/scale/ScaleReading.h"

#include "platform/base/Money.h"

#include <QString>

#include <functional>
#include <optional>

class DeviceCancel;
class SerialScale;

struct ScaleReadPlan {
    int attempts = 11;
    // How long one read waits for the scale's answer.
    int waitMs = 2000;
    // After an answer without a usable weight (moving, negative, zero, garbage)
    // the next request waits this long, so a weight still settling gets its time
    // instead of the reads being spent at once. Silence needs no pause: the read
    // already waited.
    int pauseMs = 250;
};

struct ScaleWeighResult {
    std::optional<Money> weight; // the first weight above zero, in kilograms
    int attempts = 0;            // reads made
    ScaleReading last;           // the last answer (the one that gave the weight)
    bool cancelled = false;
    QString error;               // the line failed: its text; no more reads were made
};

// Called after every read with its number (from 1), the planned count and the answer.
using ScaleReadProgress = std::function<void(int attempt, int attempts, const ScaleReading& reading)>;

// The scale must be active.
ScaleWeighResult WeighOnScale(SerialScale& scale, const ScaleReadPlan& plan = {}, const DeviceCancel* cancel = nullptr,
                              const ScaleReadProgress& progress = {});
