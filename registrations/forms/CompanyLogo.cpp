/*
 * Reads a picture file whole, tells its format and returns it as JPEG: a JPEG comes back byte for
 * byte, a BMP is encoded anew. Every failure goes through one helper that sets the message, if
 * asked for, and returns an empty array.
 */
#include "registrations/forms/CompanyLogo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

QByteArray LogoFileAsJpeg(const QString& path, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QByteArray();
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Não foi possível abrir o arquivo %1").arg(path));
    const QByteArray bytes = file.readAll();
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    // The bytes decide and not the file's name, so a BMP called logo.jpg is still converted.
    const QByteArray format = QImageReader::imageFormat(&input).toLower();
    if (format != "bmp" && format != "jpeg")
        return fail(QStringLiteral("O arquivo %1 não é uma imagem BMP ou JPEG").arg(path));
    // Decoding before the JPEG shortcut refuses a file that starts like a picture but cannot be
    // read as one.
    const QImage image = QImage::fromData(bytes, format.constData());
    if (image.isNull())
        return fail(QStringLiteral("O arquivo %1 não é uma imagem BMP ou JPEG").arg(path));
    // A JPEG is kept as it came, so its quality is not lost to a second encoding.
    if (format == "jpeg")
        return bytes;
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(95);
    if (!writer.write(image))
        return fail(QStringLiteral("Não foi possível converter %1 em JPEG").arg(path));
    return jpeg;
}
