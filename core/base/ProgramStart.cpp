/*
 * Settles the program folder first, then deals with the database engine. Programs without a
 * database stop after the folder swap is logged. For the others the engine is prepared, the lock
 * files cleared on the way are logged, and the engine is asked for an answer within a time limit.
 * A failure to prepare or check it is logged and the start goes on, while a stop signal or no
 * answer ends the process through endNow().
 */
#include "core/base/ProgramStart.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/FolderSwap.h"
#include "platform/base/ProgramDir.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Nothing to recover leaves no line in the day log; each other outcome writes one.
void noteSwap(const FolderSwap::RecoveryReport& r)
{
    const QString folder = ProgramDir();
    switch (r.what) {
    case FolderSwap::Recovery::Nothing:
        break;
    case FolderSwap::Recovery::Busy:
        WriteLog(QStringLiteral("Troca de versão em andamento na pasta %1 por outro programa").arg(folder));
        break;
    case FolderSwap::Recovery::StagingDiscarded:
        WriteLog(QStringLiteral("Troca de versão interrompida antes de começar na pasta %1: arquivos preparados removidos, "
                                "versão anterior mantida")
                     .arg(folder));
        break;
    case FolderSwap::Recovery::Finished:
        WriteLog(QStringLiteral("Troca de versão interrompida concluída na pasta %1: %2 arquivo(s)").arg(folder).arg(r.files));
        break;
    case FolderSwap::Recovery::Undone:
        // The two-string arg() fills both places in one pass, so a "%2" inside the folder's name
        // is not taken for the place of the error.
        WriteLog(QStringLiteral("Troca de versão interrompida desfeita na pasta %1, versão anterior restaurada: %2")
                     .arg(folder, r.error));
        break;
    case FolderSwap::Recovery::Failed:
        WriteLog(QStringLiteral("Troca de versão interrompida na pasta %1 não pôde ser concluída nem desfeita: %2")
                     .arg(folder, r.error));
        break;
    }
}

// The engine may hold a thread of this process for ever: the usual way out (the
// engine's own shutdown at exit) would wait for it too.
[[noreturn]] void endNow(int code)
{
    // _Exit runs no exit handlers or static destructors and need not write out stdio buffers, so
    // they are flushed here first.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

void PrepareProgramStart(const ProgramStartOptions& options)
{
    noteSwap(FolderSwap::FinishInterrupted(ProgramDir()));
    if (!options.usesDatabase)
        return;

    QString error;
    if (!EnsureEmbeddedFirebird(&error)) {
        WriteLog(QStringLiteral("Erro ao preparar o banco de dados embutido: ") + error);
        return;
    }
    const QStringList cleared = ClearedEngineLockFiles();
    if (!cleared.isEmpty())
        WriteLog(QStringLiteral("Pasta de travas do banco de dados %1 sem programa em execução: %2 arquivo(s) deixado(s) "
                                "por programas encerrados removido(s)")
                     .arg(EngineLockFolder())
                     .arg(cleared.size()));

    const int fromEnvironment = qEnvironmentVariableIntValue("TIVRA_ENGINE_WAIT_SECONDS");
    // An unset, non-numeric, zero or negative variable reads as no override: with 30 in the
    // options, "5" waits 5 s and "0" waits 30 s.
    const int wait = fromEnvironment > 0 ? fromEnvironment : options.engineWaitSeconds;
    QString detail;
    switch (CheckEmbeddedEngine(wait, &detail)) {
    case EngineCheck::Answered:
        return;
    case EngineCheck::Failed:
        WriteLog(QStringLiteral("Erro ao verificar o banco de dados embutido: ") + detail);
        return;
    case EngineCheck::Stopped:
        WriteLog(QStringLiteral("Programa encerrado por sinal enquanto aguardava o banco de dados embutido"));
        // endNow() does not return, so this case cannot run on into NoAnswer. A requested stop
        // exits with 0, an engine without an answer with 1.
        endNow(0);
    case EngineCheck::NoAnswer:
        break;
    }
    WriteLog(QStringLiteral("O banco de dados embutido não respondeu em %1 s (pasta de travas %2): programa encerrado")
                 .arg(wait)
                 .arg(EngineLockFolder()));
    // A program the tests start ends by itself; the box would wait for a click.
    const int autoQuit = qEnvironmentVariableIntValue("TIVRA_AUTOQUIT_MS");
    // Started before the box opens, since the box holds up this function until it is closed.
    if (autoQuit > 0 && QCoreApplication::instance())
        QTimer::singleShot(autoQuit, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    MsgError(QStringLiteral("O banco de dados não respondeu em %1 segundos: um programa do sistema encerrado à força "
                            "deixou o banco de dados travado neste computador.\r\rFeche todos os programas do sistema "
                            "(Tivra, TivraPdv) e abra este programa novamente.")
                 .arg(wait));
    endNow(1);
}
