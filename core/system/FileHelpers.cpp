/*
 * Starts programs or documents, clears and copies files, and changes one ini value, reporting
 * failures through return values. The functions are independent of each other and keep no state
 * between calls; the two small helpers serve only ExecuteFile. Copying goes through a temporary
 * file beside the target, and the ini value is read back from disk before it is returned.
 */
#include "core/system/FileHelpers.h"

#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool startProgram(const QString& program)
{
    // The program starts in its own folder, so relative paths it opens do not depend on where this
    // program was started.
    return QProcess::startDetached(program, QStringList(), QFileInfo(program).absolutePath());
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo fi(path);
    // Folders usually carry the execute permission too, so that check alone would let them
    // through.
    return fi.isFile() && fi.isExecutable();
}

} // namespace

bool ExecuteFile(const QString& fileOrAddress)
{
    const QString target = fileOrAddress.trimmed();
    if (target.isEmpty())
        return false;
    // "Tools.exe" becomes "Tools", looked for in the program folder first and then on the PATH.
    // When neither has it, the name falls through and is treated like any other file.
    if (target.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        const QString name = QFileInfo(target).completeBaseName();
        const QString local = ProgramFile(name);
        if (isExecutableFile(local))
            return startProgram(local);
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return startProgram(onPath);
    }
    if (!target.contains(QLatin1String("://")) && isExecutableFile(target))
        return startProgram(QFileInfo(target).absoluteFilePath());
    // Documents, folders and web addresses go to the desktop's opener as one argument.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

bool ClearFolderFiles(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return true;
    if (!info.isDir() || !info.isReadable())
        return false;
    QDir dir(folder);
    // QDir matches name filters without regard to case unless told otherwise, so "*.TXT" also
    // takes "a.txt".
    dir.setNameFilters({QStringLiteral("*.xml"), QStringLiteral("*.pdf"), QStringLiteral("*.TXT"),
                        QStringLiteral("*.zip"), QStringLiteral("*.fbk")});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    const QStringList files = dir.entryList();
    for (const QString& name : files)
        QFile::remove(dir.filePath(name));
    return true;
}

// Collects the matching files, decides whether the destination is a folder or a file name, then
// copies one by one. A failed file does not stop the rest; only the first error is kept.
bool CopyFilesShell(const QString& source, const QString& destination, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return fail(QStringLiteral("origem ou destino da cópia não informado"));
    const QFileInfo src(source);
    const QString pattern = src.fileName();
    QStringList files;
    if (pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))) {
        QDir dir = src.absoluteDir();
        dir.setNameFilters({pattern});
        dir.setFilter(QDir::Files | QDir::Hidden);
        for (const QString& name : dir.entryList())
            files << dir.filePath(name);
    } else if (src.isFile()) {
        files << src.absoluteFilePath();
    }
    if (files.isEmpty())
        return fail(QStringLiteral("nenhum arquivo encontrado em ") + source);

    // With a destination "out/b" that does not exist yet, one matching file is written as the file
    // b, while two matches make b a folder.
    const bool intoFolder = QFileInfo(destination).isDir() || destination.endsWith(QLatin1Char('/')) || files.size() > 1;
    if (intoFolder && !QDir().mkpath(destination))
        return fail(QStringLiteral("não foi possível criar a pasta ") + destination);
    QString firstError;
    for (const QString& file : files) {
        const QString target = intoFolder ? QDir(destination).filePath(QFileInfo(file).fileName()) : destination;
        // A file that already is its own target is skipped and counts as copied.
        if (QFileInfo(target).absoluteFilePath() == QFileInfo(file).absoluteFilePath())
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Copy beside the target first, so a failed copy leaves the old file whole.
        const QString part = target + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a .part file left by an interrupted run would make
        // this copy fail.
        QFile::remove(part);
        QFile in(file);
        if (!in.copy(part)) {
            if (firstError.isEmpty())
                firstError = QStringLiteral("não foi possível copiar %1 para %2: %3").arg(file, target, in.errorString());
            continue;
        }
        // QFile::rename does not overwrite either, so the old target has to go before the finished
        // copy takes its name.
        QFile::remove(target);
        QFile copied(part);
        if (!copied.rename(target)) {
            if (firstError.isEmpty())
                firstError = QStringLiteral("não foi possível gravar %1: %2").arg(target, copied.errorString());
            QFile::remove(part);
        }
    }
    return firstError.isEmpty() || fail(firstError);
}

QString WritePosIniValue(const QString& section, const QString& value, const QString& key)
{
    IniFile ini(ProgramFile(QStringLiteral("Pelvan.ini")));
    if (!ini.exists() || !ini.load() || !ini.sectionExists(section))
        return QString();
    ini.writeString(section, key, value);
    // A second object loads the file again, so the returned value comes from the disk and not from
    // what the first object holds in memory.
    IniFile reread(ini.path());
    if (!reread.load())
        return QString();
    return reread.readString(section, key, QString());
}
