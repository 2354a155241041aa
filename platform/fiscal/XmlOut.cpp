#include "platform/fiscal/XmlOut.h"

#include "platform/fiscal/FiscalError.h"

namespace fiscal_detail {

void XmlOut::open(const char* name, const QByteArray& attributes)
{
    m_buf += '<';
    m_buf += name;
    if (!attributes.isEmpty()) {
        m_buf += ' ';
        m_buf += attributes;
    }
    m_buf += '>';
    QString step = QString::fromLatin1(name);
    if (step == QLatin1String("det") && m_item > 0)
        step += QStringLiteral("[%1]").arg(m_item);
    m_path << step;
}

void XmlOut::close(const char* name)
{
    m_buf += "</";
    m_buf += name;
    m_buf += '>';
    if (!m_path.isEmpty())
        m_path.removeLast();
}

QString XmlOut::clean(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return out.trimmed();
}

QByteArray XmlOut::escaped(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains('&') && !utf8.contains('<') && !utf8.contains('>') && !utf8.contains('"'))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 16);
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void XmlOut::text(const char* name, const QString& value, bool always)
{
    const QString v = clean(value);
    if (v.isEmpty() && !always)
        return;
    m_buf += '<';
    m_buf += name;
    m_buf += '>';
    m_buf += escaped(v);
    m_buf += "</";
    m_buf += name;
    m_buf += '>';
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
    text(name, format(name, value, f), true);
}

void XmlOut::money(const char* name, const std::optional<Money>& value, NfeFieldFormat f)
{
    if (value)
        money(name, *value, f);
}

void XmlOut::places(const char* name, Money value, int n)
{
    if (value.rounded(n, Rounding::Truncate) != value)
        fail(name, QStringLiteral("valor %1 tem mais de %2 casas decimais").arg(value.toPlain(4)).arg(n));
    text(name, value.toPlain(n), true);
}

void XmlOut::unitValue(const char* name, const ExactDecimal& value)
{
    const auto t = value.toText(10);
    if (!t || value.units() < 0)
        fail(name, QStringLiteral("valor unitário inválido"));
    text(name, *t, true);
}

QString XmlOut::formatDateTime(const QDateTime& value)
{
    const int offset = value.offsetFromUtc();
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
