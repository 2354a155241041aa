/*
 * Reads the first worksheet of an .xlsx package as a stream of rows. The constructor does all the
 * work that comes before the cells: it opens the archive, reads every entry through once, follows
 * the relationships from the package to the workbook and on to the sheet, loads the styles and
 * shared strings, and stops the scanner just inside sheetData. From there next() takes over,
 * moving the same scanner forward and handing out one row per call. Cells refer to the string
 * table, the style table and the 1904 flag, so all three must be complete before the first row is
 * read. Faults leave as a thrown SheetError.
 */
#include "platform/spreadsheet/XlsxSheetSource.h"

#include "platform/spreadsheet/SheetValues.h"
#include "platform/spreadsheet/SheetXmlScanner.h"
#include "platform/spreadsheet/ZipEntryDevice.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <zip.h>

#include <charconv>

namespace {

using Kind = SheetError::Kind;

// Relationship targets are relative to the folder of the part that names them.
QString resolveTarget(const QString& sourcePart, QString target)
{
    // Decoded before the text is split, so an escaped separator counts as a separator like any
    // other.
    target = QUrl::fromPercentEncoding(target.toUtf8());
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading slash means the path starts at the package root. Otherwise the folder of the
    // source part goes in front: from "xl/workbook.xml", "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml". A source without a slash, or the empty one, adds nothing,
    // because lastIndexOf gives -1 and left(0) is empty.
    if (target.startsWith(QLatin1Char('/')))
        target.remove(0, 1);
    else
        target.prepend(sourcePart.left(sourcePart.lastIndexOf(QLatin1Char('/')) + 1));
    QStringList out;
    for (const QString& seg : target.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        // A ".." with nothing left to remove is dropped, so a path cannot climb above the root:
        // "xl/../../a.xml" ends as "a.xml".
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
        } else {
            out << seg;
        }
    }
    return out.join(QLatin1Char('/'));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". Without a slash the index is -1, so the
// folder is empty and mid(0) keeps the whole name.
QString relationshipsPartOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// The value 0 to 15, or -1 for any other character, which makes decodeEscapes leave the sequence
// as it stands.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Characters XML cannot carry (a carriage return, a tab kept as such) are written
// "_x000D_"; a literal "_x" sequence is protected as "_x005F_x".
QString decodeEscapes(const QString& s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The whole seven-character form has to fit: i + 6 is the index of the closing underscore.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            int v = 0;
            bool hex = true;
            for (int k = 2; k < 6 && hex; ++k) {
                const int d = hexDigit(s[i + k]);
                // A bad digit ends the loop, and the v it has spoiled is not used.
                hex = d >= 0;
                v = v * 16 + d;
            }
            if (hex) {
                // The decoded character is not looked at again, which is what makes the protected
                // form work: "_x005F_x000D_" gives "_" from its first seven characters, then
                // "x000D_" is copied as plain text, and the result is the literal "_x000D_". The
                // loop's own ++i adds the seventh step to the six below.
                out += QChar(char16_t(v));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The text of a string item (<si> or <is>): its own <t>, or the <t> of each run;
// the phonetic guides (<rPh>) are not part of the value.
QString readRichText(SheetXmlScanner& xml)
{
    // The runs are joined as bytes and decoded once at the end. Each child has to be consumed, by
    // reading its text or by skipping it, so that the loop ends at the end of the string item and
    // the caller can go on with the next one.
    QByteArray text;
    while (xml.readNextStartElement()) {
        if (xml.nameIs("t")) {
            text += xml.readElementText();
        } else if (xml.nameIs("r")) {
            while (xml.readNextStartElement()) {
                if (xml.nameIs("t"))
                    text += xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            // Phonetic guides land here. They hold a <t> of their own, which must not be reached
            // by the test above.
            xml.skipCurrentElement();
        }
    }
    return decodeEscapes(QString::fromUtf8(text));
}

// A missing attribute, or any other spelling, counts as false.
bool xmlTrue(QByteArrayView v)
{
    return v == "1" || v == "true";
}

// The whole text has to be the number: "12a", an empty view and a value too large for int all give
// the fallback. Callers that must tell a bad number from a real 0 pass -1.
int toInt(QByteArrayView v, int fallback = 0)
{
    int n = fallback;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() ? n : fallback;
}

// libzip's texts are English; the common faults get a Portuguese one.
QString zipFault(int code, const QString& libraryText)
{
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("o fim do arquivo zip não foi encontrado");
    case ZIP_ER_INCONS: return QStringLiteral("a estrutura do zip é inconsistente");
    case ZIP_ER_CRC: return QStringLiteral("a soma de verificação não confere");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("dados compactados danificados");
    case ZIP_ER_EOF: return QStringLiteral("o arquivo termina antes do fim dos dados");
    default: return libraryText;
    }
}

// What the t attribute says a cell holds.
enum class CellType { Number, Shared, Inline, Formula, Boolean, Error, Date, Unknown };

// A missing t means a number. A type not listed stays apart as Unknown, so that readCell shows its
// value as an error cell and does not take it for a number.
CellType cellType(QByteArrayView t)
{
    if (t.isEmpty() || t == "n")
        return CellType::Number;
    if (t == "s")
        return CellType::Shared;
    if (t == "inlineStr")
        return CellType::Inline;
    if (t == "str")
        return CellType::Formula;
    if (t == "b")
        return CellType::Boolean;
    if (t == "e")
        return CellType::Error;
    if (t == "d")
        return CellType::Date;
    return CellType::Unknown;
}

// The column of a reference ("B12" -> 1); -1 without one to three letters.
int referenceColumn(QByteArrayView ref)
{
    qsizetype letters = 0;
    // Stopping at four letters is enough to tell a reference that is too long: "ABCD1" counts 4
    // and gives -1, while "B12" counts 1 and passes on "B". The row digits are not looked at.
    while (letters < ref.size() && letters < 4 && std::isalpha(static_cast<unsigned char>(ref[letters])))
        ++letters;
    return letters > 3 ? -1 : SheetColumnIndex(QString::fromLatin1(ref.first(letters)));
}

} // namespace

// Closes the archive without writing anything back, which suits one opened read-only.
void XlsxSheetSource::ZipCloser::operator()(zip* z) const
{
    zip_discard(z);
}

// Either throws or leaves an object that next() can be called on at once, even if the sheet turns
// out to have no rows.
XlsxSheetSource::XlsxSheetSource(const QString& path, const SheetLimits& limits) : m_path(path), m_limits(limits)
{
    int code = 0;
    zip* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        // zip_open reports just a code, so an error object is built to get its text. The text is
        // copied into a QString before zip_error_fini releases it, and both happen before fail()
        // throws.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const QString text = zipFault(code, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        fail(code == ZIP_ER_OPEN ? Kind::NotFound : Kind::Corrupt, text);
    }
    // From here on the archive has an owner, so a throw from any later step still closes it.
    m_zip.reset(z);
    verifyChecksums();

    QString workbook;
    for (const Relationship& r : readRelationships(QString())) {
        // Matched by its ending because the strict and the transitional variants of the format put
        // different prefixes before it.
        if (r.type.endsWith(u"/officeDocument")) {
            workbook = r.target;
            break;
        }
    }
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    // A binary workbook (.xlsb) keeps its parts in another format altogether.
    if (zip_name_locate(m_zip.get(), workbook.toUtf8().constData(), ZIP_FL_NOCASE) < 0
        || workbook.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive))
        fail(Kind::NotSpreadsheet);

