/*
 * Translates an edit mask into a Qt input mask and moves values between their stored and shown
 * forms. The constructor parses in two passes, first into mask, save and blank, then character by
 * character into m_inputMask, m_positions and m_slots; the other methods only read these.
 * valueFromDisplay uses m_positions to pick out what was typed, and formatText uses m_slots to lay
 * a stored value back into the mask.
 */
#include "platform/dataset/EditMask.h"

namespace {
// Characters a Qt input mask reads as commands; as literals they need a backslash.
bool qtSpecial(QChar c)
{
    return QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;").contains(c);
}
} // namespace

EditMask::EditMask(const QString& mask)
{
    // Split "mask;save;blank" at the last two unquoted semicolons.
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        // An escaped pair is copied whole, so "\;" does not split and the second pass still sees
        // the backslash.
        if (mask[i] == QLatin1Char('\\') && i + 1 < mask.size()) {
            current += mask[i];
            current += mask[++i];
        } else if (mask[i] == QLatin1Char(';')) {
            parts << current;
            current.clear();
        } else {
            current += mask[i];
        }
    }
    parts << current;
    const QString body = parts.value(0);
    if (parts.size() > 1)
        m_saveLiterals = parts[1].trimmed() != QLatin1String("0");
    if (parts.size() > 2 && !parts[2].isEmpty())
        m_blank = parts[2][0];

    QString qt;
    Case letterCase = Case::Keep;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        QChar command;
        // In this switch, continue moves on without adding an input place, while break leads to
        // the code below that adds one. "99999-999" becomes "00000-000" with nine slots, the sixth
        // a literal.
        switch (c.unicode()) {
        case '!':
            // Not passed on to Qt, where "!" in a mask ends case conversion.
            m_blanksFirst = true;
            continue;
        case '>':
        case '<':
            if (c == QLatin1Char('<') && i + 1 < body.size() && body[i + 1] == QLatin1Char('>')) {
                qt += QLatin1Char('!');
                letterCase = Case::Keep;
                ++i;
            } else {
                qt += c;
                letterCase = c == QLatin1Char('>') ? Case::Upper : Case::Lower;
            }
            continue;
        case '\\':
            if (i + 1 < body.size()) {
                const QChar lit = body[++i];
                qt += qtSpecial(lit) ? QStringLiteral("\\") + lit : QString(lit);
                m_positions << false;
                m_slots << Slot{false, lit, letterCase};
            }
            continue;
        // 0 and 9 trade places, as Qt reads 9 as a required digit and 0 as an optional one.
        case '0': command = QLatin1Char('9'); break;
        case '9': command = QLatin1Char('0'); break;
        case '#': command = QLatin1Char('#'); break;
        case 'L': command = QLatin1Char('A'); break;
        case 'l': command = QLatin1Char('a'); break;
        case 'A': command = QLatin1Char('N'); break;
        case 'a': command = QLatin1Char('n'); break;
        case 'C': command = QLatin1Char('X'); break;
        case 'c': command = QLatin1Char('x'); break;
        default:
            // Letters such as H or B are plain text in this notation but commands to Qt, hence the
            // backslash.
            qt += qtSpecial(c) ? QStringLiteral("\\") + c : QString(c);
            m_positions << false;
            m_slots << Slot{false, c, letterCase};
            continue;
        }
        // Optional digits still read as digits when the field shows them.
        qt += command;
        m_positions << true;
        m_slots << Slot{true, QChar(), letterCase};
    }
    if (!m_positions.isEmpty())
        m_inputMask = qt + QLatin1Char(';') + m_blank;
}

QString EditMask::valueFromDisplay(const QString& display) const
{
    QString typed;
    QString all;
    for (qsizetype i = 0; i < display.size() && i < m_positions.size(); ++i) {
        const QChar c = display[i];
        if (m_positions[i]) {
            // Empty places become spaces, so "01310-1__" with save 0 gives "013101" after
            // trimming.
            const QChar v = c == m_blank ? QLatin1Char(' ') : c;
            typed += v;
            all += v;
        } else {
            all += c;
        }
    }
    // Literals alone do not count as input.
    if (typed.trimmed().isEmpty())
        return QString();
    if (!m_saveLiterals)
        return typed.trimmed();
    return all;
}

QString EditMask::formatText(const QString& value) const
{
    if (value.trimmed().isEmpty())
        return QString();
    if (m_slots.isEmpty())
        return value;
    if (m_saveLiterals)
        return value;
    qsizetype places = 0;
    for (const Slot& s : m_slots)
        places += s.input ? 1 : 0;
    // A short value leaves its empty places at the end, or at the start after "!".
    qsizetype next = m_blanksFirst ? value.size() - places : 0;
    QString out;
    out.reserve(m_slots.size());
    for (const Slot& s : m_slots) {
        if (!s.input) {
            out += s.literal;
            continue;
        }
        // After "!" a short value starts with next below zero: eight digits in the ten places of
        // MaskPhone begin at -2, so 33334444 shows as "(__)3333-4444".
        QChar c = next >= 0 && next < value.size() ? value[next] : m_blank;
        ++next;
        if (s.letterCase == Case::Upper)
            c = c.toUpper();
        else if (s.letterCase == Case::Lower)
            c = c.toLower();
        out += c;
    }
    return out;
}

QString FormatMaskText(const QString& mask, const QString& value)
{
    return EditMask(mask).formatText(value);
}
