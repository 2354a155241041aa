/*
 * Walks the record chain of a BIFF5 or BIFF8 workbook stream and checks that its parts agree with
 * one another, stopping at the first contradiction. Records cuts the stream into records; Workbook
 * reads the globals first, collecting the sheet list, the format count and the shared-string
 * count, and then the substreams behind them. A worksheet's records go through a Cells object,
 * which compares cells with the declared area, the row extents and those counts. A contradiction
 * is thrown as a Fault from wherever it is found, and CheckXlsWorkbook turns it into a verdict
 * with a text.
 */
#include "platform/spreadsheet/XlsWorkbookCheck.h"

#include "platform/spreadsheet/SheetValues.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

enum RecordType : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    BoundSheet = 0x0085,
    FilePass = 0x002F,
    Xf = 0x00E0,
    Format = 0x041E,
    Sst = 0x00FC,
    Continue = 0x003C,
    Dimensions = 0x0200,
    Row = 0x0208,
    DbCell = 0x00D7,
    Blank = 0x0201,
    Number = 0x0203,
    Rk = 0x027E,
    LabelSst = 0x00FD,
    BoolErr = 0x0205,
    Label = 0x0204,
    RString = 0x00D6,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    Formula = 0x0006,
    String = 0x0207,
    SharedFormula = 0x04BC,
    Array = 0x0221,
    Table = 0x0236,
};

constexpr quint16 GlobalsKind = 0x0005;
constexpr quint16 WorksheetKind = 0x0010;
constexpr int MaxRecordLength = 8224;
// Row and column numbers inside records start at zero, so valid ones run from 0 to 65535 and from
// 0 to 255.
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;

// Thrown inside this file only, caught by CheckXlsWorkbook.
struct Fault
{
    QString text;
};

// A view of one record: `data` points past the four header bytes into the caller's stream, which
// must outlive it.
struct Record
{
    quint16 type = 0;
    int length = 0;
    qsizetype at = 0;   // offset of the record's header in the stream
    const uchar* data = nullptr;

    // Little-endian reads without a bounds check: the caller must first have made sure that
    // `length` covers offset + 2, or offset + 4 for u32.
    quint16 u16(int offset) const { return quint16(data[offset] | (data[offset + 1] << 8)); }
    quint32 u32(int offset) const
    {
        // Each byte is widened to quint32 first, because a byte promoted to int and shifted left
        // by 24 could run into the sign bit.
        return quint32(data[offset]) | (quint32(data[offset + 1]) << 8) | (quint32(data[offset + 2]) << 16)
               | (quint32(data[offset + 3]) << 24);
    }
};

