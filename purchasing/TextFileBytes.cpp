#include "purchasing/TextFileBytes.h"

QByteArray ToWindows1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out += c.unicode() < 256 && (c.unicode() < 0x80 || c.unicode() >= 0xA0) ? char(c.unicode()) : '?';
    return out;
}
