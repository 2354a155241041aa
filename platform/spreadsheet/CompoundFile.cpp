/*
 * Finds and reads named streams in compound files. HasEncryptedPackage takes a shortcut: it scans
 * the file for matching directory slots and consults no table. ReadCompoundStream goes the full
 * way: it maps the file, lets Container::open check the header and load the allocation table, then
 * uses chain to turn a start sector into a list of sector numbers and gather to copy their bytes.
 * The directory is read that way first, then the stream its entry points to. open must succeed
 * before chain or gather, which rely on the table and sector size it sets.
 */
#include "platform/spreadsheet/CompoundFile.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace {

constexpr int EntrySize = 128;
constexpr int HeaderSize = 512;

// A directory entry: the name in UTF-16LE with its terminator, the name's length
// in bytes (terminator included) at offset 64, the object type at 66 (2 = stream).
bool isStreamEntry(const char* entry, const char16_t* name)
{
    // The recorded length counts bytes with the terminator, so "EncryptedPackage" (16 characters)
    // must show 34 at offset 64. The comparison is exact, case included.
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
    // The size test comes first so that memcmp never reads past a short head; the 8 leaves out the
    // literal's own terminator.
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
        // Chunk is a multiple of 128, so no slot is split between two reads. A tail shorter than
        // one slot cannot hold an entry and ends the walk.
        if (buf.size() < EntrySize)
            return false;
        for (qsizetype at = 0; at + EntrySize <= buf.size(); at += EntrySize) {
            const char* entry = buf.constData() + at;
            if (isStreamEntry(entry, u"EncryptedPackage") || isStreamEntry(entry, u"EncryptionInfo"))
                return true;
        }
    }
}

