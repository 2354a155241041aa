#pragma once
// Test helper: while it lives, StartProgram starts nothing and this keeps each start
// (the program's path, its arguments and what it adds to the environment) in order. Restores the previous starter.

#include "core/system/ProgramStarter.h"

#include <QList>
#include <QString>
#include <QStringList>

class StartedPrograms final
{
public:
    struct Start {
        QString path;
        QStringList args;
        QStringList environment;
    };

    StartedPrograms()
        : m_previous(SetProgramStarter([this](const QString& path, const QStringList& args, const QString&,
                                             const QStringList& environment) {
            m_starts.append({path, args, environment});
            return true;
        }))
    {
    }
    ~StartedPrograms() { SetProgramStarter(std::move(m_previous)); }
    StartedPrograms(const StartedPrograms&) = delete;
    StartedPrograms& operator=(const StartedPrograms&) = delete;

    qsizetype size() const { return m_starts.size(); }
    bool isEmpty() const { return m_starts.isEmpty(); }
    const Start& operator[](qsizetype i) const { return m_starts[i]; }
    void clear() { m_starts.clear(); }

private:
    ProgramStarterFn m_previous;
    QList<Start> m_starts;
};
