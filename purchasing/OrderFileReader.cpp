/*
 * Turns the bytes of a semicolon-separated file into records of twelve text fields plus their
 * parsed amounts. ReadOrderFile opens the file and ParseOrderFile cuts it into lines and fields;
 * readNumbers then sends the amounts through ParseOrderNumber. Problems are gathered over the
 * whole file, and a single one empties the records, so a caller gets the full list or the full
 * file. The fields are views into the decoded text, which therefore travels in the same OrderFile.
 */
#include "purchasing/OrderFileReader.h"

#include "core/helpers/MoneyText.h"
#include "platform/base/TextDecoding.h"

#include <QFile>

namespace {

struct FieldSpec {
    const char* name;
    int width;
};

// Indexed by the value of OrderFileField, so the rows must stay in the order of that enum. The
// width is both the cut applied to a field here and the column size of the import's dataset.
const FieldSpec kFields[kOrderFileFields] = {
    {"Pedido", 20},     {"Data", 20},        {"Codigo", 20},        {"Descricao", 50},
    {"EAN", 20},        {"NCM", 20},         {"Quantidade", 20},    {"Und", 20},
    {"ValorCompra", 20}, {"ValorVenda", 20}, {"ValorDesconto", 20}, {"ValorTotal", 20},
};

// Any character below 32 separates as ";" does, so a tab inside a description starts a new field.
bool ends(QChar c)
{
    return c == u';' || c.unicode() < 32;
}

// ASCII digits only, whereas QChar::isDigit would also take those of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A thousands point must group the whole part by three ("1.234.567"); "12.5" is
// no number of this file. Signs and the currency mark are ParseCurrency's to judge.
bool groupedByThree(QStringView whole)
{
    // "1.234.567" passes with a first group of 1 and then 3 and 3; "12.5" fails because its last
    // group has 1 digit, and "1234.567" because its first has 4. Other characters are passed over
    // without ending a group.
    int group = -1; // digits since the last point; -1 before the first digit
    bool point = false;
    int first = 0;
    for (const QChar c : whole) {
        if (isDigit(c)) {
            group = group < 0 ? 1 : group + 1;
        } else if (c == u'.') {
            if (group <= 0)
                return false;
            if (!point)
                first = group;
            else if (group != 3)
                return false;
            point = true;
            group = 0;
        }
    }
    if (!point)
        return true;
    return first <= 3 && group == 3;
}

QString problem(int line, OrderFileField field, const QString& text)
{
    return QStringLiteral("Linha %1, campo %2: %3").arg(line).arg(OrderFileFieldName(field), text);
}

// The number of a field; the problem appended when there is one. An empty optional
// field is 0.
bool number(const OrderFileRecord& r, OrderFileField field, bool required, Money& out, QStringList& problems)
{
    const QStringView text = r.text(field).trimmed();
    if (text.isEmpty()) {
        if (required) {
            problems << problem(r.line, field, QStringLiteral("não informado"));
            return false;
        }
        out = Money();
        return true;
    }
    const std::optional<Money> value = ParseOrderNumber(text);
    if (!value) {
        problems << problem(r.line, field, QStringLiteral("\"%1\" não é um número").arg(text.toString()));
        return false;
    }
    out = *value;
    return true;
}

void readNumbers(OrderFileRecord& r, QStringList& problems)
{
    // The sign is tested only when the field was read, so an empty or unreadable quantity yields
    // one problem, not two. The amounts below follow the same pattern but may be empty or zero.
    if (number(r, OrderFileField::Quantidade, true, r.quantity, problems) && r.quantity <= Money())
        problems << problem(r.line, OrderFileField::Quantidade, QStringLiteral("a quantidade deve ser maior que zero"));
    const struct {
        OrderFileField field;
        Money* value;
    } amounts[] = {{OrderFileField::ValorCompra, &r.purchaseValue},
                   {OrderFileField::ValorVenda, &r.saleValue},
                   {OrderFileField::ValorDesconto, &r.discountValue},
                   {OrderFileField::ValorTotal, &r.totalValue}};
    for (const auto& a : amounts)
        if (number(r, a.field, false, *a.value, problems) && *a.value < Money())
            problems << problem(r.line, a.field, QStringLiteral("o valor não pode ser negativo"));
}

} // namespace

QString OrderFileFieldName(OrderFileField field)
{
    return QString::fromLatin1(kFields[int(field)].name);
}

int OrderFileFieldWidth(OrderFileField field)
{
    return kFields[int(field)].width;
}

// Takes the point for thousands and the comma for decimals. "1.234,56" passes: the whole part is
// "1.234" and no point follows the comma. "1,234.56" is turned away by the point after the comma.
std::optional<Money> ParseOrderNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype comma = t.indexOf(u',');
    if (!groupedByThree(comma < 0 ? t : t.left(comma)))
        return std::nullopt;
    if (comma >= 0 && t.indexOf(u'.', comma) >= 0)
        return std::nullopt;
    return ParseCurrency(t);
}

OrderFile ParseOrderFile(const QByteArray& bytes)
{
    OrderFile out;
    out.source = DecodeText(bytes);
    const QString& text = out.source;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    out.records.reserve(size_t(text.count(u'\n')));
    qsizetype start = 0;
    int line = 0;
    QStringView fields[kOrderFileFields + 1];
    while (start < size) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        ++line;
        qsizetype stop = end;
        // Drops the CR of a CRLF ending; as a control character it would otherwise end a field and
        // add an empty one.
        if (stop > start && data[stop - 1] == u'\r')
            --stop;
        const qsizetype from = start;
        // Moved on before any continue below, or a skipped line would be read forever.
        start = end + 1;
        if (line == 1)
            continue;
        // The fields of the line: each ends at ";" or at a control character.
        int count = 0;
        bool anything = false;
        qsizetype fieldStart = from;
        // Runs up to stop itself, which closes the last field without reading past the line. "a;b"
        // gives 2 fields and "a;" also 2, the second empty.
        for (qsizetype i = from; i <= stop; ++i) {
            if (i < stop && !ends(data[i]))
                continue;
            if (count < kOrderFileFields + 1)
                fields[count] = QStringView(data + fieldStart, i - fieldStart);
            ++count;
            fieldStart = i + 1;
        }
        // Blank lines and lines with nothing but separators are passed over in silence, before the
        // field count can complain. Fields beyond the twelfth are ignored.
        for (int f = 0; f < std::min(count, kOrderFileFields) && !anything; ++f)
            anything = !fields[f].trimmed().isEmpty();
        if (!anything)
            continue;
        if (count < kOrderFileFields) {
            out.problems << QStringLiteral("Linha %1: o registro tem %2 campo(s); são necessários %3")
                                .arg(line)
                                .arg(count)
                                .arg(kOrderFileFields);
            continue;
        }
        OrderFileRecord r;
        r.line = line;
        for (int f = 0; f < kOrderFileFields; ++f)
            r.fields[size_t(f)] = fields[f].left(kFields[f].width);
        readNumbers(r, out.problems);
        out.records.push_back(std::move(r));
    }
    // Done after the loop rather than at the first problem, so that one attempt reports every
    // faulty line.
    if (!out.problems.isEmpty())
        out.records.clear();
    return out;
}

OrderFile ReadOrderFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        OrderFile out;
        out.error = QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(path, file.errorString());
        return out;
    }
    return ParseOrderFile(file.readAll());
}