    const auto sheets = readWorkbook(workbook);
    const std::vector<Relationship> rels = readRelationships(workbook);
    QString sheetPart;
    // The workbook's own order decides, not the order of the relationships. A chart sheet has
    // another relationship type, so a workbook that lists a chart first and "Data" second is read
    // from "Data".
    for (const auto& [id, name] : sheets) {
        for (const Relationship& r : rels) {
            if (r.id == id && r.type.endsWith(u"/worksheet")) {
                sheetPart = r.target;
                sheetName = name;
                break;
            }
        }
        if (!sheetPart.isEmpty())
            break;
    }
    if (sheetPart.isEmpty())
        fail(Kind::EmptySheet, QStringLiteral("a pasta de trabalho não tem planilhas"));
    // Either part may be absent. Without styles numbers are read as Plain; without shared strings
    // a cell that points to one is refused in readCell.
    for (const Relationship& r : rels) {
        if (r.type.endsWith(u"/styles"))
            readStyles(r.target);
        else if (r.type.endsWith(u"/sharedStrings"))
            readSharedStrings(r.target);
    }
    openSheet(sheetPart);
}

XlsxSheetSource::~XlsxSheetSource()
{
    // The scanner reads the device, the device a file of the archive.
    m_xml.reset();
    m_sheet.reset();
}

