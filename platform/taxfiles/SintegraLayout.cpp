/*
 * Lays out a Sintegra file of fixed-width lines from records that are filled by field name. Each
 * record type has a table of positions; a record checks the kind of each value when it is set and
 * formats the whole line on demand, keeping it until a value changes. SintegraFile only collects
 * records in add(). Its build() puts them in file order, reading the sort keys back from the
 * laid-out lines, and ends with the 90 totals. Cash register details without their daily 60M are
 * not written but reported in leftOut.
 */
#include "platform/taxfiles/SintegraLayout.h"

#include "platform/taxfiles/TaxText.h"

#include <QMap>
#include <QVarLengthArray>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <tuple>
#include <map>

namespace sintegra {

namespace {

using K = Kind;

// Each entry gives name, first position counted from 1, width and kind, plus the text of a Fixed
// field. Fields have to follow each other without a gap up to position 126: format() appends them
// in order and ignores the start, while field() reads by the start, so a wrong number would make
// the two disagree.
QList<RecordLayout> MakeLayouts()
{
    return {
        {"10", {{"TIPO", 1, 2, K::Fixed, "10"}, {"CNPJ", 3, 14, K::Digits}, {"IE", 17, 14, K::Text},
                {"NOME", 31, 35, K::Text}, {"MUNICIPIO", 66, 30, K::Text}, {"UF", 96, 2, K::Text},
                {"FAX", 98, 10, K::Digits}, {"DATA_INICIAL", 108, 8, K::Date},
                {"DATA_FINAL", 116, 8, K::Date}, {"ESTRUTURA", 124, 1, K::Text},
                {"NATUREZA", 125, 1, K::Text}, {"FINALIDADE", 126, 1, K::Text}}},
        {"11", {{"TIPO", 1, 2, K::Fixed, "11"}, {"LOGRADOURO", 3, 34, K::Text}, {"NUMERO", 37, 5, K::Digits},
                {"COMPLEMENTO", 42, 22, K::Text}, {"BAIRRO", 64, 15, K::Text}, {"CEP", 79, 8, K::Digits},
                {"CONTATO", 87, 28, K::Text}, {"TELEFONE", 115, 12, K::Digits}}},
        {"50", {{"TIPO", 1, 2, K::Fixed, "50"}, {"CNPJ", 3, 14, K::Digits}, {"IE", 17, 14, K::Text},
                {"DATA", 31, 8, K::Date}, {"UF", 39, 2, K::Text}, {"MODELO", 41, 2, K::Digits},
                {"SERIE", 43, 3, K::Text}, {"NUMERO", 46, 6, K::Digits}, {"CFOP", 52, 4, K::Digits},
                {"EMITENTE", 56, 1, K::Text}, {"VALOR_TOTAL", 57, 13, K::Cents},
                {"BASE_ICMS", 70, 13, K::Cents}, {"VALOR_ICMS", 83, 13, K::Cents},
                {"ISENTA", 96, 13, K::Cents}, {"OUTRAS", 109, 13, K::Cents},
                {"ALIQUOTA", 122, 4, K::Cents}, {"SITUACAO", 126, 1, K::Text}}},
        {"51", {{"TIPO", 1, 2, K::Fixed, "51"}, {"CNPJ", 3, 14, K::Digits}, {"IE", 17, 14, K::Text},
                {"DATA", 31, 8, K::Date}, {"UF", 39, 2, K::Text}, {"SERIE", 41, 3, K::Text},
                {"NUMERO", 44, 6, K::Digits}, {"CFOP", 50, 4, K::Digits},
                {"VALOR_TOTAL", 54, 13, K::Cents}, {"VALOR_IPI", 67, 13, K::Cents},
                {"ISENTA_IPI", 80, 13, K::Cents}, {"OUTRAS_IPI", 93, 13, K::Cents},
                {"BRANCOS", 106, 20, K::Blank}, {"SITUACAO", 126, 1, K::Text}}},
        {"53", {{"TIPO", 1, 2, K::Fixed, "53"}, {"CNPJ", 3, 14, K::Digits}, {"IE", 17, 14, K::Text},
                {"DATA", 31, 8, K::Date}, {"UF", 39, 2, K::Text}, {"MODELO", 41, 2, K::Digits},
                {"SERIE", 43, 3, K::Text}, {"NUMERO", 46, 6, K::Digits}, {"CFOP", 52, 4, K::Digits},
                {"EMITENTE", 56, 1, K::Text}, {"BASE_ST", 57, 13, K::Cents},
                {"ICMS_RETIDO", 70, 13, K::Cents}, {"DESPESAS", 83, 13, K::Cents},
                {"SITUACAO", 96, 1, K::Text}, {"ANTECIPACAO", 97, 1, K::Text},
                {"BRANCOS", 98, 29, K::Blank}}},
        {"54", {{"TIPO", 1, 2, K::Fixed, "54"}, {"CNPJ", 3, 14, K::Digits}, {"MODELO", 17, 2, K::Digits},
                {"SERIE", 19, 3, K::Text}, {"NUMERO", 22, 6, K::Digits}, {"CFOP", 28, 4, K::Digits},
                {"CST", 32, 3, K::Text}, {"ITEM", 35, 3, K::Integer}, {"PRODUTO", 38, 14, K::Text},
                {"QUANTIDADE", 52, 11, K::Thousandths}, {"VALOR_PRODUTO", 63, 12, K::Cents},
                {"DESCONTO", 75, 12, K::Cents}, {"BASE_ICMS", 87, 12, K::Cents},
                {"BASE_ST", 99, 12, K::Cents}, {"VALOR_IPI", 111, 12, K::Cents},
                {"ALIQUOTA", 123, 4, K::Cents}}},
        {"60M", {{"TIPO", 1, 2, K::Fixed, "60"}, {"SUBTIPO", 3, 1, K::Fixed, "M"}, {"DATA", 4, 8, K::Date},
                 {"SERIE_ECF", 12, 20, K::Text}, {"ORDEM_ECF", 32, 3, K::Integer},
                 {"MODELO", 35, 2, K::Text}, {"COO_INICIAL", 37, 6, K::Integer},
                 {"COO_FINAL", 43, 6, K::Integer}, {"CRZ", 49, 6, K::Integer}, {"CRO", 55, 3, K::Integer},
                 {"VENDA_BRUTA", 58, 16, K::Cents}, {"TOTAL_GERAL", 74, 16, K::Cents},
                 {"BRANCOS", 90, 37, K::Blank}}},
        {"60A", {{"TIPO", 1, 2, K::Fixed, "60"}, {"SUBTIPO", 3, 1, K::Fixed, "A"}, {"DATA", 4, 8, K::Date},
                 {"SERIE_ECF", 12, 20, K::Text}, {"SITUACAO", 32, 4, K::Text},
                 {"VALOR", 36, 12, K::Cents}, {"BRANCOS", 48, 79, K::Blank}}},
        {"60D", {{"TIPO", 1, 2, K::Fixed, "60"}, {"SUBTIPO", 3, 1, K::Fixed, "D"}, {"DATA", 4, 8, K::Date},
                 {"SERIE_ECF", 12, 20, K::Text}, {"PRODUTO", 32, 14, K::Text},
                 {"QUANTIDADE", 46, 13, K::Thousandths}, {"VALOR", 59, 16, K::Cents},
                 {"BASE_ICMS", 75, 16, K::Cents}, {"SITUACAO", 91, 4, K::Text},
                 {"VALOR_ICMS", 95, 13, K::Cents}, {"BRANCOS", 108, 19, K::Blank}}},
        {"60I", {{"TIPO", 1, 2, K::Fixed, "60"}, {"SUBTIPO", 3, 1, K::Fixed, "I"}, {"DATA", 4, 8, K::Date},
                 {"SERIE_ECF", 12, 20, K::Text}, {"MODELO", 32, 2, K::Text}, {"COO", 34, 6, K::Integer},
                 {"ITEM", 40, 3, K::Integer}, {"PRODUTO", 43, 14, K::Text},
                 {"QUANTIDADE", 57, 13, K::Thousandths}, {"VALOR", 70, 13, K::Cents},
                 {"BASE_ICMS", 83, 12, K::Cents}, {"SITUACAO", 95, 4, K::Text},
                 {"VALOR_ICMS", 99, 12, K::Cents}, {"BRANCOS", 111, 16, K::Blank}}},
        {"60R", {{"TIPO", 1, 2, K::Fixed, "60"}, {"SUBTIPO", 3, 1, K::Fixed, "R"}, {"MES_ANO", 4, 6, K::Digits},
                 {"PRODUTO", 10, 14, K::Text}, {"QUANTIDADE", 24, 13, K::Thousandths},
                 {"VALOR", 37, 16, K::Cents}, {"BASE_ICMS", 53, 16, K::Cents},
                 {"SITUACAO", 69, 4, K::Text}, {"BRANCOS", 73, 54, K::Blank}}},
        {"70", {{"TIPO", 1, 2, K::Fixed, "70"}, {"CNPJ", 3, 14, K::Digits}, {"IE", 17, 14, K::Text},
                {"DATA", 31, 8, K::Date}, {"UF", 39, 2, K::Text}, {"MODELO", 41, 2, K::Digits},
                {"SERIE", 43, 1, K::Text}, {"SUBSERIE", 44, 2, K::Text}, {"NUMERO", 46, 6, K::Digits},
                {"CFOP", 52, 4, K::Digits}, {"VALOR_TOTAL", 56, 13, K::Cents},
                {"BASE_ICMS", 69, 14, K::Cents}, {"VALOR_ICMS", 83, 14, K::Cents},
                {"ISENTA", 97, 14, K::Cents}, {"OUTRAS", 111, 14, K::Cents},
                {"CIF_FOB", 125, 1, K::Integer}, {"SITUACAO", 126, 1, K::Text}}},
        {"74", {{"TIPO", 1, 2, K::Fixed, "74"}, {"DATA", 3, 8, K::Date}, {"PRODUTO", 11, 14, K::Text},
                {"QUANTIDADE", 25, 13, K::Thousandths}, {"VALOR", 38, 13, K::Cents},
                {"POSSE", 51, 1, K::Text}, {"CNPJ_POSSUIDOR", 52, 14, K::Digits},
                {"IE_POSSUIDOR", 66, 14, K::Text}, {"UF_POSSUIDOR", 80, 2, K::Text},
                {"BRANCOS", 82, 45, K::Blank}}},
        {"75", {{"TIPO", 1, 2, K::Fixed, "75"}, {"DATA_INICIAL", 3, 8, K::Date}, {"DATA_FINAL", 11, 8, K::Date},
                {"PRODUTO", 19, 14, K::Text}, {"NCM", 33, 8, K::Text}, {"DESCRICAO", 41, 53, K::Text},
                {"UNIDADE", 94, 6, K::Text}, {"ALIQUOTA_IPI", 100, 5, K::Cents},
                {"ALIQUOTA_ICMS", 105, 4, K::Cents}, {"REDUCAO_BASE", 109, 5, K::Cents},
                {"BASE_ST", 114, 13, K::Cents}}},
    };
}

// Cuts to the first `width` characters or fills up to it. With `left` the fill goes in front, as
// for counts: 42 in width 8 becomes 00000042.
QByteArray Pad(QByteArray text, int width, char fill, bool left)
{
    if (text.size() > width)
        text.truncate(width);
    const QByteArray padding(width - text.size(), fill);
    return left ? padding + text : text + padding;
}

// The pieces of a line are appended to it in place, without a value of their own.
void PutLeft(QByteArray& out, const char* text, qsizetype size, int width, char fill)
{
    // Right-aligned in `width`: a longer text keeps its first `width` characters.
    if (size > width)
        size = width;
    // Both callers refuse numbers that are too wide before they get here, so for them this only
    // adds the fill in front.
    out.append(width - size, fill);
    out.append(text, size);
}

// Only the digits of a number or text, zero-padded; a longer number keeps its last digits.
void PutZeros(QByteArray& out, const char* digits, qsizetype size, int width)
{
    // Moving the pointer drops the leading digits: 1234567 in width 6 becomes 234567. Digits
    // fields thus never fail for length, unlike Integer and amount fields.
    if (size > width) {
        digits += size - width;
        size = width;
    }
    out.append(width - size, '0');
    out.append(digits, size);
}

// Writes an amount as a whole number of its smallest unit, without a decimal mark: 18.00 with 2
// decimals becomes 1800, which just fills a rate field of width 4.
void PutScaled(QByteArray& out, const Field& f, Money value, int decimals)
{
    if (value.isNegative())
        throw TaxFileError(QStringLiteral("Valor negativo no campo %1 do registro Sintegra: %2")
                               .arg(QString::fromLatin1(f.name), value.toPlain(2)));
    // 24 characters are enough for any 64-bit integer with its sign, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value.toScaled(decimals, Rounding::HalfUp)).ptr;
    // Cutting an amount would change its value, so one that is too wide throws; 100.00 in a field
    // of width 4 would need 5 digits.
    if (end - digits > f.width)
        throw TaxFileError(QStringLiteral("Valor grande demais para o campo %1 do registro Sintegra: %2")
                               .arg(QString::fromLatin1(f.name), value.toPlain(decimals)));
    PutLeft(out, digits, end - digits, f.width, '0');
}

// Reads the value as it stands in the line, already cleaned, cut and padded. Text comparison is
// then enough for sorting: dates are year first, and Integer fields have leading zeros, so 002
// comes before 010.
QString Key(const SintegraRecord& r, const char* field) { return r.field(field).trimmed(); }

// Sorts by a key computed once per record; records with equal keys keep their order.
template <class KeyOf>
void SortBy(QList<const SintegraRecord*>& list, KeyOf keyOf)
{
    using K = decltype(keyOf(*list.constFirst()));
    // The key type is only deduced from the first element, never read from it, so an empty list is
    // fine here.
    std::vector<std::pair<K, const SintegraRecord*>> keyed;
    keyed.reserve(list.size());
    for (const SintegraRecord* r : list)
        keyed.emplace_back(keyOf(*r), r);
    // Compares the keys alone. The default order of the pairs would go on to compare the pointers
    // and lose the order in which equal records were added.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < int(keyed.size()); ++i)
        list[i] = keyed[i].second;
}

} // namespace

const QList<RecordLayout>& Layouts()
{
    // Built on first use and kept until the program ends. Records hold pointers to its elements,
    // so the list must never be changed afterwards.
    static const QList<RecordLayout> layouts = MakeLayouts();
    return layouts;
}

// The type must match in full, so the registers of group 60 are asked for by subtype: 60M is
// found, 60 alone throws.
const RecordLayout& LayoutOf(const QString& type)
{
    for (const RecordLayout& l : Layouts())
        if (type == QLatin1String(l.type))
            return l;
    throw TaxFileError(QStringLiteral("Registro Sintegra desconhecido: %1").arg(type));
}

// Makes one empty slot per field of the layout. The number of slots comes from m_layout, so that
// member has to be declared before m_values in the class, as members are initialized in order of
// declaration.
SintegraRecord::SintegraRecord(const QString& type)
    : m_type(type), m_layout(&LayoutOf(type)), m_values(m_layout->fields.size())
{
}

// Starts at the field after the last one found and wraps around, so setting fields in table order
// finds each at the first comparison. Any other order still works, as every field is tried once
// before it throws.
int SintegraRecord::indexOf(const char* name) const
{
    const int count = int(m_layout->fields.size());
    for (int k = 0; k < count; ++k) {
        // After the last field m_next equals the count, and the remainder brings the search back
        // to 0.
        const int i = (m_next + k) % count;
        if (qstrcmp(m_layout->fields[i].name, name) == 0) {
            m_next = i + 1;
            return i;
        }
    }
    throw TaxFileError(QStringLiteral("O registro Sintegra %1 não tem o campo %2").arg(m_type, QString::fromLatin1(name)));
}

// Shared by the set() overloads, each of which passes a test for the kinds it may fill. Fixed and
// Blank pass none of these tests, so constants such as TIPO cannot be overwritten.
SintegraRecord& SintegraRecord::store(const char* name, Value value, bool (*accepts)(Kind), const char* what)
{
    const int i = indexOf(name);
    if (!accepts(m_layout->fields[i].kind))
        throw TaxFileError(QStringLiteral("O campo %1 do registro Sintegra %2 não recebe %3")
                               .arg(QString::fromLatin1(name), m_type, QString::fromUtf8(what)));
    m_values[i] = std::move(value);
    // Drops the cached line, so that line() and the sort keys read from it see the new value.
    m_line.clear();
    return *this;
}

SintegraRecord& SintegraRecord::set(const char* name, const QString& value)
{
    return store(name, value, [](Kind k) { return k == Kind::Text || k == Kind::Digits; }, "texto");
}

SintegraRecord& SintegraRecord::set(const char* name, qint64 value)
{
    return store(name, value, [](Kind k) { return k == Kind::Integer || k == Kind::Digits; }, "número");
}

SintegraRecord& SintegraRecord::set(const char* name, const QDate& value)
{
    return store(name, value, [](Kind k) { return k == Kind::Date; }, "data");
}

SintegraRecord& SintegraRecord::set(const char* name, Money value)
{
    return store(name, value, [](Kind k) { return k == Kind::Cents || k == Kind::Thousandths; }, "valor");
}

// Appends exactly the field's width or throws. A field without a value still takes its full width,
// as spaces for text and zeros for digits, integers and dates, since the later fields depend on
// their position.
void SintegraRecord::format(int index, QByteArray& out) const
{
    const Field& f = m_layout->fields[index];
    const Value* v = m_values[index] ? &*m_values[index] : nullptr;
    switch (f.kind) {
    case Kind::Fixed:
        out.append(f.fixed);
        return;
    case Kind::Blank:
        out.append(f.width, ' ');
        return;
    case Kind::Text: {
        // Cleaned to printable ASCII, left-aligned, cut at the width.
        const QString text = v ? AsciiTaxText(std::get<QString>(*v)) : QString();
        const qsizetype size = std::min<qsizetype>(text.size(), f.width);
        for (qsizetype i = 0; i < size; ++i)
            out.append(char(text[i].unicode()));
        out.append(f.width - size, ' ');
        return;
    }
    case Kind::Digits: {
        if (!v) {
            out.append(f.width, '0');
            return;
        }
        if (const auto* n = std::get_if<qint64>(v)) {
            char digits[24];
            // The sign is dropped here, whereas an Integer field refuses a negative number.
            const auto end = std::to_chars(digits, digits + sizeof digits, *n < 0 ? -*n : *n).ptr;
            PutZeros(out, digits, end - digits, f.width);
            return;
        }
        QVarLengthArray<char, 32> digits;
        // Keeps only the digits 0 to 9, so punctuation in a document or postal code does no harm:
        // 12-3 in width 5 gives 00123. Text without digits gives all zeros.
        for (const QChar c : std::get<QString>(*v))
            if (c >= u'0' && c <= u'9')
                digits.append(char(c.unicode()));
        PutZeros(out, digits.constData(), digits.size(), f.width);
        return;
    }
    case Kind::Integer: {
        if (!v) {
            out.append(f.width, '0');
            return;
        }
        const qint64 n = std::get<qint64>(*v);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        // These numbers are checked instead of cut: 1000 in the 3 positions of ITEM throws.
        if (n < 0 || end - digits > f.width)
            throw TaxFileError(QStringLiteral("O número %1 não cabe no campo %2 do registro Sintegra %3")
                                   .arg(QString::number(n), QString::fromLatin1(f.name), m_type));
        PutLeft(out, digits, end - digits, f.width, '0');
        return;
    }
    case Kind::Date: {
        const QDate d = v ? std::get<QDate>(*v) : QDate();
        // An unset date and an invalid one are treated alike. The zeros keep the place and sort
        // before any real date.
        if (!d.isValid()) {
            out.append(f.width, '0');
            return;
        }
        // Year first, so 5 March 2026 becomes 20260305.
        const int digits[] = {d.year() / 1000 % 10, d.year() / 100 % 10, d.year() / 10 % 10, d.year() % 10,
                              d.month() / 10, d.month() % 10, d.day() / 10, d.day() % 10};
        for (const int digit : digits)
            out.append(char('0' + digit));
        return;
    }
    case Kind::Cents:
        // An unset amount is formatted as a default Money, by the same path as a value that was
        // set.
        PutScaled(out, f, v ? std::get<Money>(*v) : Money(), 2);
        return;
    case Kind::Thousandths:
        PutScaled(out, f, v ? std::get<Money>(*v) : Money(), 3);
        return;
    }
}

// Returns the text as laid out, with its padding, and lays out the whole line if it is not cached.
// A value that does not fit in some other field of the record therefore throws here too.
QString SintegraRecord::field(const char* name) const
{
    const Field& f = fieldOf(name);
    // Positions in the table count from 1 and mid() from 0: DATA of type 50 starts at 31 and is
    // read from offset 30.
    return QString::fromLatin1(line().mid(f.start - 1, f.width));
}

// The cached copy matters because build() asks for the same line several times, once for each key
// and again for the output.
QByteArray SintegraRecord::line() const
{
    if (!m_line.isEmpty())
        return m_line;
    QByteArray out;
    out.reserve(LineWidth);
    // Item numbers above 990 are amounts without a product: no product code.
    bool noProduct = false;
    if (qstrcmp(m_layout->type, "54") == 0) {
        const auto& item = m_values[indexOf("ITEM")];
        // Item 990 still shows its product, while 991 to 999 do not. An unset ITEM counts as an
        // ordinary item.
        noProduct = item && std::get<qint64>(*item) > 990;
    }
    for (int i = 0; i < int(m_layout->fields.size()); ++i) {
        const Field& f = m_layout->fields[i];
        // Only the output is blanked; a product code set on the record stays in m_values.
        if (noProduct && qstrcmp(f.name, "PRODUTO") == 0)
            out.append(f.width, ' ');
        else
            format(i, out);
    }
    // Checked in debug builds only. It fails when the widths of a layout do not add up to a full
    // line.
    Q_ASSERT(out.size() == LineWidth);
    m_line = out;
    return out;
}

// Accepts records in any order. Which of them are required, repeated or left without a parent is
// decided in build(), when the whole set is known.
void SintegraFile::add(const SintegraRecord& record)
{
    m_records.append(record);
}

void SintegraFile::add(SintegraRecord&& record)
{
    m_records.append(std::move(record));
}

SintegraFile::Built SintegraFile::build() const
{
    const SintegraRecord* r10 = nullptr;
    const SintegraRecord* r11 = nullptr;
    // Holds pointers into m_records, which stay valid because nothing is added to that list during
    // the build.
    QMap<QString, QList<const SintegraRecord*>> byType;
    for (const SintegraRecord& r : m_records) {
        // The first 10 and the first 11 are used; later ones are not written.
        if (r.type() == QLatin1String("10"))
            r10 = r10 ? r10 : &r;
        else if (r.type() == QLatin1String("11"))
            r11 = r11 ? r11 : &r;
        else
            byType[r.type()].append(&r);
    }
    if (!r10 || !r11)
        throw TaxFileError(QStringLiteral("O arquivo Sintegra precisa dos registros 10 e 11."));

    Built built;
    QList<const SintegraRecord*> ordered{r10, r11};
    const auto byField = [](const char* field) { return [field](const SintegraRecord& r) { return Key(r, field); }; };
    for (const char* type : {"50", "51", "53"}) {
        QList<const SintegraRecord*> list = byType.value(QLatin1String(type));
        SortBy(list, byField("DATA"));
        ordered += list;
    }
    // These items are not sorted, so the caller's order is the order in the file.
    ordered += byType.value(QStringLiteral("54"));

    // Each day and equipment: its 60M, then its 60A, 60D and 60I.
    using DayKey = std::pair<QString, QString>; // date, serial
    QList<const SintegraRecord*> masters = byType.value(QStringLiteral("60M"));
    // The equipment number comes before the serial, so the machines of one day follow their
    // number.
    SortBy(masters, [](const SintegraRecord& r) {
        return std::make_tuple(Key(r, "DATA"), Key(r, "ORDEM_ECF"), Key(r, "SERIE_ECF"));
    });
    std::map<DayKey, QList<const SintegraRecord*>> children;
    // The days that have a 60M are collected first, so that each detail can be matched by date and
    // serial wherever it was added.
    QSet<DayKey> days;
    for (const SintegraRecord* m : masters)
        days.insert({Key(*m, "DATA"), Key(*m, "SERIE_ECF")});
    // The loop over the types outside and the records inside gives each day its 60A, then 60D,
    // then 60I, with the added order kept within a type.
    for (const char* type : {"60A", "60D", "60I"}) {
        for (const SintegraRecord* r : byType.value(QLatin1String(type))) {
            const DayKey key{Key(*r, "DATA"), Key(*r, "SERIE_ECF")};
            if (days.contains(key))
                children[key].append(r);
            else
                built.leftOut += QStringLiteral("Registro %1 do equipamento %2 em %3 sem o registro 60M do dia")
                                     .arg(r->type(), key.second, key.first);
        }
    }
    QSet<DayKey> placed;
    for (const SintegraRecord* m : masters) {
        ordered.append(m);
        const DayKey key{Key(*m, "DATA"), Key(*m, "SERIE_ECF")};
        if (!placed.contains(key)) { // a second 60M of the same day takes no children twice
            placed.insert(key);
            ordered += children[key];
        }
    }
    ordered += byType.value(QStringLiteral("60R"));

    QList<const SintegraRecord*> transport = byType.value(QStringLiteral("70"));
    SortBy(transport, byField("DATA"));
    ordered += transport;
    ordered += byType.value(QStringLiteral("74"));

    QList<const SintegraRecord*> products;
    QSet<QString> codes;
    // Keeps the first record of each product code. Codes are compared as written, cut to 14
    // characters, so two that differ only after that count as one product.
    for (const SintegraRecord* r : byType.value(QStringLiteral("75"))) {
        const QString code = Key(*r, "PRODUTO");
        if (!codes.contains(code)) {
            codes.insert(code);
            products.append(r);
        }
    }
    SortBy(products, byField("PRODUTO"));
    ordered += products;

    // The 90 lines: a count per two-digit type but 10, 11 and 90, then 99 with every line.
    QByteArray body;
    // Room for each line with its line break, plus two lines for the totals. It only avoids
    // reallocation and sets no limit.
    body.reserve((ordered.size() + 2) * (LineWidth + 2));
    std::map<QByteArray, int> counts;
    for (const SintegraRecord* r : ordered) {
        const QByteArray line = r->line();
        body += line;
        body += "\r\n";
        // The first two characters put all subtypes of group 60 under one count. The map also
        // keeps the types in ascending order for the totals.
        const QByteArray type = line.left(2);
        if (type != "10" && type != "11")
            ++counts[type];
    }
    QList<QByteArray> pairs;
    for (const auto& [type, count] : counts)
        pairs.append(type + Pad(QByteArray::number(count), 8, '0', true));
    constexpr int PairsPerLine = 9; // positions 31 to 120
    // Rounds up, with 1 added for the 99 pair that is not in the list yet. Eight types give (8 + 1
    // + 8) / 9 = 1 line; a ninth type would give 18 / 9 = 2.
    const int nines = int((pairs.size() + 1 + PairsPerLine - 1) / PairsPerLine);
    // Counts the 90 lines as well, so their number must be known before the 99 pair can be made.
    // With 40 records and one such line the pair is 9900000041.
    const int total = int(ordered.size()) + nines;
    pairs.append("99" + Pad(QByteArray::number(total), 8, '0', true));
    // Positions 3 to 30 of record 10 are its CNPJ and IE, repeated here as written there.
    const QByteArray head = "90" + r10->line().mid(2, 28);
    for (int i = 0; i < nines; ++i) {
        QByteArray line = head;
        for (int p = i * PairsPerLine; p < std::min<int>(int(pairs.size()), (i + 1) * PairsPerLine); ++p)
            line += pairs[p];
        // Filled up to the position before the last, which holds the number of 90 lines; the
        // remainder keeps it to one digit.
        line = Pad(line, LineWidth - 1, ' ', false) + QByteArray::number(nines % 10);
        body += line;
        body += "\r\n";
    }
    built.content = body;
    built.lines = total;
    return built;
}

SintegraFile::Built SintegraFile::write(const QString& path) const
{
    // Building comes first, so an error throws before the path is written. Left-out records are no
    // error: the file is still written, and the caller has to look at leftOut in the result.
    Built built = build();
    WriteWholeFile(path, built.content);
    return built;
}

} // namespace sintegra
