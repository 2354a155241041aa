// Runs one export of the schema library on a database, as the back office would:
//     ZafirantaTool VersionDll
//     ZafirantaTool <DropProcedure|UpdateDataBaseZafiranta|CreatedProcedure|UpdateVersion> <database>
// The ini file and the day log are those of the program folder. Exit status 0 when
// the export answered 0, 1 when it answered -1, 2 for a wrong command line.
#include "apps/schema/ZafirantaExports.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("VersionDll")) {
        std::printf("%s\n", VersionDll());
        return 0;
    }
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: ZafirantaTool <export> <database>\n");
        return 2;
    }
    const QByteArray database = args[2].toLocal8Bit();
    int (*const steps[])(const char*) = {DropProcedure, UpdateDataBaseZafiranta, CreatedProcedure, UpdateVersion};
    const char* const names[] = {"DropProcedure", "UpdateDataBaseZafiranta", "CreatedProcedure", "UpdateVersion"};
    for (int i = 0; i < 4; ++i) {
        if (command == QLatin1String(names[i])) {
            const int r = steps[i](database.constData());
            std::printf("%s: %d\n", names[i], r);
            return r == 0 ? 0 : 1;
        }
    }
    std::fprintf(stderr, "unknown export: %s\n", qPrintable(command));
    return 2;
}
