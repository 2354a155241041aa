/*
 * Turns a FiscalFrame into line bytes and finds frames again in bytes that may arrive in pieces.
 * Both directions use one check helper, so they agree on what it covers.
 */
#include "platform/devices/fiscal/FiscalPrinterProtocol.h"

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char FS = 0x1C;

unsigned char check(const QByteArray& body)
{
    unsigned char x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    return x;
}

} // namespace

QByteArray EncodeFiscalFrame(const FiscalFrame& frame)
{
    // The sequence wraps to two digits, so 107 travels as 07.
    QByteArray body = QByteArray::number(frame.sequence % 100).rightJustified(2, '0') + frame.head.toUtf8();
    for (const QString& f : frame.fields)
        body += FS + f.toUtf8();
    return STX + body + ETX + QByteArray::number(check(body), 16).rightJustified(2, '0').toUpper();
}

std::optional<FiscalFrame> FiscalFrameReader::next()
{
    for (;;) {
        const qsizetype start = m_buffer.indexOf(STX);
        if (start < 0) {
            m_buffer.clear();
            return std::nullopt;
        }
        if (start > 0)
            m_buffer.remove(0, start);
        const qsizetype end = m_buffer.indexOf(ETX, 1);
        // The two check digits must be in too: with ETX at index 5 the buffer needs 8 bytes. Until
        // then the bytes stay for the next append().
        if (end < 0 || m_buffer.size() < end + 3)
            return std::nullopt;
        const QByteArray body = m_buffer.mid(1, end - 1);
        const QByteArray sum = m_buffer.mid(end + 1, 2);
        // Taken out before the check, so a bad frame is not met again on the next pass.
        m_buffer.remove(0, end + 3);
        bool ok = false;
        if (body.size() < 2 || sum.toInt(&ok, 16) != check(body) || !ok) {
            ++m_dropped;
            continue;
        }
        FiscalFrame frame;
        frame.sequence = body.left(2).toInt();
        const QList<QByteArray> parts = body.mid(2).split(FS);
        frame.head = QString::fromUtf8(parts.first());
        for (qsizetype i = 1; i < parts.size(); ++i)
            frame.fields << QString::fromUtf8(parts.at(i));
        return frame;
    }
}
