/*
 * Plays a scale on a pseudo terminal: a thread serves the line, counts request bytes and writes
 * back the next prepared answer. The test swaps the answers under a mutex that the thread takes
 * for each request.
 */
#include "platform/devices/testsupport/ScaleEmulator.h"

#include "platform/devices/serial/DeviceCancel.h"
#include "platform/devices/serial/DeviceIo.h"
#include "platform/devices/testsupport/DeviceLine.h"

namespace {

QByteArray framed(const QByteArray& field)
{
    return QByteArray(1, '\x02') + field + QByteArray(1, '\x03');
}

} // namespace

ScaleEmulator::Answer ScaleEmulator::weight(Money kilograms, int digits)
{
    // With five digits, 1.234 kg becomes 1234 and then "01234". The padding never shortens, so
    // 123.456 kg would go out as six digits.
    const qint64 grams = kilograms.toScaled(3);
    return {false, framed(QByteArray::number(grams).rightJustified(digits, '0'))};
}

ScaleEmulator::Answer ScaleEmulator::unstable(int digits)
{
    return {false, framed(QByteArray(digits, 'I'))};
}

ScaleEmulator::Answer ScaleEmulator::negative(int digits)
{
    return {false, framed(QByteArray(digits, 'N'))};
}

ScaleEmulator::Answer ScaleEmulator::overload(int digits)
{
    return {false, framed(QByteArray(digits, 'S'))};
}

ScaleEmulator::Answer ScaleEmulator::silence()
{
    return {true, QByteArray()};
}

ScaleEmulator::Answer ScaleEmulator::bytes(const QByteArray& bytes)
{
    return {false, bytes};
}

ScaleEmulator::ScaleEmulator(char request)
    : m_request(request), m_answers{silence()}, m_stop(std::make_unique<DeviceCancel>())
{
    // Started in the body, once every member the thread uses exists.
    m_thread = std::thread([this] { run(); });
}

ScaleEmulator::~ScaleEmulator()
{
    // Cancelling comes first, since the join would otherwise wait for a thread still waiting for
    // input.
    m_stop->cancel();
    m_thread.join();
}

void ScaleEmulator::setAnswers(const QList<Answer>& answers)
{
    std::lock_guard lock(m_mutex);
    m_answers = answers.isEmpty() ? QList<Answer>{silence()} : answers;
}

void ScaleEmulator::run()
{
    const int fd = m_pty.deviceDescriptor();
    ServeDeviceLine(fd, *m_stop, [&](const QByteArray& bytes) {
        for (char c : bytes) {
            if (c != m_request)
                continue;
            ++m_requests;
            Answer answer;
            {
                std::lock_guard lock(m_mutex);
                // The list is never empty, as first() requires: it starts with silence, an empty
                // setting is replaced by silence, and the last answer is not removed. The lock
                // ends before the write, so a slow line does not hold up setAnswers.
                answer = m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.first();
            }
            if (!answer.silent)
                WriteToDevice(fd, answer.bytes, 3000, m_stop.get());
        }
    });
}