// Does not return. Callers rely on that and go on after a failed test as if it had passed, without
// a return of their own.
void XlsxSheetSource::fail(SheetError::Kind kind, const QString& detail) const
{
    throw SheetError(kind, m_path, detail);
}

// Null means that an optional part is absent. A part that is there but cannot be opened throws,
// whether it is required or not.
std::unique_ptr<ZipEntryDevice> XlsxSheetSource::openPart(const QString& name, qint64 byteLimit, bool required) const
{
    // Case is ignored because a relationship may spell a part's name differently from the
    // archive's entry.
    const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (required)
            fail(Kind::Corrupt, QStringLiteral("falta a parte %1").arg(name));
        return nullptr;
    }
    auto device = std::make_unique<ZipEntryDevice>(m_zip.get(), index, byteLimit);
    if (!device->isOpen()) {
        if (device->zipError() == ZIP_ER_NOPASSWD || device->zipError() == ZIP_ER_WRONGPASSWD
            || device->zipError() == ZIP_ER_ENCRNOTSUPP)
            fail(Kind::Encrypted);
        fail(Kind::Corrupt, QStringLiteral("%1: %2").arg(name, zipFault(device->zipError(), device->errorString())));
    }
    return device;
}

void XlsxSheetSource::verifyChecksums() const
{
    // libzip compares a part's checksum once the part has been read to its end, but
    // the rows go out (and the import commits them) long before the sheet's end, and
    // the XML reader stops at the last element: so every part is read through once
    // before anything else.
    const zip_int64_t entries = zip_get_num_entries(m_zip.get(), 0);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(m_zip.get(), zip_uint64_t(i), 0));
        // Every entry gets the sheet's limit here; the tighter limits of the other parts apply
        // when openPart opens them. Since all entries are read, damage in a part the import never
        // uses, such as a picture, also refuses the file.
        ZipEntryDevice device(m_zip.get(), i, m_limits.sheetBytes);
        if (device.isOpen()) {
            // The data is thrown away; reading to the end is what brings out a wrong checksum.
            while (device.read(buffer.data(), buffer.size()) > 0) {
            }
        }
        if (!device.isOpen() && (device.zipError() == ZIP_ER_NOPASSWD || device.zipError() == ZIP_ER_WRONGPASSWD
                                 || device.zipError() == ZIP_ER_ENCRNOTSUPP))
            fail(Kind::Encrypted);
        if (device.failure() == ZipEntryDevice::Failure::TooLarge)
            fail(Kind::TooLarge, QStringLiteral("a parte %1 passa do limite de leitura").arg(name));
        if (device.failure() == ZipEntryDevice::Failure::Damaged)
            fail(Kind::Corrupt, QStringLiteral("%1: %2").arg(name, zipFault(device.zipError(), device.errorString())));
    }
}

// The scanner's loops end the same way at the end of the part and at an error, so this has to run
// after each of them. The device is asked before the XML: a part cut short by a limit or by damage
// also looks like broken XML, and the first cause is the one to report.
void XlsxSheetSource::check(const SheetXmlScanner& xml, const ZipEntryDevice& device, const QString& part) const
{
    if (device.failure() == ZipEntryDevice::Failure::TooLarge || xml.tokenTooLarge())
        fail(Kind::TooLarge, QStringLiteral("a parte %1 passa do limite de leitura").arg(part));
    if (device.failure() == ZipEntryDevice::Failure::Damaged)
        fail(Kind::Corrupt, QStringLiteral("%1: %2").arg(part, zipFault(device.zipError(), device.errorString())));
    if (xml.hasError())
        fail(Kind::Corrupt, QStringLiteral("%1: %2").arg(part, xml.errorString()));
}

std::vector<XlsxSheetSource::Relationship> XlsxSheetSource::readRelationships(const QString& part) const
{
    // The empty name stands for the package itself, whose targets are relative to the root.
    const QString relsPart = part.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsPartOf(part);
    std::vector<Relationship> out;
    const auto device = openPart(relsPart, m_limits.otherPartBytes, false);
    if (!device)
        return out;
    SheetXmlScanner xml(device.get(), m_limits.tokenBytes);
    while (xml.readNextStartElementAnywhere()) {
        // An external target is an address outside the package, not the name of a part.
        if (!xml.nameIs("Relationship") || xml.attribute("TargetMode") == "External")
            continue;
        out.push_back({xml.attributeText("Id"), xml.attributeText("Type"), resolveTarget(part, xml.attributeText("Target"))});
    }
    check(xml, *device, relsPart);
    return out;
}

