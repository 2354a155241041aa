#include "platform/spreadsheet/NumberFormatStyle.h"

namespace {

NumberFormatStyle builtIn(int id)
{
    if (id >= 14 && id <= 17)
        return NumberFormatStyle::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return NumberFormatStyle::Time;
    if (id == 22)
        return NumberFormatStyle::DateTime;
    // The East Asian built-ins are dates of one kind or another.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return NumberFormatStyle::Date;
    return NumberFormatStyle::Plain;
}

} // namespace

NumberFormatStyle ClassifyNumberFormat(int id, QStringView code)
{
    if (code.isEmpty())
        return builtIn(id);
    bool day = false, month = false, year = false, hour = false, second = false;
    // Only the first section speaks for positive numbers; literals, escaped
    // characters, fills and brackets (colours, conditions, locales) say nothing,
    // except the elapsed-time brackets [h], [mm], [ss].
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u';')
            break;
        if (c == u'"') {
            while (++i < code.size() && code[i] != u'"') {
            }
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            const QStringView inside = end < 0 ? code.mid(i + 1) : code.mid(i + 1, end - i - 1);
            if (!inside.isEmpty() && (inside[0] == u'h' || inside[0] == u'H' || inside[0] == u'm' || inside[0] == u'M'
                                      || inside[0] == u's' || inside[0] == u'S')
                && inside.count(inside[0]) == inside.size())
                hour = true;
            if (end < 0)
                break;
            i = end;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'd': day = true; break;
        case u'y': year = true; break;
        case u'm': month = true; break;
        case u'h': hour = true; break;
        case u's': second = true; break;
        default: break;
        }
    }
    const bool time = hour || second;
    // "m" next to hours or seconds means minutes.
    const bool date = day || year || (month && !time);
    if (date && time)
        return NumberFormatStyle::DateTime;
    if (date)
        return NumberFormatStyle::Date;
    if (time)
        return NumberFormatStyle::Time;
    return NumberFormatStyle::Plain;
}
