// Swaps into a folder what the test staged there, and ends abruptly on the way, for
// the tests of an interrupted swap:
//     folder_swap_helper <folder> <files> <after> <kill|pause>
// The plan is the folder "lib" and the files "lib/x.so", "f000" ... (<files> of them).
// After <after> files stand it kills itself (SIGKILL) or prints "paused" and waits,
// holding the folder.
#include "platform/base/FolderSwap.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int files = std::atoi(argv[2]);
    const int after = std::atoi(argv[3]);
    const bool kill = std::strcmp(argv[4], "kill") == 0;
    FolderSwap swap(folder);
    if (!swap.lock(10000))
        return 3;
    FolderSwap::Plan plan;
    plan.folders << QStringLiteral("lib");
    plan.files << QStringLiteral("lib/x.so");
    for (int i = 0; i < files; ++i)
        plan.files << QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
    const auto stopHere = [&] {
        if (kill)
            std::raise(SIGKILL);
        std::printf("paused\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    if (after == 0)
        stopHere();
    QString failed, error;
    const bool ok = swap.swap(plan, &failed, &error, [&](int swapped) {
        if (swapped == after)
            stopHere();
    });
    return ok ? 0 : 1;
}
