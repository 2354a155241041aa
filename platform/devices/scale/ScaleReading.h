#pragma once
// What one request to a scale brought back: a weight (zero when the platter is
// empty), one of the scale's own states, or no usable answer. Value type.

#include "platform/base/Money.h"

#include <QByteArray>
#include <QString>

enum class ScaleStatus {
    Weight,        // `weight` holds it
    Unstable,      // the weight is still moving
    Overload,      // more than the scale can weigh
    Negative,      // below zero (tare taken off, platter lifted)
    NoAnswer,      // nothing arrived in time
    InvalidAnswer, // bytes arrived, but no answer the model sends
    Cancelled,     // the operator stopped the wait
};

struct ScaleReading {
    ScaleStatus status = ScaleStatus::NoAnswer;
    Money weight;      // kilograms, exact to the gram
    QByteArray answer; // the bytes received, for the day log

    bool hasWeight() const { return status == ScaleStatus::Weight && weight > Money(); }
};

// The reading for the operator: "Peso lido: 1,250 kg", "Peso instável",
// "A balança não respondeu", ...
QString ScaleReadingText(const ScaleReading& reading);
