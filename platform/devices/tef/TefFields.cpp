/*
 * Converts the text of an exchange file to an ordered list of id and value pairs and back. Lookups
 * and set() scan from the front, so if an id occurs twice in a parsed text, the first one is read
 * and overwritten.
 */
#include "platform/devices/tef/TefFields.h"

#include "platform/devices/tef/TefError.h"

#include <QRegularExpression>

namespace {

bool isFieldId(const QString& id)
{
    static const QRegularExpression re(QStringLiteral("^\\d{3}-\\d{3}$"));
    return re.match(id).hasMatch();
}

} // namespace

TefFields TefFields::parse(const QString& text)
{
    TefFields f;
    bool closed = false;
    int lineNumber = 0;
    // Splitting at LF leaves a CR on each line of a CR LF file; trimmed() takes it off, so both
    // line ends parse.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (closed)
            throw TefError(QStringLiteral("Resposta TEF com conteúdo após o campo 999-999 (linha %1)").arg(lineNumber));
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString id = eq < 0 ? QString() : line.left(eq).trimmed();
        if (eq < 0 || !isFieldId(id))
            throw TefError(QStringLiteral("Linha %1 inválida na resposta TEF: %2").arg(lineNumber).arg(line.left(60)));
        const QString value = line.mid(eq + 1).trimmed();
        // The closing field is only noted, not stored, because toText() writes its own; a parsed
        // text written again has it once.
        if (id == QLatin1String("999-999"))
            closed = true;
        else
            f.m_fields.append({id, value});
    }
    if (!closed)
        throw TefError(QStringLiteral("Resposta TEF incompleta: falta o campo 999-999"));
    return f;
}

QByteArray TefFields::toText() const
{
    QByteArray out;
    for (const auto& [id, value] : m_fields)
        out += (id + QStringLiteral(" = ") + value).toLatin1() + "\r\n";
    out += "999-999 = 0\r\n";
    return out;
}

void TefFields::set(const QString& id, const QString& value)
{
    for (auto& field : m_fields) {
        if (field.first == id) {
            field.second = value;
            return;
        }
    }
    m_fields.append({id, value});
}

bool TefFields::has(const QString& id) const
{
    for (const auto& field : m_fields)
        if (field.first == id)
            return true;
    return false;
}

QString TefFields::value(const QString& id) const
{
    for (const auto& field : m_fields)
        if (field.first == id)
            return field.second;
    return QString();
}

int TefFields::intValue(const QString& id, int fallback) const
{
    bool ok = false;
    const int v = value(id).toInt(&ok);
    return ok ? v : fallback;
}

Money TefFields::amount(const QString& id) const
{
    // "1050" becomes 10.50; an absent, empty or non-numeric field becomes zero, so use has() to
    // tell absent from zero.
    bool ok = false;
    const qint64 cents = value(id).toLongLong(&ok);
    return ok ? Money::fromScaled(cents, 2) : Money();
}

QString TefFields::amountText(Money value)
{
    return QString::number(value.toScaled(2));
}

QStringList TefFields::lines(const QString& group) const
{
    QStringList out;
    const QString prefix = group + QLatin1Char('-');
    for (const auto& [id, value] : m_fields) {
        // The -000 line holds the count of lines, not voucher text: of 029-000, 029-001 and
        // 029-002 the last two are returned.
        if (!id.startsWith(prefix) || id.endsWith(QLatin1String("-000")))
            continue;
        QString v = value;
        // The size check keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
            v = v.mid(1, v.size() - 2);
        out << v;
    }
    return out;
}