// Returns pairs of relationship id and sheet name in the workbook's order, and sets m_date1904 on
// the way.
QList<QPair<QString, QString>> XlsxSheetSource::readWorkbook(const QString& part)
{
    const auto device = openPart(part, m_limits.otherPartBytes, true);
    SheetXmlScanner xml(device.get(), m_limits.tokenBytes);
    QList<QPair<QString, QString>> sheets;
    // Another kind of Office document (a text, a presentation) has another root.
    if (!xml.readNextStartElement() || !xml.nameIs("workbook")) {
        // Comes first so that a damaged part is reported as damage and not as another kind of
        // document.
        check(xml, *device, part);
        fail(Kind::NotSpreadsheet);
    }
    while (xml.readNextStartElementAnywhere()) {
        if (xml.nameIs("workbookPr"))
            m_date1904 = xmlTrue(xml.attribute("date1904"));
        else if (xml.nameIs("sheet"))
            sheets.append({xml.attributeText("id"), xml.attributeText("name")});
    }
    check(xml, *device, part);
    return sheets;
}

void XlsxSheetSource::readStyles(const QString& part)
{
    const auto device = openPart(part, m_limits.otherPartBytes, false);
    if (!device)
        return;
    SheetXmlScanner xml(device.get(), m_limits.tokenBytes);
    // Filled from the numFmt elements, which stand before cellXfs in the part, so the formats are
    // known when the xf elements look them up.
    QHash<int, NumberFormatStyle> custom;
    while (xml.readNextStartElementAnywhere()) {
        if (xml.nameIs("numFmt")) {
            const int id = toInt(xml.attribute("numFmtId"));
            custom.insert(id, ClassifyNumberFormat(id, xml.attributeText("formatCode")));
        } else if (xml.nameIs("cellXfs")) {
            // Only these are the cells' styles; cellStyleXfs holds named styles.
            while (xml.readNextStartElement()) {
                if (xml.nameIs("xf")) {
                    const int id = toInt(xml.attribute("numFmtId"));
                    // An id without a numFmt of its own is a built-in format, such as 14 for a
                    // date, and is classified by its number alone. Every xf adds an entry, even a
                    // plain one, because a cell's s attribute is a position in this list.
                    m_cellStyles.push_back(custom.value(id, ClassifyNumberFormat(id)));
                }
                // Runs for an xf too: its attributes have been read, but its children must still
                // be passed over.
                xml.skipCurrentElement();
            }
        }
    }
    check(xml, *device, part);
}

void XlsxSheetSource::readSharedStrings(const QString& part)
{
    const auto device = openPart(part, m_limits.sharedStringPartBytes, false);
    if (!device)
        return;
    // Bytes held by the characters of the strings so far; a string with a capacity of 10 adds 32 +
    // 20 = 52.
    qint64 kept = 0;
    SheetXmlScanner xml(device.get(), m_limits.tokenBytes);
    while (xml.readNextStartElementAnywhere()) {
        if (xml.nameIs("sst")) {
            // A hint only; a damaged count must not make us reserve gigabytes.
            m_strings.reserve(size_t(std::clamp(toInt(xml.attribute("uniqueCount")), 0, 1 << 20)));
        } else if (xml.nameIs("si")) {
            QString text = readRichText(xml).trimmed();
            // A string's heap block (header and characters) beside its handle in
            // the table, which is counted by the table's capacity.
            if (!text.isEmpty())
                kept += 32 + 2 * qint64(text.capacity());
            // Empty strings are kept as well, since cells name a string by its position and
            // leaving one out would shift all that follow.
            m_strings.push_back(std::move(text));
            if (kept + qint64(m_strings.capacity() * sizeof(QString)) > m_limits.sharedStringBytes)
                fail(Kind::TooLarge, QStringLiteral("os textos compartilhados passam de %1 MB na memória")
                                         .arg(m_limits.sharedStringBytes >> 20));
        }
    }
    check(xml, *device, part);
}