// Pads to four digits: 0x85 comes out as "0x0085". toUpper applies to the digits alone, so the
// "0x" stays in lower case.
QString hex(quint16 type)
{
    return QStringLiteral("0x") + QString::number(type, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

[[noreturn]] void fail(const Record& r, const QString& what)
{
    throw Fault{QStringLiteral("registro %1 na posição %2: %3").arg(hex(r.type)).arg(r.at).arg(what)};
}

// Takes zero-based numbers; row 4 is printed as 5.
[[noreturn]] void failCell(int row, int column, const QString& what)
{
    throw Fault{QStringLiteral("célula %1%2: %3").arg(SheetColumnName(column)).arg(row + 1).arg(what)};
}

// The records that make up a worksheet's cell table. readGlobals refuses them, and Cells::take
// uses them to tell where the table starts and ends.
bool isCellTableRecord(quint16 type)
{
    switch (type) {
    case Row: case DbCell: case Blank: case Number: case Rk: case LabelSst: case BoolErr: case Label:
    case RString: case MulRk: case MulBlank: case Formula: case String: case SharedFormula: case Array:
    case Table:
        return true;
    default:
        return false;
    }
}

// Records of a fixed length in BIFF8 workbooks, globals and worksheets alike: a
// damaged length there would skip records and land the walk elsewhere.
int fixedLength(quint16 type)
{
    switch (type) {
    case 0x000C: case 0x000D: case 0x000E: case 0x000F: case 0x0011: case 0x0012: case 0x0013: case 0x0019:
    case 0x0022: case 0x002A: case 0x002B: case 0x0040: case 0x0042: case 0x0055: case 0x005F: case 0x0063:
    case 0x0081: case 0x0082: case 0x0083: case 0x0084: case 0x008D: case 0x0099: case 0x009C: case 0x00C1:
    case 0x00DA: case 0x00DD: case 0x0160: case 0x0161: case 0x01AF: case 0x01B7: case 0x01BC:
        return 2;
    case 0x008C: case 0x00A0: case 0x0225:
        return 4;
    case 0x0010: case 0x0026: case 0x0027: case 0x0028: case 0x0029: case 0x0080:
        return 8;
    case 0x003D:
        return 18;
    case 0x00A1:
        return 34;
    default:
        // No single length; lengthFits then goes on to the types whose length depends on their own
        // first fields.
        return -1;
    }
}

// Whether a BIFF8 record's length is one its type allows, for the records whose
// length follows from their type or their own first fields.
bool lengthFits(const Record& r)
{
    const int fixed = fixedLength(r.type);
    if (fixed >= 0)
        return r.length == fixed;
    switch (r.type) {
    case 0x0014:   // HEADER and FOOTER: nothing, or one text
    case 0x0015:
        // A 16-bit character count and a flags byte come before the text: ten two-byte characters
        // make 3 + 20 = 23 bytes. The test for three bytes stands first so that count and flags
        // can be read at all.
        return r.length == 0 || (r.length >= 3 && r.length == 3 + r.u16(0) * ((r.data[2] & 1) ? 2 : 1));
    case 0x001A:   // page breaks: a count and six bytes each
    case 0x001B:
        // Three breaks make 2 + 18 = 20 bytes.
        return r.length >= 2 && r.length == 2 + 6 * r.u16(0);
    case 0x020B:   // INDEX: sixteen bytes and one offset per row block
        return r.length >= 16 && (r.length - 16) % 4 == 0;
    case 0x007D:   // COLINFO: some writers leave out the last, unused byte
        return r.length == 12 || r.length == 11;
    default:
        // Passing here means only that this function has no rule for the type; cell records are
        // measured in Cells::take, and several globals records in readGlobals.
        return true;
    }
}

// Types that no BIFF5 or BIFF8 stream holds: nothing at all, and the cell and
// start records of the formats before them. Met inside a substream, they are
// bytes read as a record after a damaged length.
bool isForeignType(quint16 type)
{
    switch (type) {
    case 0x0000: case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0007: case 0x0008:
    case 0x0009: case 0x0206: case 0x0406: case 0x0209: case 0x0409:
        return true;
    default:
        return false;
    }
}

// The record chain of the stream.
class Records
{
public:
    explicit Records(QByteArrayView stream)
        : m_data(reinterpret_cast<const uchar*>(stream.data())), m_size(stream.size())
    {
    }

    bool atEnd() const { return m_at >= m_size; }
    qsizetype position() const { return m_at; }
    // Only zeros from here to the end: the padding some writers leave after the
    // last substream.
    bool onlyPaddingLeft() const
    {
        // True as well when nothing is left. The scan stops at the first byte that is not zero, so
        // it costs next to nothing in front of a real substream.
        return std::all_of(m_data + m_at, m_data + m_size, [](uchar b) { return b == 0; });
    }
    // Looks ahead without moving, and answers false when fewer than four bytes are left.
    bool nextIs(quint16 type) const
    {
        return m_at + 4 <= m_size && quint16(m_data[m_at] | (m_data[m_at + 1] << 8)) == type;
    }

    // The next record, its length checked against its type.
    Record next(bool biff8)
    {
        // Foreign types are refused in both formats, while the length rules apply to BIFF8 alone.
        // The plain next() serves where these checks cannot or need not run: the first BOF, and
        // records that nextIs has already identified.
        const Record r = next();
        if (isForeignType(r.type))
            fail(r, QStringLiteral("tipo de registro que o formato não tem"));
        if (biff8 && !lengthFits(r))
            fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
        return r;
    }

    // A header holds two bytes of type and two of length. The length is checked against the
    // format's limit and the stream's end before the record is returned, so its content lies
    // wholly within the stream.
    Record next()
    {
        Record r;
        r.at = m_at;
        if (m_at + 4 > m_size)
            throw Fault{QStringLiteral("o fluxo termina no meio de um registro (posição %1)").arg(m_at)};
        r.type = quint16(m_data[m_at] | (m_data[m_at + 1] << 8));
        r.length = m_data[m_at + 2] | (m_data[m_at + 3] << 8);
        r.data = m_data + m_at + 4;
        if (r.length > MaxRecordLength)
            fail(r, QStringLiteral("tamanho %1 acima do que o formato permite").arg(r.length));
        if (m_at + 4 + r.length > m_size)
            fail(r, QStringLiteral("passa do fim do fluxo"));
        // Moves only after every check has passed. A record with 8 bytes of content at position
        // 100 puts the next one at 112.
        m_at += 4 + r.length;
        return r;
    }

private:
    const uchar* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

// Reads the shared-string table across the CONTINUE records that carry its rest.
// A string's characters may break at a record boundary, and then the next record
// begins with the width of the characters that follow.
class SstReader
{
public:
    explicit SstReader(std::vector<Record> segments) : m_segments(std::move(segments)) {}

    // Must be called before the first readString, since it places the position behind the two
    // four-byte counts that open the table; readSst has made sure they are there. The cap keeps
    // the value within an int. A count too large for the data still fails, in nextSegment, when
    // the segments run out.
    int count()
    {
        m_at = 8;
        return int(std::min<quint32>(m_segments.front().u32(4), quint32(1) << 30));
    }

    // Steps over one string: character count, flags, optional run count and extension size,
    // characters, then runs and extension. Nothing is kept; what matters is that the next string
    // starts where this one ends. `index` serves the error texts only.
    void readString(int index)
    {
        const int chars = int(bytes(2, index));
        const quint32 flags = bytes(1, index);
        // Only bit 0 (two-byte characters), bit 2 (extension) and bit 3 (runs) may be set.
        if (flags & ~0x0Du)
            throw Fault{QStringLiteral("texto compartilhado %1: marcas inválidas").arg(index)};
        const quint32 runs = (flags & 0x08) ? bytes(2, index) : 0;
        const quint32 extension = (flags & 0x04) ? bytes(4, index) : 0;
        bool wide = flags & 0x01;
        int left = chars;
        while (left > 0) {
            // Also reached when the string's header ended exactly at the boundary. Ten one-byte
            // characters with six bytes left take six here; if the next record then opens with
            // width 1, the other four are read as eight bytes.
            if (m_at == m_segments[m_segment].length) {
                nextSegment(index);
                const quint32 width = bytes(1, index);
                if (width > 1)
                    throw Fault{QStringLiteral("texto compartilhado %1: continuação inválida").arg(index)};
                wide = width == 1;
            }
            // Two-byte characters with five bytes left give a room of 2. The odd byte gives a room
            // of 0 on the next turn, which is a fault if characters are still due.
            const int room = (m_segments[m_segment].length - m_at) / (wide ? 2 : 1);
            if (room == 0)
                throw Fault{QStringLiteral("texto compartilhado %1 partido no meio de um caractere").arg(index)};
            const int take = std::min(left, room);
            // No cell text holds a NUL, which would also cut it short on reading.
            const uchar* chars = m_segments[m_segment].data + m_at;
            for (int i = 0; i < take; ++i) {
                if (wide ? chars[2 * i] == 0 && chars[2 * i + 1] == 0 : chars[i] == 0)
                    throw Fault{QStringLiteral("texto compartilhado %1 com um caractere nulo").arg(index)};
            }
            m_at += take * (wide ? 2 : 1);
            left -= take;
        }
        // Each run takes four bytes. The sum is made in 64 bits because the extension size alone
        // can fill 32.
        skip(qint64(runs) * 4 + extension, index);
    }

    bool atEnd() const { return m_segment + 1 == m_segments.size() && m_at == m_segments.back().length; }

private:
    void nextSegment(int index)
    {
        if (m_segment + 1 >= m_segments.size())
            throw Fault{QStringLiteral("a tabela de textos compartilhados termina no texto %1").arg(index)};
        ++m_segment;
        m_at = 0;
    }

    quint32 bytes(int n, int index)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            // A loop rather than a single test, since a CONTINUE record may be empty. Unlike
            // characters, a number broken at the boundary goes on without a width byte in between.
            while (m_at == m_segments[m_segment].length)
                nextSegment(index);
            v |= quint32(m_segments[m_segment].data[m_at++]) << (8 * i);
        }
        return v;
    }

    void skip(qint64 n, int index)
    {
        while (n > 0) {
            while (m_at == m_segments[m_segment].length)
                nextSegment(index);
            // Takes what one segment has left on each turn: 30 bytes to skip with 12 left take 12
            // here and 18 from the following segments.
            const int take = int(std::min<qint64>(n, m_segments[m_segment].length - m_at));
            m_at += take;
            n -= take;
        }
    }

    std::vector<Record> m_segments;
    size_t m_segment = 0;
    int m_at = 0;
};

// What a ROW record declares about its row, together with the highest column a cell was seen in,
// -1 until there is one.
struct DeclaredRow
{
    bool declared = false;
    quint16 first = 0;
    quint16 end = 0;    // last column + 1
    int lastSeen = -1;
};

// The globals must be read to their end before any worksheet, because Cells relies on m_biff8,
// m_formats and m_strings being final.
class Workbook
{
public:
    explicit Workbook(QByteArrayView stream) : m_records(stream) {}

    int sheets() const { return int(m_sheets.size()); }

    // Throws Fault; false when the workbook is encrypted.
    bool check()
    {
        // An encrypted workbook ends the check here, before any sheet entry was read, so sheets()
        // is still 0.
        if (!readGlobals())
            return false;
        std::set<qsizetype> substreams;
        while (!m_records.atEnd()) {
            if (m_records.onlyPaddingLeft())
                break;
            const Record bof = m_records.next(m_biff8);
            if (bof.type != Bof || bof.length < 4)
                fail(bof, QStringLiteral("fora de qualquer planilha"));
            // Only outermost substreams are entered. The BOF of an embedded chart is consumed
            // inside readSubstream, so a listed sheet cannot point at one.
            substreams.insert(bof.at);
            readSubstream(bof);
        }
        // Each sheet the workbook lists is one of the substreams, and each substream
        // is listed.
        for (const auto& [offset, name] : m_sheets) {
            // erase finds the position and crosses it off in one step, so two listed sheets with
            // the same position fail on the second.
            if (!substreams.erase(qsizetype(offset)))
                throw Fault{QStringLiteral("a planilha \"%1\" aponta para a posição %2, onde nenhuma planilha começa")
                                .arg(name)
                                .arg(offset)};
        }
        // Whatever is left was not listed. The set is ordered, so the message names the lowest
        // position.
        if (!substreams.empty())
            throw Fault{QStringLiteral("a planilha que começa na posição %1 não consta da pasta de trabalho")
                            .arg(*substreams.begin())};
        return true;
    }

private:
    bool readGlobals()
    {
        // Read without the type and length rules, as the version that decides on them stands in
        // this very record.
        const Record bof = m_records.next();
        if (bof.type != Bof || bof.length < 8)
            fail(bof, QStringLiteral("a pasta de trabalho não começa pelo registro BOF"));
        const quint16 version = bof.u16(0);
        if (bof.u16(2) != GlobalsKind)
            fail(bof, QStringLiteral("o primeiro bloco não é o da pasta de trabalho"));
        if (version == 0x0600)
            m_biff8 = true;
        else if (version != 0x0500)
            fail(bof, QStringLiteral("versão %1 do formato desconhecida").arg(hex(version)));
        if (m_biff8 && bof.length != 16)
            fail(bof, QStringLiteral("tamanho %1 inválido").arg(bof.length));
        // A workbook saved with a password says so right after its BOF; from there
        // on the records' contents are enciphered.
        if (m_records.nextIs(FilePass)) {
            // XOR obfuscation (type 0) has six bytes, RC4 (type 1) more.
            const Record r = m_records.next();
            if (r.length < 6 || (r.u16(0) == 0 && r.length != 6) || r.u16(0) > 1)
                fail(r, QStringLiteral("marca de senha inválida"));
            return false;
        }
        // Ends at the EOF record. No test for the end of the stream is needed, because next()
        // throws there. fail() does not return, so the cases without a break cannot run into the
        // next one.
        for (;;) {
            const Record r = m_records.next(m_biff8);
            switch (r.type) {
            case Eof:
                if (r.length != 0)
                    fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
                return true;
            case FilePass:
                fail(r, QStringLiteral("marca de senha fora do lugar"));
            case Bof:
                fail(r, QStringLiteral("bloco aberto dentro da pasta de trabalho"));
            case BoundSheet:
                readBoundSheet(r);
                break;
            case Xf:
                if (r.length != (m_biff8 ? 20 : 16))
                    fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
                // Cells name their format by index, so the count is the bound: 21 XF records allow
                // 0 to 20.
                ++m_formats;
                break;
            case Format:
                // The minimum is tested first so that count and flags can be read. BIFF8 has a
                // 16-bit count and a flags byte, so four two-byte characters make 5 + 8 = 13
                // bytes; BIFF5 has a one-byte count, so four characters make 3 + 4 = 7.
                if (r.length < (m_biff8 ? 5 : 3)
                    || r.length != (m_biff8 ? 5 + r.u16(2) * ((r.data[4] & 1) ? 2 : 1) : 3 + r.data[2]))
                    fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
                break;
            case Sst:
                readSst(r);
                break;
            default:
                if (isCellTableRecord(r.type))
                    fail(r, QStringLiteral("célula fora de uma planilha"));
                if (r.type >= 0x0900)
                    fail(r, QStringLiteral("tipo de registro desconhecido na pasta de trabalho"));
                break;
            }
        }
    }

    // Keeps the position where the sheet's substream should start, for check() to match, and the
    // name, which is needed only for that check's message.
    void readBoundSheet(const Record& r)
    {
        if (r.length < (m_biff8 ? 8 : 7))
            fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
        const int chars = r.data[6];
        // A name of five one-byte characters takes 8 + 5 = 13 bytes in BIFF8 and 7 + 5 = 12 in
        // BIFF5, which has no flags byte.
        const int expected = m_biff8 ? 8 + chars * ((r.data[7] & 1) ? 2 : 1) : 7 + chars;
        if (chars == 0 || r.length != expected)
            fail(r, QStringLiteral("nome de planilha inválido"));
        QString name;
        const bool wide = m_biff8 && (r.data[7] & 1);
        for (int i = 0; i < chars; ++i)
            name += wide ? QChar(r.u16(8 + 2 * i)) : QChar(r.data[(m_biff8 ? 8 : 7) + i]);
        m_sheets.emplace_back(r.u32(0), name);
    }

    void readSst(const Record& first)
    {
        if (!m_biff8)
            fail(first, QStringLiteral("tabela de textos num formato que não a tem"));
        if (first.length < 8)
            fail(first, QStringLiteral("tamanho %1 inválido").arg(first.length));
        // The CONTINUE records are gathered before anything is read, since strings run across them
        // without regard to record boundaries.
        std::vector<Record> segments{first};
        while (m_records.nextIs(Continue))
            segments.push_back(m_records.next());
        SstReader sst(std::move(segments));
        const int count = sst.count();
        for (int i = 0; i < count; ++i)
            sst.readString(i);
        // Closes the check from the other side: too large a count runs out of segments in
        // readString, too small a one leaves bytes over here.
        if (!sst.atEnd())
            fail(first, QStringLiteral("a tabela de textos compartilhados tem mais dados que seus %1 textos").arg(count));
        m_strings = count;
        m_hasSst = true;
    }

    // Reads from behind `bof` to the EOF that matches it. Each BOF met raises the depth and each
    // EOF lowers it, so the EOF of an embedded chart does not end the sheet.
    void readSubstream(const Record& bof)
    {
        // For other kinds of substream `cells` stays unused, and the records are walked only to
        // find the end.
        const bool worksheet = bof.u16(2) == WorksheetKind;
        Cells cells(*this);
        int depth = 1;
        while (depth > 0) {
            if (m_records.atEnd())
                throw Fault{QStringLiteral("a planilha que começa na posição %1 termina antes do seu fim").arg(bof.at)};
            const Record r = m_records.next(m_biff8);
            if (r.type == Bof) {
                ++depth;
                continue;
            }
            if (r.type == Eof) {
                --depth;
                continue;
            }
            if (r.type == FilePass)
                fail(r, QStringLiteral("marca de senha fora do lugar"));
            if (depth > 1)
                continue;   // an embedded chart
            // Chart records (0x1000 and up) live in chart substreams only; no
            // worksheet record has a type that high.
            if (worksheet && r.type >= 0x0900)
                fail(r, QStringLiteral("tipo de registro desconhecido numa planilha"));
            if (worksheet)
                cells.take(r);
        }
        if (worksheet)
            cells.finish();
    }

    // The cells of one worksheet.
    class Cells
    {
    public:
        explicit Cells(const Workbook& book) : m_book(book) {}

        // Takes the sheet's own records in stream order. The state moves one way, from Before
        // through In to After, so the cell table has to be one unbroken run. Records that hold
        // cells are measured here and then end up in cell().
        void take(const Record& r)
        {
            const bool member = isCellTableRecord(r.type);
            if (member) {
                if (m_state == State::After)
                    fail(r, QStringLiteral("célula fora da tabela de células da planilha"));
                // The table's first record settles the mode for the whole sheet: a Row means row
                // blocks with cells in rising order, anything else means cells in any order.
                if (m_state == State::Before)
                    m_blocks = r.type == Row;
                m_state = State::In;
            } else if (m_state == State::In) {
                m_state = State::After;
            }
            // A formula's shared, array or table formula and its text result follow
            // the formula itself.
            const bool afterFormula = m_afterFormula;
            m_afterFormula = r.type == Formula
                             || (afterFormula && (r.type == SharedFormula || r.type == Array || r.type == Table));
            switch (r.type) {
            case Dimensions: dimensions(r); break;
            case Row:
                row(r);
                // Only the first Row of a block sets the start. DbCell clears it, so the next Row
                // opens a new block.
                if (m_blockStart < 0)
                    m_blockStart = r.at;
                break;
            case DbCell:
                // Closes a row block and points back at the block's first ROW.
                if (r.length < 4 || (r.length - 4) % 2)
                    fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
                // The distance is counted back from the DbCell's own header: at position 1500,
                // with the block starting at 1000, it must be 500.
                if (!m_blocks || m_blockStart < 0 || r.at - qsizetype(r.u32(0)) != m_blockStart)
                    fail(r, QStringLiteral("fim de bloco de linhas que não aponta para o seu início"));
                m_blockStart = -1;
                break;
            case SharedFormula:
            case Array:
            case Table: {
                // The head of a SharedFormula or Array ends with the two-byte size of the
                // expression behind it: an Array whose u16(12) is 20 needs at least 34 bytes. A
                // Table has no expression and must have exactly sixteen.
                const int head = r.type == SharedFormula ? 10 : r.type == Array ? 14 : 16;
                if (!afterFormula || r.length < head || (r.type != Table && head + r.u16(head - 2) > r.length)
                    || (r.type == Table && r.length != head))
                    fail(r, QStringLiteral("fórmula fora do lugar ou de tamanho %1 inválido").arg(r.length));
                break;
            }
            // Row, column and format fill the first six bytes. A single cell passes its column as
            // both first and last.
            case Blank: fixed(r, 6); cell(r, r.u16(0), r.u16(2), r.u16(2), {r.u16(4)}); break;
            case Number: fixed(r, 14); cell(r, r.u16(0), r.u16(2), r.u16(2), {r.u16(4)}); break;
            case Rk: fixed(r, 10); cell(r, r.u16(0), r.u16(2), r.u16(2), {r.u16(4)}); break;
            case LabelSst:
                fixed(r, 10);
                // Any BIFF5 workbook fails here, because readSst accepts no string table in that
                // format. With ten strings, the indexes 0 to 9 pass.
                if (!m_book.m_hasSst || r.u32(6) >= quint32(m_book.m_strings))
                    fail(r, QStringLiteral("texto compartilhado %1 inexistente").arg(r.u32(6)));
                cell(r, r.u16(0), r.u16(2), r.u16(2), {r.u16(4)});
                break;
            case BoolErr: {
                fixed(r, 8);
                const quint8 value = r.data[6];
                const quint8 isError = r.data[7];
                static const quint8 errors[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B};
                // `isError` decides how `value` is read: 0 allows only the logical values 0 and 1,
                // and 1 demands a code from the table.
                if (isError > 1 || (isError == 0 && value > 1)
                    || (isError == 1 && std::find(std::begin(errors), std::end(errors), value) == std::end(errors)))
                    fail(r, QStringLiteral("valor lógico ou de erro inválido"));
                cell(r, r.u16(0), r.u16(2), r.u16(2), {r.u16(4)});
                break;
            }
            case Label:
            case RString: text(r); break;
            case MulRk:
            case MulBlank: {
                // Bytes per cell: a two-byte format, and for MulRk a four-byte number as well. The
                // six bytes outside the cells are the row, the first column and, at the very end,
                // the last column.
                const int each = r.type == MulRk ? 6 : 2;
                if (r.length < 6 + each || (r.length - 6) % each)
                    fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
                const int n = (r.length - 6) / each;
                const int first = r.u16(2);
                // An 18-byte MulRk holds (18 - 6) / 6 = 2 cells, so if it starts in column 3 its
                // last column must read 4.
                if (r.u16(r.length - 2) != first + n - 1)
                    fail(r, QStringLiteral("a última coluna não confere com o número de células"));
                std::vector<quint16> formats;
                for (int i = 0; i < n; ++i)
                    formats.push_back(r.u16(4 + i * each));
                cell(r, r.u16(0), first, first + n - 1, formats);
                break;
            }
            case Formula:
                // The expression starts at byte 22 and its size stands at offset 20. More data may
                // follow it, hence no test for equality.
                if (r.length < 22 || 22 + r.u16(20) > r.length)
                    fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
                cell(r, r.u16(0), r.u16(2), r.u16(2), {r.u16(4)});
                break;
            case String:
                if (!afterFormula || r.length < (m_book.m_biff8 ? 3 : 2))
                    fail(r, QStringLiteral("resultado de fórmula fora do lugar ou de tamanho %1 inválido").arg(r.length));
                break;
            default:
                break;
            }
        }

        // Runs after the sheet's last record, as only then is the last cell of each row known. A
        // row declared from 0 to 4 needs a cell in column 3; gaps before it are accepted.
        void finish() const
        {

            for (int r = 0; r < int(m_rows.size()); ++r) {
                const DeclaredRow& d = m_rows[size_t(r)];
                if (d.declared && d.end > d.first && d.lastSeen != d.end - 1)
                    throw Fault{QStringLiteral("a linha %1 declara células até a coluna %2, mas %3")
                                    .arg(r + 1)
                                    .arg(SheetColumnName(d.end - 1))
                                    .arg(d.lastSeen < 0 ? QStringLiteral("não tem nenhuma")
                                                        : QStringLiteral("termina na coluna %1").arg(SheetColumnName(d.lastSeen)))};
            }
        }

    private:
        enum class State { Before, In, After };

        // Has to come before the reads at fixed offsets, which rely on the length it establishes.
        static void fixed(const Record& r, int length)
        {
            if (r.length != length)
                fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
        }

        // Accepted once and only before the cell table, because cell() measures against this area
        // and sizes m_taken by it. The end values lie one past the last row and column. Row
        // numbers have 32 bits in BIFF8 and 16 in BIFF5.
        void dimensions(const Record& r)
        {
            if (m_state != State::Before || m_haveDimensions)
                fail(r, QStringLiteral("dimensões declaradas depois das células"));
            if (m_book.m_biff8) {
                fixed(r, 14);
                m_firstRow = qint64(r.u32(0));
                m_endRow = qint64(r.u32(4));
                m_firstColumn = r.u16(8);
                m_endColumn = r.u16(10);
            } else {
                fixed(r, 10);
                m_firstRow = r.u16(0);
                m_endRow = r.u16(2);
                m_firstColumn = r.u16(4);
                m_endColumn = r.u16(6);
            }
            // A start equal to its end passes: that is an empty area, in which no cell fits.
            if (m_firstRow > m_endRow || m_endRow > MaxRows || m_firstColumn > m_endColumn || m_endColumn > MaxColumns)
                fail(r, QStringLiteral("dimensões da planilha inválidas"));
            m_haveDimensions = true;
            m_width = m_endColumn - m_firstColumn;
        }

        void row(const Record& r)
        {
            fixed(r, 16);
            const int number = r.u16(0);
            const int first = r.u16(2);
            const int end = r.u16(4);
            if (first > end || end > MaxColumns)
                fail(r, QStringLiteral("colunas da linha %1 inválidas").arg(number + 1));
            // Sized at the first Row, so a sheet without such records spends no memory on it. The
            // row number has 16 bits and therefore always falls within the 65,536 entries.
            if (m_rows.empty())
                m_rows.resize(MaxRows);
            DeclaredRow& d = m_rows[size_t(number)];
            if (d.declared)
                fail(r, QStringLiteral("linha %1 declarada duas vezes").arg(number + 1));
            d.declared = true;
            d.first = quint16(first);
            d.end = quint16(end);
        }

        void text(const Record& r)
        {
            const bool rich = r.type == RString;
            if (r.length < (m_book.m_biff8 ? 9 : 8))
                fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
            const int chars = r.u16(6);
            int at = 8;
            int width = 1;
            if (m_book.m_biff8) {
                if (r.data[8] & ~0x01)
                    fail(r, QStringLiteral("marcas de texto inválidas"));
                width = (r.data[8] & 1) ? 2 : 1;
                at = 9;
            }
            // The parts are added up and must meet the length exactly: in BIFF8, a rich text of
            // five one-byte characters and two runs takes 9 + 5 + 2 + 8 = 24 bytes.
            at += chars * width;
            if (rich) {
                // The run count itself must lie within the record before it is read.
                if (at + (m_book.m_biff8 ? 2 : 1) > r.length)
                    fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
                const int runs = m_book.m_biff8 ? r.u16(at) : r.data[at];
                at += m_book.m_biff8 ? 2 + 4 * runs : 1 + 2 * runs;
            }
            if (at != r.length)
                fail(r, QStringLiteral("tamanho %1 inválido").arg(r.length));
            cell(r, r.u16(0), r.u16(2), r.u16(2), {r.u16(4)});
        }

        // Where all records holding cells come together: columns `first` to `last` of one row,
        // with one format each. It checks the area first, since the later lookups by row and
        // column depend on it.
        void cell(const Record& r, int row, int first, int last, const std::vector<quint16>& formats)
        {
            if (!m_haveDimensions)
                fail(r, QStringLiteral("célula antes das dimensões da planilha"));
            if (row < m_firstRow || row >= m_endRow || first < m_firstColumn || last >= m_endColumn)
                failCell(row, first, QStringLiteral("fora da área que a planilha declara"));
            for (quint16 f : formats) {
                if (f >= m_book.m_formats)
                    failCell(row, first, QStringLiteral("formato %1 inexistente").arg(f));
            }
            // Numbers the places row by row. Row 2, columns 3 to 5, has the key 515 and leaves
            // m_lastKey at 517, so the next cell must be at 518 or beyond.
            const qint64 key = qint64(row) * MaxColumns + first;
            if (m_blocks) {
                if (key <= m_lastKey)
                    failCell(row, first, QStringLiteral("fora da ordem das células"));
                m_lastKey = qint64(row) * MaxColumns + last;
            } else {
                // Cells given in any order: the occupied places rule out a cell
                // given twice (in row blocks their order already does).
                if (m_taken.empty())
                    m_taken.resize(size_t((m_endRow - m_firstRow) * m_width));
                for (int c = first; c <= last; ++c) {
                    // Counted from the corner of the declared area, not from the first cell of the
                    // sheet: with an area starting at row 10, column 2 and five columns wide, row
                    // 11, column 4 has slot 5 + 2 = 7.
                    const size_t slot = size_t((row - m_firstRow) * m_width + (c - m_firstColumn));
                    if (m_taken[slot])
                        failCell(row, c, QStringLiteral("célula repetida"));
                    m_taken[slot] = true;
                }
            }
            // Some writers leave every row's extent at 0 to 0: no extent, nothing
            // to compare.
            if (!m_rows.empty() && m_rows[size_t(row)].declared && m_rows[size_t(row)].end > m_rows[size_t(row)].first) {
                DeclaredRow& d = m_rows[size_t(row)];
                if (first < d.first || last >= d.end)
                    failCell(row, first, QStringLiteral("fora das colunas que a linha declara"));
                // Blank cells count too, as they also come through here. finish() compares the
                // result with the declared end.
                d.lastSeen = std::max(d.lastSeen, last);
            }
        }

        const Workbook& m_book;
        State m_state = State::Before;
        bool m_blocks = false;
        bool m_haveDimensions = false;
        qint64 m_firstRow = 0, m_endRow = 0;
        int m_firstColumn = 0, m_endColumn = 0, m_width = 0;
        // Starts below every key, so that a cell at row 0, column 0, whose key is 0, passes the
        // order test.
        qint64 m_lastKey = -1;
        qsizetype m_blockStart = -1;
        bool m_afterFormula = false;
        std::vector<bool> m_taken;
        std::vector<DeclaredRow> m_rows;
    };

    Records m_records;
    bool m_biff8 = false;
    bool m_hasSst = false;
    int m_strings = 0;
    int m_formats = 0;
    std::vector<std::pair<quint32, QString>> m_sheets;
};

} // namespace

// No Fault leaves this function. A sound workbook keeps the verdict `out` was constructed with,
// and after a fault `sheets` keeps its initial value too, because the assignment is skipped.
XlsWorkbookCheck CheckXlsWorkbook(QByteArrayView stream)
{
    XlsWorkbookCheck out;
    try {
        Workbook book(stream);
        if (!book.check())
            out.verdict = XlsWorkbookCheck::Verdict::Encrypted;
        out.sheets = book.sheets();
    } catch (const Fault& f) {
        out.verdict = XlsWorkbookCheck::Verdict::Corrupt;
        out.fault = f.text;
    } catch (const std::bad_alloc&) {
        // Some tables are sized by what the stream declares, so running out of memory is reported
        // as a corrupt workbook instead of reaching the caller as an exception.
        out.verdict = XlsWorkbookCheck::Verdict::Corrupt;
        out.fault = QStringLiteral("estrutura grande demais para ser conferida");
    }
    return out;
}
