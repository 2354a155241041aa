// A program holding an embedded attachment that waits in its event loop, for the
// tests of a stop signal: it prints "attached" once attached and "ended" when its
// loop ends.
//     engine_signal_helper <database> <quit|stay>
#include "platform/base/FirebirdEnv.h"
#include "platform/base/tests/AttachedLoop.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    if (QByteArray(argv[2]) == "quit")
        QuitApplicationOnEngineSignal();
    return RunAttached(
        app, argv[1],
        [] {
            std::printf("attached\n");
            std::fflush(stdout);
        },
        [] {
            std::printf("ended\n");
            std::fflush(stdout);
        });
}