// Returns with the scanner just inside sheetData, where next() expects it. The dimension element
// comes earlier in the part, so it has been seen by then.
void XlsxSheetSource::openSheet(const QString& part)
{
    m_sheetPart = part;
    m_sheet = openPart(part, m_limits.sheetBytes, true);
    m_xml = std::make_unique<SheetXmlScanner>(m_sheet.get(), m_limits.tokenBytes);
    while (m_xml->readNextStartElementAnywhere()) {
        if (m_xml->nameIs("sheetData"))
            return;
        if (m_xml->nameIs("dimension")) {
            // "A1:X100001", or one cell "A1"
            const QByteArrayView ref = m_xml->attribute("ref");
            // Without a colon indexOf gives -1 and the whole reference is kept. "A1:X100001"
            // leaves "X100001": one letter, column index 23, so 24 columns and 100001 rows. A
            // reference that cannot be read gives 0 for both. These are the file's own claims;
            // next() does not depend on them.
            const QByteArrayView last = ref.sliced(ref.indexOf(':') + 1);
            qsizetype letters = 0;
            while (letters < last.size() && std::isalpha(static_cast<unsigned char>(last[letters])))
                ++letters;
            declaredColumns = std::max(0, referenceColumn(last) + 1);
            declaredRows = std::max(0, toInt(last.sliced(letters)));
        }
    }
    check(*m_xml, *m_sheet, part);
    // Reached when the part is sound but has no sheetData: the source then yields no rows.
    m_done = true;
}

// Fills row with the next row that has at least one non-empty cell, and returns false once there
// are no more. Rows without content are passed over, so callers must take the position from
// row.number and not count calls.
bool XlsxSheetSource::next(SheetRow& row)
{
    while (!m_done) {
        SheetXmlScanner& xml = *m_xml;
        if (!xml.readNextStartElement()) {
            // No further element means the end of sheetData or an error; check() throws for the
            // second.
            check(xml, *m_sheet, m_sheetPart);
            m_done = true;
            break;
        }
        if (!xml.nameIs("row")) {
            xml.skipCurrentElement();
            continue;
        }
        const QByteArrayView r = xml.attribute("r");
        // A row without a number follows the one before it. A number that cannot be read becomes
        // -1 and is refused below.
        const int number = r.isEmpty() ? m_lastRow + 1 : toInt(r, -1);
        if (number < 1)
            fail(Kind::Corrupt,
                 QStringLiteral("%1: número de linha inválido \"%2\"").arg(m_sheetPart, QString::fromUtf8(r)));
        // The limit applies to the row's number, not to how many rows were read, so a single row
        // far down can exceed it.
        if (number > m_limits.rows)
            fail(Kind::TooLarge, QStringLiteral("a planilha passa de %1 linhas").arg(m_limits.rows));
        // Set before the test for content, so an empty row 5 still makes an unnumbered row after
        // it number 6.
        m_lastRow = number;
        row.number = number;
        row.cells.clear();
        // Shared with readCell through the reference: a first cell without a reference gets 0, and
        // one that follows "C4" gets 3.
        int column = -1;
        while (xml.readNextStartElement()) {
            if (xml.nameIs("c"))
                readCell(row, column);
            else
                xml.skipCurrentElement();
        }
        // An error also ends the loop above, so without this a half-read row would be handed out.
        check(xml, *m_sheet, m_sheetPart);
        if (!row.cells.isEmpty())
            return true;
    }
    return false;
}

