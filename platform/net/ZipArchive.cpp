#include "platform/net/ZipArchive.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace {

QString zipMessage(zip_t* za)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(za)));
}

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool ZipFiles(const QString& zipPath, const QStringList& files, QString* error)
{
    const QByteArray path = QFile::encodeName(zipPath);
    int code = 0;
    zip_t* za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        fail(error, QStringLiteral("%1: %2").arg(zipPath, QString::fromUtf8(zip_error_strerror(&e))));
        zip_error_fini(&e);
        return false;
    }
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile()) {
            fail(error, QStringLiteral("%1: arquivo não encontrado").arg(file));
            zip_discard(za);
            return false;
        }
        const QByteArray source = QFile::encodeName(file);
        zip_source_t* src = zip_source_file(za, source.constData(), 0, -1);
        const QByteArray name = info.fileName().toUtf8();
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
    QFile out(targetPath);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!ok)
        fail(error, QStringLiteral("%1: %2").arg(targetPath, out.errorString()));
    char buffer[1 << 16];
    while (ok) {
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
