/*
 * Builds an XML document by appending to one byte buffer. open and close write the container tags
 * and keep the stack of open names, from which path and fail derive the field named in an error;
 * the field writers add complete elements in between. Amounts are checked before their element is
 * written, since appendAmount assumes a value that fits. Calls must nest as the elements do, and
 * setItem must come before the fields of the item it numbers.
 */
#include "platform/fiscal/XmlOut.h"

#include "platform/fiscal/FiscalError.h"

namespace fiscal_detail {

// attributes go out as given, so the caller must have escaped them. The pointer is kept until
// close, not a copy of the name.
void XmlOut::open(const char* name, const QByteArray& attributes)
{
    m_buf += '<';
    m_buf += name;
    if (!attributes.isEmpty()) {
        m_buf += ' ';
        m_buf += attributes;
    }
    m_buf += '>';
    m_path.push_back(name);
}

void XmlOut::close(const char* name)
{
    m_buf += "</";
    m_buf += name;
    m_buf += '>';
    if (!m_path.empty())
        m_path.pop_back();
}

QString XmlOut::path() const
{
    QStringList steps;
    for (const char* name : m_path) {
        QString step = QString::fromLatin1(name);
        // With item 3 the path reads NFe/infNFe/det[3]/prod; while m_item is 0, det stays bare.
        if (step == QLatin1String("det") && m_item > 0)
            step += QStringLiteral("[%1]").arg(m_item);
        steps << step;
    }
    return steps.join(QLatin1Char('/'));
}

QString XmlOut::clean(const QString& text)
{
    QString out = text;
    // Control characters become blanks before the trim, so those at the ends go too. The result is
    // not escaped.
    for (QChar& c : out)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return out.trimmed();
}

// Writes utf8 without escaping, so it is only for content that cannot hold markup, such as the
// number from unitValue.
void XmlOut::element(const char* name, const QByteArray& utf8)
{
    m_buf += '<';
    m_buf += name;
    m_buf += '>';
    m_buf += utf8;
    m_buf += "</";
    m_buf += name;
    m_buf += '>';
}

void XmlOut::text(const char* name, const QString& value, bool always)
{
    // One pass over the UTF-8 bytes: control characters become blanks, the ends
    // are trimmed and the markup characters escaped.
    const QByteArray utf8 = value.toUtf8();
    qsizetype begin = 0;
    qsizetype end = utf8.size();
    // The cast matters where char is signed: the bytes of multi-byte UTF-8 characters are 0x80 or
    // more and would compare as negative, so accented letters at the ends would be trimmed.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (begin < end && blank(utf8[begin]))
        ++begin;
    while (end > begin && blank(utf8[end - 1]))
        --end;
    if (begin == end && !always)
        return;
    m_buf += '<';
    m_buf += name;
    m_buf += '>';
    for (qsizetype i = begin; i < end; ++i) {
        const char c = utf8[i];
        switch (c) {
        case '&': m_buf += "&amp;"; break;
        case '<': m_buf += "&lt;"; break;
        case '>': m_buf += "&gt;"; break;
        case '"': m_buf += "&quot;"; break;
        default: m_buf += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    m_buf += "</";
    m_buf += name;
    m_buf += '>';
}

// Takes no negative value, whose remainders would not be digits.
void XmlOut::appendAmount(Money value, int places)
{
    // Money holds four places; `places` of them are written, the rest are zero.
    std::int64_t units = value.units();
    for (int i = places; i < Money::Scale; ++i)
        units /= 10;
    char digits[32];
    int n = 0;
    // Digits are stored last first, and the loop runs until there are at least places + 1 of them,
    // which supplies the leading zero: 0.05 with two places is 500 units, cut to 5, stored as 5,
    // 0, 0 and written 0.05.
    do {
        digits[n++] = char('0' + units % 10);
        units /= 10;
    } while (units > 0 || n <= places);
    for (int i = n - 1; i >= 0; --i) {
        m_buf += digits[i];
        if (i == places && places > 0)
            m_buf += '.';
    }
}

void XmlOut::fail(const char* name, const QString& why) const
{
    const QString field = path() + QLatin1Char('/') + QString::fromLatin1(name);
    throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("Campo %1: %2").arg(field, why), field);
}

QString XmlOut::format(const char* name, Money value, NfeFieldFormat format) const
{
    int places = 2;
    switch (format) {
    case NfeFieldFormat::Text:
    case NfeFieldFormat::Dec2: places = 2; break;
    case NfeFieldFormat::Dec4:
    case NfeFieldFormat::Dec0to4: places = 4; break;
    case NfeFieldFormat::Dec2to4:
        // Takes the fewest places, from 2 to 4, that hold the value exactly: 1.5 gets 2, 1.234
        // gets 3 and 1.2345 gets 4.
        places = value.rounded(2, Rounding::Truncate) == value ? 2 : value.rounded(3, Rounding::Truncate) == value ? 3 : 4;
        break;
    }
    if (value.rounded(places, Rounding::Truncate) != value)
        fail(name, QStringLiteral("valor %1 tem mais de %2 casas decimais").arg(value.toPlain(4)).arg(places));
    if (value.isNegative())
        fail(name, QStringLiteral("valor %1 negativo").arg(value.toPlain(places)));
    return value.toPlain(places);
}

void XmlOut::money(const char* name, Money value, NfeFieldFormat f)
{
    int places = 2;
    switch (f) {
    case NfeFieldFormat::Text:
    case NfeFieldFormat::Dec2: places = 2; break;
    case NfeFieldFormat::Dec4:
    case NfeFieldFormat::Dec0to4: places = 4; break;
    case NfeFieldFormat::Dec2to4:
        // The same choice as in format, made on the units: 1.234 is 12340, a multiple of 10 but
        // not of 100, so 3 places. The two must agree, or format could return below instead of
        // throwing.
        places = value.units() % 100 == 0 ? 2 : value.units() % 10 == 0 ? 3 : 4;
        break;
    }
    if (value.isNegative() || value.rounded(places, Rounding::Truncate) != value) {
        format(name, value, f); // throws with the reason
    }
    m_buf += '<';
    m_buf += name;
    m_buf += '>';
    appendAmount(value, places);
    m_buf += "</";
    m_buf += name;
    m_buf += '>';
}

void XmlOut::money(const char* name, const std::optional<Money>& value, NfeFieldFormat f)
{
    if (value)
        money(name, *value, f);
}

void XmlOut::places(const char* name, Money value, int n)
{
    if (value.rounded(n, Rounding::Truncate) != value || value.isNegative())
        fail(name, QStringLiteral("valor %1 inválido com %2 casas decimais").arg(value.toPlain(4)).arg(n));
    m_buf += '<';
    m_buf += name;
    m_buf += '>';
    appendAmount(value, n);
    m_buf += "</";
    m_buf += name;
    m_buf += '>';
}

void XmlOut::unitValue(const char* name, const ExactDecimal& value)
{
    const auto t = value.toText(10);
    if (!t || value.units() < 0)
        fail(name, QStringLiteral("valor unitário inválido"));
    element(name, t->toLatin1());
}

QString XmlOut::formatDateTime(const QDateTime& value)
{
    const int offset = value.offsetFromUtc();
    // Keeps the clock time and fixes the offset, so the text and its suffix describe the same
    // moment: an offset of -10800 seconds is -180 minutes and gives the suffix -03:00.
    const QDateTime local = value.toOffsetFromUtc(offset);
    const int minutes = offset / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(qAbs(minutes) / 60, 2, 10, QLatin1Char('0'))
              .arg(qAbs(minutes) % 60, 2, 10, QLatin1Char('0'));
}

void XmlOut::dateTime(const char* name, const QDateTime& value, bool always)
{
    // An invalid value is an error only when the field is required; otherwise the element is left
    // out.
    if (!value.isValid()) {
        if (always)
            fail(name, QStringLiteral("data e hora não informadas"));
        return;
    }
    text(name, formatDateTime(value), true);
}

void XmlOut::date(const char* name, const QDate& value, bool always)
{
    if (!value.isValid()) {
        if (always)
            fail(name, QStringLiteral("data não informada"));
        return;
    }
    text(name, value.toString(QStringLiteral("yyyy-MM-dd")), true);
}

} // namespace fiscal_detail
