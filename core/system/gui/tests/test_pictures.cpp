/*
 * Runs the picture helpers on a bitmap made on the spot, so no sample file is needed. The
 * conversion is judged by reading the JPEG back, the clipboard by the size of the image it holds,
 * and failing input by empty results.
 */
#include "core/system/gui/PictureHelpers.h"

#include "platform/testsupport/TestEnv.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

// Writes a 64 x 48 bitmap in one flat colour and returns its path. The size and colour are what
// the tests look for afterwards.
QString webcamBitmap()
{
    const QString path = TestEnv::newDir(QStringLiteral("webcam")) + QStringLiteral("/WebCam.bmp");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

TEST(BmpToJpg, WritesAJpegBesideTheBitmap)
{
    const QString bitmap = webcamBitmap();
    const QString jpeg = BmpToJpg(bitmap);
    EXPECT_EQ(jpeg, QFileInfo(bitmap).path() + QStringLiteral("/WebCam.jpg"));
    QImageReader reader(jpeg);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage back = reader.read();
    // Stops here on a null image, which has no pixel to look at below.
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(64, 48));
    // Quality 100 keeps a flat colour within a step or two.
    const QColor c = back.pixelColor(32, 24);
    EXPECT_NEAR(c.red(), 200, 3);
    EXPECT_NEAR(c.green(), 30, 3);
}

TEST(BmpToJpg, NothingToConvertGivesAnEmptyName)
{
    const QString dir = TestEnv::newDir(QStringLiteral("webcam-empty"));
    EXPECT_EQ(BmpToJpg(QString()), QString());
    EXPECT_EQ(BmpToJpg(dir + QStringLiteral("/nao-existe.bmp")), QString());
    // A failed load must not leave a JPEG behind.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/nao-existe.jpg")));
}

TEST(PictureToClipboard, ReturnsTheJpegAndPutsItOnTheClipboard)
{
    const QImage picture = PictureToClipboard(webcamBitmap());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(64, 48));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(64, 48));
    EXPECT_TRUE(PictureToClipboard(QString()).isNull());
}

} // namespace
