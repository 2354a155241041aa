#include "platform/spreadsheet/XlsxSheetSource.h"

#include "platform/spreadsheet/SheetValues.h"
#include "platform/spreadsheet/ZipEntryDevice.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <zip.h>

namespace {

using Kind = SheetError::Kind;

bool endsWithType(const QString& type, QStringView what)
{
    return type.endsWith(what);
}

// Relationship targets are relative to the folder of the part that names them.
QString resolveTarget(const QString& sourcePart, QString target)
{
    target = QUrl::fromPercentEncoding(target.toUtf8());
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (target.startsWith(QLatin1Char('/')))
        target.remove(0, 1);
    else
        target.prepend(sourcePart.left(sourcePart.lastIndexOf(QLatin1Char('/')) + 1));
    QStringList out;
    for (const QString& seg : target.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
        } else {
            out << seg;
        }
    }
    return out.join(QLatin1Char('/'));
}

QString relationshipsPartOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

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
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            int v = 0;
            bool hex = true;
            for (int k = 2; k < 6 && hex; ++k) {
                const int d = hexDigit(s[i + k]);
                hex = d >= 0;
                v = v * 16 + d;
            }
            if (hex) {
                out += QChar(char16_t(v));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The text of a string item: its own <t>, or the <t> of each run; the phonetic
// guides (<rPh>) are not part of the value.
QString readRichText(QXmlStreamReader& xml)
{
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t") {
            text += xml.readElementText();
        } else if (xml.name() == u"r") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"t")
                    text += xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return decodeEscapes(text);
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

QStringView attribute(const QXmlStreamAttributes& attrs, QStringView localName)
{
    for (const QXmlStreamAttribute& a : attrs) {
        if (a.name() == localName)
            return a.value();
    }
    return {};
}

bool xmlTrue(QStringView v)
{
    return v == u"1" || v == u"true";
}

} // namespace

void XlsxSheetSource::ZipCloser::operator()(zip* z) const
{
    zip_discard(z);
}

XlsxSheetSource::XlsxSheetSource(const QString& path, const SheetLimits& limits) : m_path(path), m_limits(limits)
{
    int code = 0;
    zip* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const QString text = zipFault(code, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        fail(code == ZIP_ER_OPEN ? Kind::NotFound : Kind::Corrupt, text);
    }
    m_zip.reset(z);

    QString workbook;
    for (const Relationship& r : readRelationships(QString())) {
        if (endsWithType(r.type, u"/officeDocument")) {
            workbook = r.target;
            break;
        }
    }
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    if (zip_name_locate(m_zip.get(), workbook.toUtf8().constData(), ZIP_FL_NOCASE) < 0)
        fail(Kind::NotSpreadsheet);

    const auto sheets = readWorkbook(workbook);
    const std::vector<Relationship> rels = readRelationships(workbook);
    QString sheetPart;
    for (const auto& [id, name] : sheets) {
        for (const Relationship& r : rels) {
            if (r.id == id && endsWithType(r.type, u"/worksheet")) {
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
    for (const Relationship& r : rels) {
        if (endsWithType(r.type, u"/styles"))
            readStyles(r.target);
        else if (endsWithType(r.type, u"/sharedStrings"))
            readSharedStrings(r.target);
    }
    openSheet(sheetPart);
}

XlsxSheetSource::~XlsxSheetSource()
{
    // The device holds a file of the archive: it goes first.
    m_xml.setDevice(nullptr);
    m_sheet.reset();
}

void XlsxSheetSource::fail(SheetError::Kind kind, const QString& detail) const
{
    throw SheetError(kind, m_path, detail);
}

std::unique_ptr<ZipEntryDevice> XlsxSheetSource::openPart(const QString& name, qint64 byteLimit, bool required) const
{
    const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (required)
            fail(Kind::Corrupt, QStringLiteral("falta a parte %1").arg(name));
        return nullptr;
    }
    auto device = std::make_unique<ZipEntryDevice>(m_zip.get(), index, byteLimit, m_limits.textRunBytes);
    if (!device->isOpen()) {
        if (device->zipError() == ZIP_ER_NOPASSWD || device->zipError() == ZIP_ER_WRONGPASSWD
            || device->zipError() == ZIP_ER_ENCRNOTSUPP)
            fail(Kind::Encrypted);
        fail(Kind::Corrupt, QStringLiteral("%1: %2").arg(name, zipFault(device->zipError(), device->errorString())));
    }
    return device;
}

void XlsxSheetSource::check(const QXmlStreamReader& xml, const ZipEntryDevice& device, const QString& part) const
{
    if (device.failure() == ZipEntryDevice::Failure::TooLarge)
        fail(Kind::TooLarge, QStringLiteral("a parte %1 passa do limite de leitura").arg(part));
    if (device.failure() == ZipEntryDevice::Failure::Damaged)
        fail(Kind::Corrupt, QStringLiteral("%1: %2").arg(part, zipFault(device.zipError(), device.errorString())));
    if (xml.hasError())
        fail(Kind::Corrupt, QStringLiteral("%1, linha %2: %3").arg(part).arg(xml.lineNumber()).arg(xml.errorString()));
}

std::vector<XlsxSheetSource::Relationship> XlsxSheetSource::readRelationships(const QString& part) const
{
    const QString relsPart = part.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsPartOf(part);
    std::vector<Relationship> out;
    const auto device = openPart(relsPart, m_limits.otherPartBytes, false);
    if (!device)
        return out;
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (a.value(QLatin1StringView("TargetMode")) == u"External")
            continue;
        out.push_back({a.value(QLatin1StringView("Id")).toString(), a.value(QLatin1StringView("Type")).toString(),
                       resolveTarget(part, a.value(QLatin1StringView("Target")).toString())});
    }
    check(xml, *device, relsPart);
    return out;
}

QList<QPair<QString, QString>> XlsxSheetSource::readWorkbook(const QString& part)
{
    const auto device = openPart(part, m_limits.otherPartBytes, true);
    QXmlStreamReader xml(device.get());
    QList<QPair<QString, QString>> sheets;
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!root) {
            // Another kind of Office document (a text, a presentation).
            if (xml.name() != u"workbook")
                fail(Kind::NotSpreadsheet);
            root = true;
        } else if (xml.name() == u"workbookPr") {
            m_date1904 = xmlTrue(xml.attributes().value(QLatin1StringView("date1904")));
        } else if (xml.name() == u"sheet") {
            const QXmlStreamAttributes a = xml.attributes();
            sheets.append({attribute(a, u"id").toString(), a.value(QLatin1StringView("name")).toString()});
        }
    }
    check(xml, *device, part);
    if (!root)
        fail(Kind::NotSpreadsheet);
    return sheets;
}

