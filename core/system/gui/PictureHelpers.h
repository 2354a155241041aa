#pragma once
// The webcam snapshot of a customer: a bitmap turned into the JPEG the customer row
// keeps, and put on the clipboard. UI thread (the clipboard needs the GUI
// application); never throw.

#include <QImage>
#include <QString>

// Saves the bitmap as a JPEG of quality 100 beside it, under the same name with the
// extension ".jpg", and returns that name; an empty name gives an empty result and
// no file. A bitmap that cannot be read or a JPEG that cannot be written also give
// an empty result.
QString BmpToJpg(const QString& bitmapFile);

// BmpToJpg, then the JPEG loaded as a picture, copied to the clipboard and returned
// (a null picture when the conversion gave nothing).
QImage PictureToClipboard(const QString& bitmapFile);