// Consumes the whole <c> element and stores its value in row.cells at the cell's column, if there
// is one. The caller's column is updated even for an empty cell, so that the next cell without a
// reference lands in the right place.
void XlsxSheetSource::readCell(SheetRow& row, int& column)
{
    SheetXmlScanner& xml = *m_xml;
    const QByteArrayView ref = xml.attribute("r");
    if (ref.isEmpty()) {
        ++column;
    } else {
        column = referenceColumn(ref);
        if (column < 0)
            fail(Kind::Corrupt, QStringLiteral("referência de célula inválida \"%1\"").arg(QString::fromUtf8(ref)));
    }
    // The index starts at 0, so a limit of 100 admits 0 to 99. The test comes before the resize
    // below and so bounds the row's size.
    if (column >= m_limits.columns)
        fail(Kind::TooLarge, QStringLiteral("a linha %1 passa de %2 colunas").arg(row.number).arg(m_limits.columns));
    // Type and style are taken now because the loop below moves the scanner on to the cell's
    // children. A missing s means style 0, the first xf.
    const CellType type = cellType(xml.attribute("t"));
    const int style = toInt(xml.attribute("s"));

    SheetCell cell;
    while (xml.readNextStartElement()) {
        if (xml.nameIs("is")) {
            cell = MakeTextCell(readRichText(xml));
            continue;
        }
        if (!xml.nameIs("v")) {
            xml.skipCurrentElement();   // the formula, extensions
            continue;
        }
        const QByteArrayView v = QByteArrayView(xml.readElementText()).trimmed();
        switch (type) {
        case CellType::Shared: {
            // With -1 as fallback, an empty or malformed index is refused and not taken for string
            // 0.
            const int index = toInt(v, -1);
            if (index < 0 || size_t(index) >= m_strings.size())
                fail(Kind::Corrupt, QStringLiteral("célula %1%2: texto compartilhado %3 inexistente")
                                        .arg(SheetColumnName(column)).arg(row.number).arg(QString::fromUtf8(v)));
            const QString& text = m_strings[size_t(index)];
            // An empty string leaves the cell empty, as if nothing had been written.
            if (!text.isEmpty()) {
                cell.kind = SheetValueKind::Text;
                cell.text = text;
                cell.value = text;
            }
            break;
        }
        case CellType::Number: {
            double number = 0;
            // from_chars expects a decimal point whatever the locale, as the file format does.
            const auto r = std::from_chars(v.data(), v.data() + v.size(), number);
            // Tested before the parse result, because an empty text also fails to parse and would
            // become an error cell.
            if (v.isEmpty()) {
                break;
            } else if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
                // Text that is not wholly a number is kept visible as an error cell; the rest of
                // the sheet is still read.
                cell = MakeErrorCell(QString::fromUtf8(v));
            } else {
                // A style number outside the table does not stop the import: the number is read as
                // Plain.
                const NumberFormatStyle format = style >= 0 && size_t(style) < m_cellStyles.size()
                                                     ? m_cellStyles[size_t(style)]
                                                     : NumberFormatStyle::Plain;
                cell = MakeNumberCell(number, format, m_date1904, QString::fromLatin1(v));
            }
            break;
        }
        // The text a formula last gave; the formula itself was skipped above.
        case CellType::Formula:
            cell = MakeTextCell(decodeEscapes(QString::fromUtf8(v)));
            break;
        case CellType::Boolean:
            cell = v == "1" || v == "true"    ? MakeBooleanCell(true)
                   : v == "0" || v == "false" ? MakeBooleanCell(false)
                                              : MakeErrorCell(QString::fromUtf8(v));
            break;
        case CellType::Date: {
            if (v.isEmpty())
                break;
            const QString written = QString::fromUtf8(v);
            const QDateTime at = QDateTime::fromString(written, Qt::ISODateWithMs);
            // A text that is no date and time gets a second try as a date alone, and becomes an
            // error cell if that fails too. The flag passed after true is set just for a time past
            // midnight, so "2024-03-05T00:00:00" is treated like "2024-03-05".
            const QDate day = at.isValid() ? at.date() : QDate::fromString(written, Qt::ISODate);
            if (!day.isValid())
                cell = MakeErrorCell(written);
            else
                cell = MakeDateTimeCell(day, at.time(), true, at.isValid() && at.time().msecsSinceStartOfDay() > 0,
                                        m_date1904);
            break;
        }
        case CellType::Inline:   // a value outside <is> is not the cell's
            break;
        // The text itself is kept, such as "#N/A", so a value of an unknown type is not silently
        // lost.
        case CellType::Error:
        case CellType::Unknown:
            if (!v.isEmpty())
                cell = MakeErrorCell(QString::fromUtf8(v));
            break;
        }
    }
    // Empty cells are not stored, so a row of cells that carry just formatting stays empty and
    // next() passes over it.
    if (xml.hasError() || cell.isEmpty())
        return;   // next() reports an error
    // Fills the gap with empty cells: a row with nothing but column D gets 4 entries, the first 3
    // empty. A later cell further left does not shrink the row.
    if (row.cells.size() <= column)
        row.cells.resize(column + 1);
    // If a column comes twice with content, the later one replaces the earlier.
    row.cells[column] = std::move(cell);
}

// Measured by the sheet bytes handed to the scanner, not by rows: 250 of 1000 gives 0.25. Without
// a usable declared size it stays at 0 until the sheet is done, which also avoids a division by
// zero.
double XlsxSheetSource::progress() const
{
    if (m_done || !m_sheet || m_sheet->declaredSize() <= 0)
        return m_done ? 1.0 : 0.0;
    // Capped because the declared size is what the archive claims.
    return std::min(1.0, double(m_sheet->bytesDelivered()) / double(m_sheet->declaredSize()));
}
