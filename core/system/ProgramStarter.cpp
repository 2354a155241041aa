/*
 * Sends both public start functions through one replaceable function, so a substitute can take the
 * place of real process starts. Programs run in the program folder either way.
 */
#include "core/system/ProgramStarter.h"

#include "platform/base/ProgramDir.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {
bool startDetached(const QString& path, const QStringList& args, const QString& workDir, const QStringList& environment)
{
    if (environment.isEmpty())
        return QProcess::startDetached(path, args, workDir);
    // The static startDetached cannot take an environment, so a QProcess object is filled in
    // instead.
    QProcess process;
    process.setProgram(path);
    process.setArguments(args);
    process.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Splits at the first equals sign: "A=b=c" sets A to "b=c". Entries without a name or
        // without the sign are ignored; the rest add to or replace inherited variables.
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    return process.startDetached();
}

ProgramStarterFn& starter()
{
    static ProgramStarterFn fn = &startDetached;
    return fn;
}
} // namespace

bool StartProgram(const QString& name, const QStringList& args, const QStringList& environment)
{
    return starter()(ProgramFile(name), args, ProgramDir(), environment);
}

bool StartSystemProgram(const QString& path, const QStringList& args)
{
    return starter()(path, args, ProgramDir(), {});
}

ProgramStarterFn SetProgramStarter(ProgramStarterFn fn)
{
    // Returns the previous function so that the caller can put it back; an empty function restores
    // the default, so starter() always has something to call.
    ProgramStarterFn old = std::move(starter());
    starter() = fn ? std::move(fn) : ProgramStarterFn(&startDetached);
    return old;
}
