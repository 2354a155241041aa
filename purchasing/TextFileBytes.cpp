#include "purchasing/TextFileBytes.h"

QByteArray ToWindows1252(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* to = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *to++ = u < 256 && (u < 0x80 || u >= 0xA0) ? char(u) : '?';
    }
    return out;
}
