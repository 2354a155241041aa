#include "core/base/testsupport/DayLogMark.h"

#include "core/base/DayLog.h"

#include <QFile>
#include <QFileInfo>

DayLogMark::DayLogMark()
{
    m_offset = QFileInfo(DayLogFile()).size();
}

QStringList DayLogMark::lines() const
{
    QFile f(DayLogFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(m_offset);
    const QString all = QString::fromUtf8(f.readAll());
    QStringList out;
    // A line without a stamp is the tail of a text that held a line break itself.
    for (const QString& line : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const int sep = line.indexOf(QStringLiteral(" : "));
        out << (sep >= 0 ? line.mid(sep + 3) : line);
    }
    return out;
}

QStringList DayLogMark::grep(const QString& part) const
{
    QStringList out;
    for (const QString& l : lines())
        if (l.contains(part))
            out << l;
    return out;
}
