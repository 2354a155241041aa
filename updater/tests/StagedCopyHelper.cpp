// The updater's copy over a program folder on its own, for the tests of an update
// killed on the way: stages the tree (moving it, as the updater does from its work
// folder), prints "staged N" as the entries are staged and "swapped N" as the files
// take their places.
//     staged_copy_helper <new version tree> <program folder>
#include "updater/StagedCopy.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    StagedCopy copy(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    copy.setMoveSources(true);
    StagedCopy::Hooks hooks;
    hooks.entryDone = [](int index) {
        std::printf("staged %d\n", index + 1);
        std::fflush(stdout);
    };
    hooks.swapped = [](int swapped) {
        std::printf("swapped %d\n", swapped);
        std::fflush(stdout);
    };
    StagedCopy::Entry failed;
    QString error;
    if (!copy.run(hooks, &failed, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(failed.target), qPrintable(error));
        return 1;
    }
    return 0;
}
