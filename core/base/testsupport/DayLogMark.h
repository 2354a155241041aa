#pragma once
// Lines written to today's day log after the mark was taken, each without its time
// stamp (the text after " : "). Reads the file on every call; never throws.

#include <QString>
#include <QStringList>

class DayLogMark final
{
public:
    DayLogMark();
    QStringList lines() const;
    // Lines that contain `part`.
    QStringList grep(const QString& part) const;

private:
    qint64 m_offset = 0;
};
