#pragma once
// Reads a counter scale's answer out of the bytes a serial line delivers, in
// whatever pieces they come.
//
// The framing, as Filizola and Toledo publish it for scales that a checkout
// computer reads (both makers use the same exchange for these models): the
// computer sends ENQ (05h); the scale answers STX (02h), a field of five
// characters (six on six-digit scales), ETX (03h). The field is the net weight in
// kilograms with three implied decimals ("01250" is 1,250 kg), or a state repeated
// over the field: "IIIII" the weight is still moving, "NNNNN" it is below zero,
// "SSSSS" it is over the scale's capacity. A field written with its decimal point
// ("1.250" or "1,250") is read as written, and blanks padding the field are
// skipped. Bytes before STX are line noise and are
// skipped; a frame whose field is none of these, or a run of noise longer than any
// answer, is an invalid answer.
// Value type; one line at a time; nothing here throws.

#include "platform/devices/scale/ScaleModel.h"
#include "platform/devices/scale/ScaleReading.h"

#include <QByteArray>

#include <optional>

class ScaleAnswerParser final
{
public:
    // The byte that asks `model` for its weight.
    static char requestByte(ScaleModel model);

    // Takes the next bytes; the reading once an answer is complete (later bytes
    // are ignored until reset()).
    std::optional<ScaleReading> feed(const QByteArray& bytes);
    // True once any byte arrived: a wait that ends without an answer then had
    // garbage rather than silence.
    bool receivedAnything() const { return !m_received.isEmpty(); }
    const QByteArray& received() const { return m_received; }
    void reset();

private:
    ScaleReading interpret(const QByteArray& frameField) const;

    QByteArray m_received;
    QByteArray m_field;
    bool m_inFrame = false;
    std::optional<ScaleReading> m_done;
};
