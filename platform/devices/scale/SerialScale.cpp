#include "platform/devices/scale/SerialScale.h"

#include "platform/devices/scale/ScaleAnswerParser.h"
#include "platform/devices/scale/ScaleError.h"
#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/serial/SerialPort.h"
#include "platform/devices/serial/SerialPortError.h"

#include <QDeadlineTimer>

SerialScale::SerialScale() = default;

SerialScale::~SerialScale() = default;

void SerialScale::activate()
{
    deactivate();
    if (m_model == ScaleModel::None)
        throw ScaleError(QStringLiteral("Modelo de balança não informado"));
    try {
        m_port = std::make_unique<SerialPort>(m_settings);
    } catch (const SerialPortError& e) {
        throw ScaleError(e.message());
    }
}

void SerialScale::deactivate()
{
    m_port.reset();
}

ScaleReading SerialScale::readWeight(int timeoutMs, const DeviceCancel* cancel)
{
    if (!m_port)
        throw ScaleError(QStringLiteral("A balança não está ativa"));
    QDeadlineTimer deadline(qMax(0, timeoutMs));
    ScaleAnswerParser parser;
    auto cancelled = [&] {
        ScaleReading r;
        r.status = ScaleStatus::Cancelled;
        r.answer = parser.received();
        return r;
    };
    try {
        // An answer still on its way from an earlier request must not pass for
        // this one.
        m_port->discardInput();
        // A handshake that never lets the request out is a scale that does not answer.
        if (!m_port->write(QByteArray(1, ScaleAnswerParser::requestByte(m_model)), int(deadline.remainingTime()), cancel))
            return cancel && cancel->isCancelled() ? cancelled() : ScaleReading{};
        while (!deadline.hasExpired()) {
            const QByteArray bytes = m_port->read(int(deadline.remainingTime()), cancel);
            if (cancel && cancel->isCancelled())
                return cancelled();
            if (const std::optional<ScaleReading> r = parser.feed(bytes))
                return *r;
        }
    } catch (const SerialPortError& e) {
        throw ScaleError(e.message());
    }
    ScaleReading r;
    r.status = parser.receivedAnything() ? ScaleStatus::InvalidAnswer : ScaleStatus::NoAnswer;
    r.answer = parser.received();
    return r;
}
