#include "core/system/ProgramStarter.h"

#include "platform/base/ProgramDir.h"

#include <QProcess>

namespace {
bool startDetached(const QString& path, const QStringList& args, const QString& workDir)
{
    return QProcess::startDetached(path, args, workDir);
}

ProgramStarterFn& starter()
{
    static ProgramStarterFn fn = &startDetached;
    return fn;
}
} // namespace

bool StartProgram(const QString& name, const QStringList& args)
{
    return starter()(ProgramFile(name), args, ProgramDir());
}

bool StartSystemProgram(const QString& path, const QStringList& args)
{
    return starter()(path, args, ProgramDir());
}

ProgramStarterFn SetProgramStarter(ProgramStarterFn fn)
{
    ProgramStarterFn old = std::move(starter());
    starter() = fn ? std::move(fn) : ProgramStarterFn(&startDetached);
    return old;
}
