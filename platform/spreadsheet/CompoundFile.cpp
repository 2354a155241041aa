#include "platform/spreadsheet/CompoundFile.h"

#include <QFile>

#include <cstring>

namespace {

constexpr int EntrySize = 128;
constexpr int HeaderSize = 512;

// A directory entry: the name in UTF-16LE with its terminator, the name's length
// in bytes (terminator included) at offset 64, the object type at 66 (2 = stream).
bool isStreamEntry(const char* entry, const char16_t* name)
{
    const size_t chars = std::char_traits<char16_t>::length(name) + 1;
    const size_t bytes = chars * 2;
    if (quint8(entry[64]) != bytes || entry[65] != 0 || entry[66] != 2)
        return false;
    for (size_t i = 0; i < chars; ++i) {
        if (quint8(entry[2 * i]) != (name[i] & 0xFF) || quint8(entry[2 * i + 1]) != (name[i] >> 8))
            return false;
    }
    return true;
}

} // namespace

bool IsCompoundFileSignature(const QByteArray& head)
{
    static const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    return head.size() >= 8 && std::memcmp(head.constData(), sig, 8) == 0;
}

bool HasEncryptedPackage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(HeaderSize))
        return false;
    // Directory sectors start on multiples of the sector size (512 or 4096), so
    // every entry starts on a multiple of 128; walking those slots finds the
    // entries without following the allocation table.
    constexpr qint64 Chunk = 64 * EntrySize * 16;
    QByteArray buf;
    for (;;) {
        buf = f.read(Chunk);
        if (buf.size() < EntrySize)
            return false;
        for (qsizetype at = 0; at + EntrySize <= buf.size(); at += EntrySize) {
            const char* entry = buf.constData() + at;
            if (isStreamEntry(entry, u"EncryptedPackage") || isStreamEntry(entry, u"EncryptionInfo"))
                return true;
        }
    }
}
