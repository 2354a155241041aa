// One terminal drawing keys, for the tests of concurrent drawing: attaches to the
// database, waits for the start file, draws `count` keys of `name` one statement at a
// time and prints them, one per line.
//     procedures_drawer <database> <sp|next> <name> <count> <start-file>
// "sp" draws through SP_SEQUENCES, "next" through the programs' NextSequence.
#include "core/sql/Sequences.h"

#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    QString error;
    if (!EnsureEmbeddedFirebird(&error))
        return 3;
    const QString mode = args[2];
    const QString name = args[3];
    const int count = args[4].toInt();
    try {
        DbConnectionParams p;
        p.database = args[1];
        p.user = QStringLiteral("SYSDBA");
        DbConnection db(p);
        DbStatement draw = db.prepare(QStringLiteral("EXECUTE PROCEDURE SP_SEQUENCES(:NAME)"));
        // Every drawer attached and prepared: all start together.
        while (!QFile::exists(args[5]))
            QThread::usleep(500);
        for (int i = 0; i < count; ++i) {
            int key = 0;
            if (mode == QLatin1String("next")) {
                bool ok = false;
                key = NextSequence(db, name, &ok);
                if (!ok)
                    return 4;
            } else {
                DbTransaction tx = db.begin();
                key = draw.query(tx, QVariantMap{{QStringLiteral("NAME"), name}}).value(0, 0).toInt();
                tx.commit();
            }
            std::printf("%d\n", key);
        }
        std::fflush(stdout);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
