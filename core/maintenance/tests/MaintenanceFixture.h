#pragma once
// Fixtures of the maintenance tests: the shop's ini file pointing at a scratch
// database, the schema library placed in the program folder as the back office
// finds it, the day-log lines written since a mark, and a backup view that keeps
// what a run showed.

#include "core/maintenance/BackupJob.h"

#include "core/base/testsupport/DayLogMark.h"

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Zafiranta.ini with the database, SYSDBA and the [SETTING] section (unless
// `withSettingSection` is false), read into Config(). An empty database removes it.
void WriteShopIni(const QString& database, bool withSettingSection = true);

// Copies the built schema library into the program folder; its path there.
QString InstallSchemaLibrary();

class RecordingView final : public BackupView
{
public:
    void setBusy(bool on) override { busy = on; }
    void setDestination(const QString& d) override { destination = d; }
    void clearLines() override { lines.clear(); }
    void addLine(const QString& line) override { lines << line; }
    void showStatusPage() override { pages << QStringLiteral("Status"); }
    void showBackupPage() override { pages << QStringLiteral("Backup"); }
    void setProgress(qint64 position, qint64 maximum) override
    {
        lastPosition = position;
        lastMaximum = maximum;
        ++progressCalls;
    }
    void setBackupEnabled(bool enabled) override { backupEnabled = enabled; }
    void keepResponsive() override {}
    void tell(const Outcome& said) override
    {
        told << said.text();
        kinds << said.kind;
    }
    void endProgram() override { ++ended; }

    bool busy = false;
    QString destination;
    QStringList lines;
    QStringList pages;
    qint64 lastPosition = -1;
    qint64 lastMaximum = -1;
    int progressCalls = 0;
    bool backupEnabled = true;
    int ended = 0;
    QStringList told; // what the run said, in order
    QList<Outcome::Kind> kinds;
};
