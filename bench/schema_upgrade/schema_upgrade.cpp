// Times the schema upgrade of the compiled-in step list: a first run on an empty
// database, a rerun on the database it left, and the DDL that first run sent, replayed
// as one plain script through isql-fb on another empty database (the floor any
// step-by-step upgrade is measured against). Prints the figures; asserts nothing.
//     build/bench/bench_schema_upgrade [runs]
#include "schema/SchemaLibrary.h"
#include "schema/SchemaSession.h"
#include "schema/SchemaUpgrade.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/Scramble.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/IniFile.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Must be set before any helper runs, since databases, ini file and script all go under it. The
// folder vanishes with `home` at the end of main.
QString g_home;
int g_dbCounter = 0;

// Each call raises the counter, so no two databases share a file: recording takes bench-1.fdb and
// each pass takes two more, ending at bench-7.fdb with three runs. A failed creation ends the
// process, so callers use the path unchecked.
QString newDatabase()
{
    const QString path = QStringLiteral("%1/bench-%2.fdb").arg(g_home).arg(++g_dbCounter);
    QString error;
    if (!CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(1);
    }
    return path;
}

// Rewrites the same four keys on each pass. The path is stored as plain text, while the other
// three values go through EncodePassword.
void writeIni(const QString& database)
{
    IniFile ini(g_home + QStringLiteral("/Zafiranta.ini"));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DBType"), EncodePassword(QStringLiteral("Firebird")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Database"), database);
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("User_Name"), EncodePassword(QStringLiteral("SYSDBA")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Password"), EncodePassword(QStringLiteral("x")));
}

qint64 timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}

// The DDL a first run sent and the server took, in order, read back from the SQL
// timing lines of the day log.
QStringList recordFirstRunDdl()
{
    // Recording gets a database of its own and runs outside any timing, so the cost of logging
    // stays out of the figures.
    const QString db = newDatabase();
    DbConnectionParams p;
    p.database = db;
    p.user = QStringLiteral("SYSDBA");
    DbConnection conn(p);
    SchemaSession session(conn);
    // The old log goes first and SQLLog is on just around the steps, so that the lines read back
    // come from this run.
    QFile::remove(DayLogFile());
    Config().SQLLog = true;
    RunSchemaSteps(session, SchemaStepList::builtIn());
    Config().SQLLog = false;

    QFile f(DayLogFile());
    f.open(QIODevice::ReadOnly);
    // Entries end in CR LF, while a lone CR separates the fields inside one, so splitting on the
    // pair keeps an entry's SQL attached to its heading.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList ddl;
    QString failed;
    for (const QString& line : lines) {
        // Cuts the prefix up to the first " : ". Without that mark the sum is -1 + 3 = 2, so two
        // characters go and the tests below decide.
        const QString text = line.mid(line.indexOf(QStringLiteral(" : ")) + 3);
        // An error entry holds the refused SQL after its first CR. It is kept until the next
        // timing entry, which is left out if it carries the same text.
        if (text.startsWith(QStringLiteral("Erro na função OpenQuery - \r"))) {
            failed = text.section(QLatin1Char('\r'), 1, 1);
            continue;
        }
        if (!text.startsWith(QLatin1String("Open Query demorou (")))
            continue;
        const QString sql = text.section(QLatin1Char('\r'), 1);
        const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
        if (sql != failed && (head == QLatin1String("CREATE") || head == QLatin1String("ALTER") || head == QLatin1String("DROP")))
            ddl << sql;
        // Cleared after one timing entry, so a later successful retry of the same statement is
        // still recorded.
        failed.clear();
    }
    return ddl;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument gives 3; text that is no number converts to 0, which max raises to 1. The
    // lists below are therefore never empty.
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("3")).toInt());
    QTemporaryDir home;
    g_home = home.path();
    ::setenv("TIVRA_HOME", QFile::encodeName(g_home).constData(), 1);
    QString error;
    if (!EnsureEmbeddedFirebird(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    const QStringList ddl = recordFirstRunDdl();
    const QString script = g_home + QStringLiteral("/script.sql");

    QList<qint64> first, rerun, plain;
    for (int i = 0; i < runs; ++i) {
        const QString db = newDatabase();
        writeIni(db);
        first << timed([&] { ZafirantaLib::UpdateDataBaseZafiranta(db); });
        // An untimed second upgrade, so the rerun figure comes from the third and leaves out any
        // work the second still had to do.
        ZafirantaLib::UpdateDataBaseZafiranta(db);
        rerun << timed([&] { ZafirantaLib::UpdateDataBaseZafiranta(db); });

        const QString target = newDatabase();
        QFile f(script);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // AUTODDL commits each DDL statement by itself, so later ones can build on objects made
        // earlier. The script is rewritten on each pass because the target path changes.
        f.write(QStringLiteral("SET AUTODDL ON;\nCONNECT '%1' USER 'SYSDBA';\n").arg(target).toUtf8());
        for (const QString& s : ddl)
            f.write((s + QStringLiteral(";\n")).toUtf8());
        // Closing flushes the buffered text to disk before isql-fb opens the script.
        f.close();
        QProcess isql;
        isql.setProcessChannelMode(QProcess::MergedChannels);
        // Includes starting the process and connecting, not just the DDL. The -1 waits without a
        // time limit.
        plain << timed([&] {
            isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script});
            isql.waitForFinished(-1);
        });
        // With -q a smooth replay prints nothing, so any output is reported even when the exit
        // code is 0. Merged channels bring error text in here too. The pass still counts.
        const QByteArray out = isql.readAll();
        if (isql.exitCode() != 0 || !out.trimmed().isEmpty())
            std::fprintf(stderr, "isql-fb: exit %d\n%s\n", isql.exitCode(), out.left(2000).constData());
    }
    // Each minimum is taken on its own, so a ratio can mix passes: first runs of 900, 850 and 870
    // ms with reruns of 150, 160 and 140 ms give 140 / 850 = 0.16.
    const auto best = [](QList<qint64> v) { return *std::min_element(v.begin(), v.end()); };
    const qint64 f = best(first), r = best(rerun), p = best(plain);
    std::printf("schema upgrade of the compiled-in list (%lld steps, %lld DDL statements; best of %d)\n",
                qlonglong(SchemaStepList::builtIn().steps.size()), qlonglong(ddl.size()), runs);
    std::printf("  first upgrade of an empty database : %8lld ms\n", qlonglong(f));
    std::printf("  rerun on the up-to-date database   : %8lld ms  (%.2f of the first run; aim < 0.20)\n", qlonglong(r),
                double(r) / double(f));
    std::printf("  same DDL as one isql-fb script     : %8lld ms  (first run = %.2f x script; aim <= 3)\n", qlonglong(p),
                double(f) / double(p));
    return 0;
}