void XlsxSheetSource::readStyles(const QString& part)
{
    const auto device = openPart(part, m_limits.otherPartBytes, false);
    if (!device)
        return;
    QXmlStreamReader xml(device.get());
    QHash<int, NumberFormatStyle> custom;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"numFmt") {
            const int id = a.value(QLatin1StringView("numFmtId")).toInt();
            custom.insert(id, ClassifyNumberFormat(id, a.value(QLatin1StringView("formatCode"))));
        } else if (xml.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == u"xf") {
            const int id = a.value(QLatin1StringView("numFmtId")).toInt();
            m_cellStyles.push_back(custom.value(id, ClassifyNumberFormat(id)));
            xml.skipCurrentElement();
        }
    }
    check(xml, *device, part);
}

void XlsxSheetSource::readSharedStrings(const QString& part)
{
    const auto device = openPart(part, m_limits.sharedStringBytes, false);
    if (!device)
        return;
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"sst") {
            // A hint only; a damaged count must not make us reserve gigabytes.
            m_strings.reserve(std::min<qsizetype>(xml.attributes().value(QLatin1StringView("uniqueCount")).toInt(), 1 << 20));
        } else if (xml.name() == u"si") {
            m_strings.push_back(readRichText(xml).trimmed());
        }
    }
    check(xml, *device, part);
}

void XlsxSheetSource::openSheet(const QString& part)
{
    m_sheetPart = part;
    m_sheet = openPart(part, m_limits.sheetBytes, true);
    m_xml.setDevice(m_sheet.get());
    while (!m_xml.atEnd()) {
        if (m_xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (m_xml.name() == u"sheetData")
            return;
        if (m_xml.name() == u"dimension") {
            // "A1:X100001", or one cell "A1"
            const QStringView ref = m_xml.attributes().value(QLatin1StringView("ref"));
            const QStringView last = ref.sliced(ref.indexOf(u':') + 1);
            qsizetype letters = 0;
            while (letters < last.size() && last[letters].isLetter())
                ++letters;
            declaredColumns = std::max(0, SheetColumnIndex(last.first(letters)) + 1);
            declaredRows = std::max(0, last.sliced(letters).toInt());
        }
    }
    check(m_xml, *m_sheet, part);
    m_done = true;
}

bool XlsxSheetSource::next(SheetRow& row)
{
    while (!m_done) {
        if (!m_xml.readNextStartElement()) {
            check(m_xml, *m_sheet, m_sheetPart);
            m_done = true;
            break;
        }
        if (m_xml.name() != u"row") {
            m_xml.skipCurrentElement();
            continue;
        }
        const QStringView r = m_xml.attributes().value(QLatin1StringView("r"));
        bool ok = true;
        const int number = r.isEmpty() ? m_lastRow + 1 : r.toInt(&ok);
        if (!ok || number < 1)
            fail(Kind::Corrupt, QStringLiteral("%1: número de linha inválido \"%2\"").arg(m_sheetPart, r.toString()));
        if (number > m_limits.rows)
            fail(Kind::TooLarge, QStringLiteral("a planilha passa de %1 linhas").arg(m_limits.rows));
        m_lastRow = number;
        row.number = number;
        row.cells.clear();
        int column = -1;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"c")
                readCell(row, column);
            else
                m_xml.skipCurrentElement();
        }
        check(m_xml, *m_sheet, m_sheetPart);
        if (!row.cells.isEmpty())
            return true;
    }
    return false;
}

