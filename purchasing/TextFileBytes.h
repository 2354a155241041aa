#pragma once
// The bytes of the text files other programs read: Windows-1252, which agrees with
// Latin-1 on every letter the shop's texts use; other characters become "?".

#include <QByteArray>
#include <QString>

QByteArray ToWindows1252(const QString& text);
