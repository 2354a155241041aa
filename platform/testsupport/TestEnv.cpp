/*
 * Gives a test program its own scratch folder and hands out paths below it. init() has to run
 * first: it sets the shared folder path that the other members build on and exports it as
 * TIVRA_HOME. One counter serves both folders and databases, so a repeated hint still gets a new
 * name. The tree reader at the end stands apart and uses none of this state.
 */
#include "platform/testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "platform/base/FirebirdEnv.h"
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
QString g_home;
int g_counter = 0;
} // namespace

void TestEnv::init(const char* argv0)
{
    QString base = qEnvironmentVariable("TIVRA_TEST_TMP");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/tivra-tests");
    const QString name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    // The process id keeps parallel runs apart; leftovers under a reused id are cleared next.
    g_home = QStringLiteral("%1/%2-%3").arg(base, name).arg(QCoreApplication::applicationPid());
    QDir(g_home).removeRecursively();
    QDir().mkpath(g_home);
    ::setenv("TIVRA_HOME", QFile::encodeName(g_home).constData(), 1);
}

QString TestEnv::home()
{
    return g_home;
}

void TestEnv::removeHome()
{
    // QDir takes an empty path as the current directory, which would be deleted without this
    // check.
    if (!g_home.isEmpty())
        QDir(g_home).removeRecursively();
}

QString TestEnv::newDir(const QString& hint)
{
    const QString dir = QStringLiteral("%1/%2-%3").arg(g_home, hint).arg(++g_counter);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

QString TestEnv::newDatabasePath(const QString& hint)
{
    const QString path = QStringLiteral("%1/%2-%3.fdb").arg(g_home, hint).arg(++g_counter);
    QFile::remove(path);
    return path;
}

QString TestEnv::createDatabase(const QString& hint)
{
    const QString path = newDatabasePath(hint);
    QString error;
    // ADD_FAILURE does not stop the test, so the path is returned even then.
    if (!CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error, ForcedWrites::Off))
        ADD_FAILURE() << "cannot create " << path.toStdString() << ": " << error.toStdString();
    return path;
}

QMap<QString, QByteArray> ReadFileTree(const QString& folder, const QStringList& skipped)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        bool skip = false;
        // A plain prefix test: "log" also skips "logs/a.txt".
        for (const QString& s : skipped)
            skip = skip || relative.startsWith(s);
        if (skip)
            continue;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(relative, f.readAll());
    }
    return out;
}
