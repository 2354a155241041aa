#pragma once
// The day log sent to a fresh scratch folder with its clock stopped at 09-03-2026
// 10:00:00 and the SQL log off, for fixtures that read back what the code under test
// logged. start() in SetUp, stop() in TearDown: the hooks it sets are process-wide.

#include <QString>
#include <QStringList>

class FixedClockDayLog final
{
public:
    // The stamp every line carries while the clock stands still.
    static inline const QString Stamp = QStringLiteral("09-03-2026 10:00:00 : ");

    void start();
    // Restores the default folder and clock and turns the SQL log off again.
    void stop();

    const QString& folder() const { return m_folder; }
    // Today's lines as written, stamps and all.
    QStringList stampedLines() const;
    // Today's lines with the stamp cut off.
    QStringList lines() const;

private:
    QString m_folder;
};