void XlsxSheetSource::readCell(SheetRow& row, int& column)
{
    const QXmlStreamAttributes a = m_xml.attributes();
    const QStringView ref = a.value(QLatin1StringView("r"));
    if (ref.isEmpty()) {
        ++column;
    } else {
        qsizetype letters = 0;
        while (letters < ref.size() && ref[letters].isLetter())
            ++letters;
        column = SheetColumnIndex(ref.first(letters));
        if (column < 0)
            fail(Kind::Corrupt, QStringLiteral("referência de célula inválida \"%1\"").arg(ref.toString()));
    }
    if (column >= m_limits.columns)
        fail(Kind::TooLarge, QStringLiteral("a linha %1 passa de %2 colunas").arg(row.number).arg(m_limits.columns));
    const QString type = a.value(QLatin1StringView("t")).toString();
    const int style = a.value(QLatin1StringView("s")).toInt();

    QString value;
    bool hasValue = false;
    QString inlineText;
    bool hasInline = false;
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() == u"v") {
            value = m_xml.readElementText();
            hasValue = true;
        } else if (m_xml.name() == u"is") {
            inlineText = readRichText(m_xml);
            hasInline = true;
        } else {
            m_xml.skipCurrentElement();
        }
    }
    if (m_xml.hasError())
        return;   // next() reports it

    SheetCell cell;
    if (type == u"s") {
        if (!hasValue)
            return;
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= qsizetype(m_strings.size()))
            fail(Kind::Corrupt, QStringLiteral("célula %1%2: texto compartilhado %3 inexistente")
                                    .arg(SheetColumnName(column)).arg(row.number).arg(value));
        const QString& text = m_strings[size_t(index)];
        if (text.isEmpty())
            return;
        cell.kind = SheetValueKind::Text;
        cell.text = text;
        cell.value = text;
    } else if (type == u"inlineStr") {
        if (!hasInline)
            return;
        cell = MakeTextCell(inlineText);
    } else if (type == u"str") {
        cell = MakeTextCell(decodeEscapes(value));
    } else if (type == u"b") {
        if (!hasValue)
            return;
        const QString v = value.trimmed();
        cell = v == u"1" || v == u"true" ? MakeBooleanCell(true)
               : v == u"0" || v == u"false" ? MakeBooleanCell(false)
                                            : MakeErrorCell(v);
    } else if (type == u"e") {
        cell = MakeErrorCell(value);
    } else if (type == u"d") {
        const QString v = value.trimmed();
        if (v.isEmpty())
            return;
        const QDateTime at = QDateTime::fromString(v, Qt::ISODateWithMs);
        const QDate day = at.isValid() ? at.date() : QDate::fromString(v, Qt::ISODate);
        if (!day.isValid() && !at.isValid())
            cell = MakeErrorCell(v);
        else
            cell = MakeDateTimeCell(day, at.time(), day.isValid(), at.isValid() && at.time().msecsSinceStartOfDay() > 0,
                                    m_date1904);
    } else if (type.isEmpty() || type == u"n") {
        const QString v = value.trimmed();
        if (v.isEmpty())
            return;
        bool ok = false;
        const double number = v.toDouble(&ok);
        if (!ok) {
            cell = MakeErrorCell(v);
        } else {
            const NumberFormatStyle format =
                style >= 0 && size_t(style) < m_cellStyles.size() ? m_cellStyles[size_t(style)] : NumberFormatStyle::Plain;
            cell = MakeNumberCell(number, format, m_date1904, v);
        }
    } else {
        cell = MakeErrorCell(value.isEmpty() ? inlineText : value);
    }
    if (cell.isEmpty())
        return;
    if (row.cells.size() <= column)
        row.cells.resize(column + 1);
    row.cells[column] = std::move(cell);
}

double XlsxSheetSource::progress() const
{
    if (m_done || !m_sheet || m_sheet->declaredSize() <= 0)
        return m_done ? 1.0 : 0.0;
    return std::min(1.0, double(m_sheet->bytesDelivered()) / double(m_sheet->declaredSize()));
}
