/*
 * Works out the program's folder and a writable work folder, letting an environment variable
 * override each; an empty variable counts as unset. Nothing is cached, so a changed variable takes
 * effect on the next call.
 */
#include "platform/base/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramDir()
{
    const QByteArray home = qgetenv("TIVRA_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // No application object yet (a library's early call): read the link the
    // kernel keeps for the running image.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QDir::currentPath();
}

QString ProgramFile(const QString& name)
{
    return ProgramDir() + QLatin1Char('/') + name;
}

QString WorkDir()
{
    const QByteArray given = qgetenv("TIVRA_WORKDIR");
    const QString dir = !given.isEmpty()
        ? QDir::cleanPath(QString::fromLocal8Bit(given))
        : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/work");
    // Creates the folder when missing; an empty result means it could not be made, so check it
    // before joining names to it.
    return QDir().mkpath(dir) ? dir : QString();
}
