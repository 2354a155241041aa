// A program of a shop folder at its start, for the tests of the engine's lock folder
// and of its check. The program folder is TIVRA_HOME; FIREBIRD and FIREBIRD_LOCK are
// what the environment leaves.
//     engine_start_helper hold <database>  takes the lock folder, makes the database,
//                                          stays attached: prints "held"
//     engine_start_helper check <seconds>  takes the lock folder and prints how many
//                                          files it cleared, then "checking" and the
//                                          engine's answer: answered, failed, no
//                                          answer or stopped
//     engine_start_helper lock <file>      plays a program killed inside the engine's
//                                          user-mapping lock: locks the process-shared
//                                          mutex that follows the 16-byte header of
//                                          that lock file, prints "locked", stays
#include "platform/base/FirebirdEnv.h"
#include "platform/base/tests/AttachedLoop.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int hold(QCoreApplication& app, const QString& database)
{
    QString error;
    if (!EnsureEmbeddedFirebird(&error) || !CreateFirebirdDatabase(database, QStringLiteral("SYSDBA"), QString(), &error,
                                                                   ForcedWrites::Off)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return RunAttached(app, QFile::encodeName(database).constData(), [] { say("held"); });
}

int check(int seconds)
{
    QString error;
    if (!EnsureEmbeddedFirebird(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("cleared %lld\n", static_cast<long long>(ClearedEngineLockFiles().size()));
    say("checking");
    QString detail;
    switch (CheckEmbeddedEngine(seconds, &detail)) {
    case EngineCheck::Answered:
        say("answered");
        return 0;
    case EngineCheck::Failed:
        std::printf("failed: %s\n", qPrintable(detail));
        return 0;
    case EngineCheck::NoAnswer:
        say("no answer");
        break;
    case EngineCheck::Stopped:
        say("stopped");
        break;
    }
    // A thread of this process waits in the engine: its shutdown at exit would too.
    std::_Exit(0);
}

int lock(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    void* map = fd < 0 ? MAP_FAILED : ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        std::perror("lock file");
        return 1;
    }
    if (pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(map) + 16)) != 0)
        return 1;
    say("locked");
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QByteArray mode = argv[1];
    if (mode == "hold")
        return hold(app, QString::fromLocal8Bit(argv[2]));
    if (mode == "check")
        return check(std::atoi(argv[2]));
    if (mode == "lock")
        return lock(QString::fromLocal8Bit(argv[2]));
    return 2;
}