namespace {

// Sector numbers stay below this value, so none can be confused with the markers above it, such as
// EndOfChain and FreeSector.
constexpr quint32 MaxRegularSector = 0xFFFFFFFA;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr int HeaderDifatEntries = 109;

quint16 u16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const uchar* p)
{
    // Each byte is widened before its shift; a plain int would overflow when a high byte such as
    // 0xFF moves up 24 bits.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// The file's bytes, as the sectors see them. Every method answers an empty
// QString when all is well and the fault otherwise.
class Container
{
public:
    Container(const uchar* bytes, qint64 size) : m_bytes(bytes), m_size(size) {}

    QString open()
    {
        if (m_size < HeaderSize)
            return QStringLiteral("o cabeçalho do arquivo está incompleto");
        const uchar* h = m_bytes;
        const quint16 major = u16(h + 26);
        const quint16 shift = u16(h + 30);
        // Only two pairs pass: version 3 with 512-byte sectors (1 << 9) and version 4 with
        // 4096-byte ones (1 << 12). The last two tests pin the 64-byte piece and the 4096-byte
        // limit for short streams, which ReadCompoundStream uses as constants.
        if (u16(h + 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) || u16(h + 32) != 6
            || u32(h + 56) != 4096)
            return QStringLiteral("cabeçalho do contêiner inválido");
        m_sectorSize = qint64(1) << shift;
        m_major = major;
        // The header takes up a whole sector, so a version 4 file needs 4096 bytes here. The
        // sector count below relies on this difference not being negative.
        if (m_size < m_sectorSize)
            return QStringLiteral("o cabeçalho do arquivo está incompleto");
        // Rounds up so that a cut last sector still counts: 1300 bytes with 512-byte sectors give
        // 2, the second holding only 276 bytes. Whether enough of it is there is checked when it
        // is read.
        m_sectors = quint32(std::min<qint64>((m_size - m_sectorSize + m_sectorSize - 1) / m_sectorSize, MaxRegularSector));

        // The allocation table's own sectors: 109 in the header, the rest in the
        // chain of the DIFAT sectors.
        const quint32 fatSectors = u32(h + 44);
        const quint32 difatStart = u32(h + 68);
        const quint32 difatSectors = u32(h + 72);
        // Bounding the count by the file's own sectors also bounds the memory reserved for the
        // table further down.
        if (fatSectors == 0 || fatSectors > m_sectors)
            return QStringLiteral("tabela de alocação com %1 setores").arg(fatSectors);
        std::vector<quint32> fatIds;
        for (int i = 0; i < HeaderDifatEntries && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(u32(h + 76 + 4 * i));
        quint32 next = difatStart;
        // The last number of a DIFAT sector links to the next one, so a 512-byte sector lists 127
        // table sectors, with the link at offset 508.
        const quint32 perDifat = quint32(m_sectorSize / 4 - 1);
        for (quint32 d = 0; d < difatSectors && fatIds.size() < fatSectors; ++d) {
            if (next >= m_sectors)
                return QStringLiteral("setor %1 da tabela de alocação fora do arquivo").arg(next);
            const uchar* s = sector(next);
            if (!s)
                return QStringLiteral("o arquivo termina antes do fim da tabela de alocação");
            for (quint32 i = 0; i < perDifat && fatIds.size() < fatSectors; ++i)
                fatIds.push_back(u32(s + 4 * i));
            next = u32(s + 4 * perDifat);
        }
        if (fatIds.size() != fatSectors)
            return QStringLiteral("a tabela de alocação está incompleta");
        const quint32 perSector = quint32(m_sectorSize / 4);
        m_fat.reserve(size_t(fatSectors) * perSector);
        // The order of fatIds matters, because m_fat is indexed by sector number. With 128 entries
        // per sector, the successor of sector 300 is entry 44 of the third table sector.
        for (quint32 id : fatIds) {
            const uchar* s = id < m_sectors ? sector(id) : nullptr;
            if (!s)
                return QStringLiteral("setor %1 da tabela de alocação fora do arquivo").arg(id);
            for (quint32 i = 0; i < perSector; ++i)
                m_fat.push_back(u32(s + 4 * i));
        }
        m_directoryStart = u32(h + 48);
        m_miniFatStart = u32(h + 60);
        return {};
    }

    // The chain from `start` in the allocation table; `expected` sectors when it is
    // not negative.
    QString chain(quint32 start, qint64 expected, std::vector<quint32>& out) const
    {
        out.clear();
        std::vector<bool> seen(m_fat.size());
        quint32 at = start;
        while (at != EndOfChain) {
            // The end marker has already left the loop, so the other markers land here, being
            // above any sector number. A free sector gets its own message because it means a
            // broken link rather than a bad address.
            if (at >= m_fat.size() || at >= m_sectors)
                return at == FreeSector ? QStringLiteral("cadeia de setores interrompida")
                                        : QStringLiteral("setor %1 fora do arquivo").arg(at);
            // Without this a looping chain would grow `out` forever.
            if (seen[at])
                return QStringLiteral("cadeia de setores em círculo no setor %1").arg(at);
            seen[at] = true;
            out.push_back(at);
            at = m_fat[at];
        }
        // For example, 5000 bytes in 512-byte sectors need exactly 10; a chain of 9 or 11 is
        // refused.
        if (expected >= 0 && qint64(out.size()) != expected)
            return QStringLiteral("o fluxo tem %1 setores, seu tamanho pede %2").arg(out.size()).arg(expected);
        return {};
    }

    // `length` bytes of the sectors of `ids`, in order.
    QString gather(const std::vector<quint32>& ids, qint64 length, QByteArray& out) const
    {
        out.resize(length);
        qint64 at = 0;
        for (quint32 id : ids) {
            // The last sector gives only the remainder: for 5000 bytes, nine full sectors make
            // 4608 and the tenth adds 392.
            const qint64 n = std::min(m_sectorSize, length - at);
            // Sector 0 comes right after the header's sector, hence the + 1.
            const qint64 offset = (qint64(id) + 1) * m_sectorSize;
            if (n <= 0)
                break;
            // Only the bytes wanted must exist, so a file that ends inside the last sector, past
            // the stream's end, still reads. sector() is stricter and asks for the whole sector.
            if (offset + n > m_size)
                return QStringLiteral("o arquivo termina antes do fim dos dados");
            std::memcpy(out.data() + at, m_bytes + offset, size_t(n));
            at += n;
        }
        return at == length ? QString() : QStringLiteral("o arquivo termina antes do fim dos dados");
    }

    qint64 sectorSize() const { return m_sectorSize; }
    int major() const { return m_major; }
    quint32 directoryStart() const { return m_directoryStart; }
    quint32 miniFatStart() const { return m_miniFatStart; }
    qint64 sectorsNeeded(qint64 length) const { return (length + m_sectorSize - 1) / m_sectorSize; }

private:
    const uchar* sector(quint32 id) const
    {
        const qint64 offset = (qint64(id) + 1) * m_sectorSize;
        return offset + m_sectorSize <= m_size ? m_bytes + offset : nullptr;
    }

    // Not owned: the mapping in ReadCompoundStream must outlive the Container.
    const uchar* m_bytes;
    qint64 m_size;
    qint64 m_sectorSize = 512;
    int m_major = 3;
    quint32 m_sectors = 0;
    std::vector<quint32> m_fat;
    quint32 m_directoryStart = EndOfChain;
    quint32 m_miniFatStart = EndOfChain;
};

QString entryName(const QByteArray& dir, qsizetype at)
{
    const int bytes = u16(reinterpret_cast<const uchar*>(dir.constData()) + at + 64);
    if (bytes < 2 || bytes > 64 || bytes % 2)
        return {};
    // The length includes the terminator: 18 bytes make 9 units and a name of 8. A length outside
    // the range gives an empty name.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData() + at), bytes / 2 - 1);
}

CompoundStream damaged(const QString& fault)
{
    CompoundStream s;
    s.status = CompoundStream::Status::Damaged;
    s.fault = fault;
    return s;
}

} // namespace

CompoundStream ReadCompoundStream(const QString& path, const QStringList& names, qint64 byteLimit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("o arquivo não pôde ser lido"));
    const qint64 size = f.size();
    // The mapping lasts as long as `f`, and gather copies out of it, so the result does not depend
    // on it after the return. An empty file is not mapped and counts as unreadable.
    const uchar* bytes = size > 0 ? f.map(0, size) : nullptr;
    if (!bytes)
        return damaged(QStringLiteral("o arquivo não pôde ser lido"));
    Container file(bytes, size);
    if (const QString fault = file.open(); !fault.isEmpty())
        return damaged(fault);

    std::vector<quint32> ids;
    // No length is compared for the directory, hence -1; its chain is followed to the end marker.
    if (const QString fault = file.chain(file.directoryStart(), -1, ids); !fault.isEmpty())
        return damaged(QStringLiteral("diretório: ") + fault);
    QByteArray dir;
    if (const QString fault = file.gather(ids, qint64(ids.size()) * file.sectorSize(), dir); !fault.isEmpty())
        return damaged(QStringLiteral("diretório: ") + fault);
    const qsizetype entries = dir.size() / EntrySize;
    if (entries == 0 || quint8(dir[66]) != 5)
        return damaged(QStringLiteral("diretório sem a entrada raiz"));

    auto entrySize = [&](qsizetype at) {
        const uchar* e = reinterpret_cast<const uchar*>(dir.constData()) + at;
        // Version 3 files keep only the low half; the high half may hold anything.
        return file.major() == 3 ? qint64(u32(e + 120)) : qint64(u32(e + 120)) | (qint64(u32(e + 124)) << 32);
    };
    // A byte offset into `dir`, not an entry number; negative while nothing matches.
    qsizetype found = -1;
    QString foundName;
    // The names form the outer loop, so an earlier name wins even if a later one sits first in the
    // directory. Slot 0 is the root and is skipped.
    for (const QString& wanted : names) {
        for (qsizetype i = 1; i < entries && found < 0; ++i) {
            const qsizetype at = i * EntrySize;
            if (quint8(dir[at + 66]) != 2)
                continue;
            const QString name = entryName(dir, at);
            if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
                found = at;
                foundName = name;
            }
        }
        if (found >= 0)
            break;
    }
    CompoundStream out;
    if (found < 0)
        return out;
    out.name = foundName;
    const qint64 length = entrySize(found);
    const quint32 start = u32(reinterpret_cast<const uchar*>(dir.constData()) + found + 116);
    // A version 4 size with its top bit set turns negative and is reported as too large. The test
    // comes before any memory is taken for the stream.
    if (length < 0 || length > byteLimit) {
        out.status = CompoundStream::Status::TooLarge;
        return out;
    }
    if (length == 0)
        return damaged(QStringLiteral("o fluxo %1 está vazio").arg(foundName));

    QString fault;
    if (length >= 4096) {
        fault = file.chain(start, file.sectorsNeeded(length), ids);
        if (fault.isEmpty())
            fault = file.gather(ids, length, out.data);
    } else {
        // Short streams live in 64-byte pieces of the mini stream, which is the root
        // entry's own stream; the mini allocation table says which pieces.
        const qint64 miniLength = entrySize(0);
        std::vector<quint32> miniStreamIds;
        std::vector<quint32> miniFatIds;
        QByteArray miniStream;
        QByteArray miniFatBytes;
        fault = file.chain(u32(reinterpret_cast<const uchar*>(dir.constData()) + 116), file.sectorsNeeded(miniLength),
                           miniStreamIds);
        if (fault.isEmpty())
            fault = file.gather(miniStreamIds, miniLength, miniStream);
        if (fault.isEmpty())
            fault = file.chain(file.miniFatStart(), -1, miniFatIds);
        if (fault.isEmpty())
            fault = file.gather(miniFatIds, qint64(miniFatIds.size()) * file.sectorSize(), miniFatBytes);
        if (fault.isEmpty()) {
            const auto* miniFat = reinterpret_cast<const uchar*>(miniFatBytes.constData());
            const quint32 miniEntries = quint32(miniFatBytes.size() / 4);
            // 200 bytes need 4 pieces, the last giving 8 bytes.
            const qint64 needed = (length + 63) / 64;
            std::vector<bool> seen(miniEntries);
            out.data.resize(length);
            qint64 at = 0;
            quint32 piece = start;
            for (qint64 n = 0; n < needed && fault.isEmpty(); ++n) {
                const qint64 take = std::min<qint64>(64, length - at);
                // The range test must precede seen[piece]. A chain that ends too early also stops
                // here, since the end marker exceeds any piece number.
                if (piece >= miniEntries || qint64(piece) * 64 + take > miniStream.size())
                    fault = QStringLiteral("setor %1 fora do fluxo curto").arg(piece);
                else if (seen[piece])
                    fault = QStringLiteral("cadeia de setores em círculo no setor %1").arg(piece);
                if (!fault.isEmpty())
                    break;
                seen[piece] = true;
                std::memcpy(out.data.data() + at, miniStream.constData() + qint64(piece) * 64, size_t(take));
                at += take;
                // One number serves twice: piece 5 has its bytes at 320 in the mini stream and its
                // successor at 20 in the mini table.
                piece = u32(miniFat + 4 * piece);
            }
            if (fault.isEmpty() && piece != EndOfChain)
                fault = QStringLiteral("o fluxo tem mais setores do que seu tamanho pede");
        }
    }
    // A fresh result is returned, so bytes already copied before a fault do not reach the caller.
    if (!fault.isEmpty())
        return damaged(QStringLiteral("fluxo %1: %2").arg(foundName, fault));
    out.status = CompoundStream::Status::Read;
    return out;
}
