/*
 * Converts a bitmap file to a JPEG beside it and, on request, loads that JPEG back and places it
 * on the clipboard.
 */
#include "core/system/gui/PictureHelpers.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

QString BmpToJpg(const QString& bitmapFile)
{
    if (bitmapFile.isEmpty())
        return QString();
    QImage picture;
    if (!picture.load(bitmapFile))
        return QString();
    const QFileInfo fi(bitmapFile);
    // completeBaseName drops only the last extension: "a.b.bmp" becomes "a.b.jpg".
    const QString jpeg = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".jpg");
    if (!picture.save(jpeg, "JPG", 100))
        return QString();
    return jpeg;
}

QImage PictureToClipboard(const QString& bitmapFile)
{
    const QString jpeg = BmpToJpg(bitmapFile);
    if (jpeg.isEmpty())
        return QImage();
    QImage picture(jpeg);
    // Without a GUI application the clipboard is left out, but the picture is still returned.
    if (!picture.isNull() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setImage(picture);
    return picture;
}
