#pragma once
// The company's logo as the printed documents read it: a BMP or JPEG picture file
// taken in and kept as JPEG, whatever it came as. Qt GUI; never throws.

#include <QByteArray>
#include <QString>

// The JPEG bytes of the picture in `path` (BMP or JPEG, told by its contents); empty
// with `error` set when the file cannot be read or holds neither.
QByteArray LogoFileAsJpeg(const QString& path, QString* error);
