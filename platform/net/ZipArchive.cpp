/*
 * Writes and reads zip archives with libzip, reporting failures through a bool and an optional
 * text. Packing only registers the files and leaves the work to the closing of the archive.
 * Unpacking a whole archive runs in two passes: planEntries() checks the names, links and clashes
 * of all entries and turns them into a list of relative targets, then UnzipArchive() walks that
 * list, making folders and calling writeEntry() for each file. The first failure stops the walk
 * and its text is the one the caller gets.
 */
#include "platform/net/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <sys/stat.h>
#include <zip.h>

#include <vector>

namespace {

// The text belongs to the archive handle, so callers fetch it before zip_discard() frees that
// handle.
QString zipMessage(zip_t* za)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(za)));
}

// Callers may pass no error text, so each message goes through this null check.
void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// libzip's text for the code zip_open left.
QString openErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

} // namespace

bool ZipFiles(const QString& zipPath, const QStringList& files, QString* error)
{
    const QByteArray path = QFile::encodeName(zipPath);
    int code = 0;
    zip_t* za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        fail(error, QStringLiteral("%1: %2").arg(zipPath, openErrorText(code)));
        return false;
    }
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile()) {
            fail(error, QStringLiteral("%1: arquivo não encontrado").arg(file));
            // Nothing has been written yet at this point, so discarding drops the new archive and
            // leaves a file already at zipPath as it was.
            zip_discard(za);
            return false;
        }
        const QByteArray source = QFile::encodeName(file);
        zip_source_t* src = zip_source_file(za, source.constData(), 0, -1);
        const QByteArray name = info.fileName().toUtf8();
        // Entries carry the bare file name, so a/x.txt and b/x.txt collide and the later one
        // replaces the earlier. On success the archive owns the source; only after a failure must
        // it be freed here.
        if (!src || zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            fail(error, QStringLiteral("%1: %2").arg(file, zipMessage(za)));
            if (src)
                zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    // The files are read and compressed here.
    if (zip_close(za) < 0) {
        fail(error, QStringLiteral("%1: %2").arg(zipPath, zipMessage(za)));
        // A failed zip_close() leaves the handle allocated, so it still has to be discarded.
        zip_discard(za);
        QFile::remove(zipPath);
        return false;
    }
    return true;
}

QStringList ZipEntryNames(const QString& zipPath)
{
    QStringList names;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        return names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    // Names come in archive order. For names that are not UTF-8 libzip guesses the encoding here,
    // while UnzipArchive() decodes them through entryNameText(), so the two can spell such a name
    // differently.
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    zip_discard(za);
    return names;
}

bool UnzipEntry(const QString& zipPath, const QString& entryName, const QString& targetPath, QString* error)
{
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, nullptr);
    if (!za) {
        fail(error, QStringLiteral("%1: não é um arquivo zip legível").arg(zipPath));
        return false;
    }
    const QByteArray name = entryName.toUtf8();
    zip_file_t* zf = zip_fopen(za, name.constData(), 0);
    if (!zf) {
        fail(error, QStringLiteral("%1: %2").arg(entryName, zipMessage(za)));
        zip_discard(za);
        return false;
    }
    // The target is opened only once the entry is found, so a wrong entry name leaves an existing
    // file untouched. A failure from here on removes the target.
    QFile out(targetPath);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!ok)
        fail(error, QStringLiteral("%1: %2").arg(targetPath, out.errorString()));
    char buffer[1 << 16];
    while (ok) {
        // Gives the bytes read, 0 at the end of the entry, and a negative value for damaged data
        // or a checksum that does not match.
        const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
        if (n < 0) {
            fail(error, QStringLiteral("%1: %2").arg(entryName, QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf)))));
            ok = false;
        } else if (n == 0) {
            break;
        } else if (out.write(buffer, n) != n) {
            fail(error, QStringLiteral("%1: %2").arg(targetPath, out.errorString()));
            ok = false;
        }
    }
    zip_fclose(zf);
    zip_discard(za);
    out.close();
    if (!ok)
        QFile::remove(targetPath);
    return ok;
}

namespace {

// Names written by Windows tools without the UTF-8 flag are in the ANSI code page.
QString entryNameText(const char* raw)
{
    const QByteArray bytes(raw);
    // Stateless makes a multi-byte sequence cut off at the end count as an error. The conversion
    // happens when the result becomes a QString, so hasError() is meaningful only after that line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    // A lone byte E9 between ASCII letters is invalid UTF-8 and becomes "é" here. Latin-1 stands
    // in where Qt has no windows-1252 decoder.
    return cp1252.isValid() ? QString(cp1252.decode(bytes)) : QString::fromLatin1(bytes);
}

// One entry that passed the checks. Entries are opened later by index, so the decoded name never
// has to match the stored bytes.
struct PlannedEntry {
    zip_uint64_t index = 0;
    QString name;     // as stored, for messages and progress
    QString relative; // below the target folder, "/"-separated
    bool folder = false;
    qint64 size = 0;
    int mode = -1;    // Unix permission bits, when the archive carries them
};

// The entry's place below the target folder, or an empty text with the reason.
QString confinedPath(const QString& name, QString* why)
{
    QString n = name;
    // Done before any test, so that "..\x" and "\x" are judged like "../x" and "/x".
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].isLetter())) {
        *why = QStringLiteral("caminho absoluto");
        return QString();
    }
    QStringList parts;
    // "a//./b.txt" becomes "a/b.txt". A ".." is refused even where it would stay inside, as in
    // "a/../b.txt".
    for (const QString& part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("caminho fora da pasta de destino");
            return QString();
        }
        parts << part;
    }
    // planEntries() compares this very text to recognise an entry for the target folder itself, so
    // both places must change together.
    if (parts.isEmpty())
        *why = QStringLiteral("nome vazio");
    return parts.join(QLatin1Char('/'));
}

