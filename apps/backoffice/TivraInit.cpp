// Prepares a shop's working folder for a first start: the folder itself, an empty
// embedded database "Tivra.fdb" and a Zafiranta.ini naming it, with the credentials
// scrambled. Leaves an existing database or ini file alone. Used by the run script
// and by installers:  TivraInit <folder>
#include "core/base/Scramble.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: TivraInit <folder>\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    ::setenv("TIVRA_HOME", QFile::encodeName(folder).constData(), 1);
    QString error;
    if (!EnsureEmbeddedFirebird(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString database = folder + QStringLiteral("/Tivra.fdb");
    if (!QFileInfo::exists(database)) {
        if (!CreateFirebirdDatabase(database, QStringLiteral("SYSDBA"), QString(), &error)) {
            std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(database), qPrintable(error));
            return 1;
        }
        std::printf("created %s\n", qPrintable(database));
    }
    const QString iniPath = folder + QStringLiteral("/Zafiranta.ini");
    if (!QFileInfo::exists(iniPath)) {
        // An embedded attachment checks no password; a random one keeps the file from
        // carrying a well-known credential should it ever point at a server.
        QString password;
        for (int i = 0; i < 16; ++i)
            password += QLatin1Char("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"[QRandomGenerator::system()->bounded(32)]);
        IniFile ini(iniPath);
        const bool ok = ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DBType"), EncodePassword(QStringLiteral("Firebird")))
            && ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Database"), database)
            && ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("User_Name"), EncodePassword(QStringLiteral("SYSDBA")))
            && ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("Password"), EncodePassword(password))
            && ini.writeString(QStringLiteral("SETTING"), QStringLiteral("SQLLog"), QStringLiteral("NO"))
            && ini.writeString(QStringLiteral("SETTING"), QStringLiteral("BACKUP"), QStringLiteral("YES"))
            && ini.writeString(QStringLiteral("SETTING"), QStringLiteral("PATHBACKUP"), folder + QStringLiteral("/Copias"));
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(iniPath));
            return 1;
        }
        std::printf("created %s\n", qPrintable(iniPath));
    }
    return 0;
}
