/*
 * Gathers bytes until one scale answer is complete and turns its field into a weight or a state.
 * feed() tracks whether it is inside a frame, collects the field there, and hands it to
 * interpret() at the end byte; a run of bytes that grows too long ends as an invalid answer. The
 * result stays in m_done, and feed() keeps returning it until reset().
 */
#include "platform/devices/scale/ScaleAnswerParser.h"

namespace {

constexpr char kEnq = '\x05';
constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr qsizetype kMinField = 5;
constexpr qsizetype kMaxField = 7; // six digits and a decimal point
constexpr qsizetype kMaxNoise = 64;

// True for an empty field too, which is why interpret() turns that away first.
bool allOf(const QByteArray& field, char c)
{
    for (char x : field)
        if (x != c)
            return false;
    return true;
}

} // namespace

char ScaleAnswerParser::requestByte(ScaleModel)
{
    return kEnq;
}

void ScaleAnswerParser::reset()
{
    m_received.clear();
    m_field.clear();
    m_inFrame = false;
    m_done.reset();
}

std::optional<ScaleReading> ScaleAnswerParser::feed(const QByteArray& bytes)
{
    if (m_done)
        return m_done;
    for (char c : bytes) {
        m_received.append(c);
        if (c == kStx) {
            // A new frame starts over whatever came before.
            m_inFrame = true;
            m_field.clear();
        } else if (m_inFrame && c == kEtx) {
            m_done = interpret(m_field);
            break;
        } else if (m_inFrame) {
            m_field.append(c);
            // An overlong field drops the frame; m_received is then past the limit as well, so the
            // check below ends the answer in the same pass.
            if (m_field.size() > kMaxNoise)
                m_inFrame = false;
        }
        if (!m_inFrame && m_received.size() > kMaxNoise) {
            m_done = ScaleReading{ScaleStatus::InvalidAnswer, Money(), m_received};
            break;
        }
    }
    if (m_done)
        m_done->answer = m_received;
    return m_done;
}

ScaleReading ScaleAnswerParser::interpret(const QByteArray& frameField) const
{
    ScaleReading r;
    r.status = ScaleStatus::InvalidAnswer;
    // Checked before trimming, so blanks count towards the width: two blanks and "125" pass as
    // five characters and read as 0.125 kg.
    if (frameField.size() < kMinField || frameField.size() > kMaxField)
        return r;
    // Some displays pad the field with blanks instead of zeros.
    const QByteArray field = frameField.trimmed();
    if (field.isEmpty())
        return r;
    for (char state : {'I', 'N', 'S'}) {
        if (allOf(field, state)) {
            r.status = state == 'I' ? ScaleStatus::Unstable : state == 'N' ? ScaleStatus::Negative : ScaleStatus::Overload;
            return r;
        }
    }
    qint64 value = 0;
    int decimals = -1; // digits after the point; -1 while none was seen
    for (char c : field) {
        if (c == '.' || c == ',') {
            if (decimals >= 0)
                return r;
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (decimals >= 0)
                ++decimals;
        } else {
            return r;
        }
    }
    // Without a point three decimals are implied: "01250" gives 1250 and so 1.250 kg. A width of
    // seven is accepted only for a field with a point.
    if (decimals < 0) {
        if (frameField.size() > 6)
            return r;
        decimals = 3;
    } else if (decimals == 0 || decimals > 3) {
        return r;
    }
    r.status = ScaleStatus::Weight;
    r.weight = Money::fromScaled(value, decimals);
    return r;
}