// Fills the plan in archive order and writes nothing to disk. After a false return the plan may
// hold the entries accepted so far and must not be used.
bool planEntries(zip_t* za, std::vector<PlannedEntry>* plan, QString* error)
{
    const zip_int64_t count = zip_get_num_entries(za, 0);
    QSet<QString> files;
    QSet<QString> folders;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The raw bytes are asked for because entryNameText() chooses the encoding itself.
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) {
            fail(error, zipMessage(za));
            return false;
        }
        PlannedEntry e;
        e.index = zip_uint64_t(i);
        e.name = entryNameText(st.name);
        e.folder = e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'));
        // A size the archive does not state is reported as 0; it serves progress only and does not
        // limit the writing.
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        QString why;
        e.relative = confinedPath(e.name, &why);
        if (e.relative.isEmpty()) {
            if (e.folder && why == QLatin1String("nome vazio"))
                continue; // "./" names the target folder itself
            fail(error, QStringLiteral("Entrada recusada no pacote (%1): %2").arg(why, e.name));
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, e.index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            // Unix archives keep the file mode in the upper 16 bits. Octal 100644 there is a
            // regular file and leaves 0644 in e.mode; bits beyond 0777, such as set-user-id, are
            // dropped.
            const mode_t mode = mode_t(attributes >> 16);
            if (S_ISLNK(mode)) {
                fail(error, QStringLiteral("Entrada recusada no pacote (link): %1").arg(e.name));
                return false;
            }
            if (mode & 0777)
                e.mode = int(mode & 0777);
        }
        if (e.folder) {
            folders.insert(e.relative);
        } else {
            files.insert(e.relative);
        }
        // Enters the parent folders that the path implies: "a/b/c.txt" adds "a" and "a/b", even if
        // the archive has no entries for them.
        for (qsizetype slash = e.relative.indexOf(QLatin1Char('/')); slash > 0;
             slash = e.relative.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(e.relative.left(slash));
        plan->push_back(std::move(e));
    }
    // Checked after the loop because the file "a" may come before or after "a/b.txt". The
    // comparison is case-sensitive, and the same file name twice is not refused.
    for (const QString& f : files)
        if (folders.contains(f)) {
            fail(error, QStringLiteral("Entrada recusada no pacote (arquivo e pasta de mesmo nome): %1").arg(f));
            return false;
        }
    return true;
}

bool writeEntry(zip_t* za, const PlannedEntry& e, const QString& target, const UnzipProgress& progress, QString* error)
{
    zip_file_t* zf = zip_fopen_index(za, e.index, 0);
    if (!zf) {
        fail(error, QStringLiteral("%1: %2").arg(e.name, zipMessage(za)));
        return false;
    }
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!ok)
        fail(error, QStringLiteral("%1: %2").arg(target, out.errorString()));
    // This first call with 0 bytes also announces empty entries and lets the caller stop before
    // any data is written.
    if (ok && progress && !progress(e.name, 0, e.size)) {
        fail(error, QStringLiteral("Descompactação interrompida"));
        ok = false;
    }
    std::vector<char> buffer(1 << 18);
    qint64 written = 0;
    while (ok) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
            fail(error, QStringLiteral("%1: %2").arg(e.name, QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf)))));
            ok = false;
        } else if (n == 0) {
            break;
        } else if (out.write(buffer.data(), n) != n) {
            fail(error, QStringLiteral("%1: %2").arg(target, out.errorString()));
            ok = false;
        } else {
            written += n;
            if (progress && !progress(e.name, written, e.size)) {
                fail(error, QStringLiteral("Descompactação interrompida"));
                ok = false;
            }
        }
    }
    zip_fclose(zf);
    // QFile buffers its writes, so a full disk may show only here; close() returns no result to
    // check.
    if (ok && !out.flush()) {
        fail(error, QStringLiteral("%1: %2").arg(target, out.errorString()));
        ok = false;
    }
    out.close();
    // Set last, once the content is complete. The result is not examined, so a mode that cannot be
    // set does not fail the entry.
    if (ok && e.mode >= 0)
        ::chmod(QFile::encodeName(target).constData(), mode_t(e.mode));
    return ok;
}

} // namespace

bool UnzipArchive(const QString& zipPath, const QString& folder, const UnzipProgress& progress, QString* error)
{
    int code = 0;
    // ZIP_CHECKCONS adds stricter consistency checks at opening, so some damaged archives are
    // turned away before planning.
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        fail(error, QStringLiteral("%1: não é um arquivo zip legível (%2)").arg(zipPath, openErrorText(code)));
        return false;
    }
    std::vector<PlannedEntry> plan;
    bool ok = planEntries(za, &plan, error);
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    if (ok && !QDir().mkpath(root)) {
        fail(error, QStringLiteral("%1: não foi possível criar a pasta").arg(root));
        ok = false;
    }
    // Folders already created, so that a thousand files in one folder cost one mkpath() and not a
    // thousand.
    QSet<QString> made;
    for (const PlannedEntry& e : plan) {
        if (!ok)
            break;
        const QString target = root + QLatin1Char('/') + e.relative;
        // A folder entry counts as its own parent, so creating the parent is all the work it
        // needs.
        const QString parent = e.folder ? target : QFileInfo(target).path();
        if (made.contains(parent)) {
            ok = e.folder || writeEntry(za, e, target, progress, error);
        } else if (!QDir().mkpath(parent)) {
            fail(error, QStringLiteral("%1: não foi possível criar a pasta").arg(parent));
            ok = false;
        } else {
            made.insert(parent);
            if (!e.folder)
                ok = writeEntry(za, e, target, progress, error);
        }
    }
    zip_discard(za);
    return ok;
}
