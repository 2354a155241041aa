/*
 * Appends XML to a byte buffer through chained calls and provides the date and declaration helpers
 * used around it. Text and attribute values are escaped on the way in, while raw fragments go in
 * unescaped. No stack of open elements is kept, so the caller must match each open with its close.
 */
#include "platform/fiscal/ws/XmlBuilder.h"

XmlBuilder& XmlBuilder::open(const char* name, std::initializer_list<std::pair<const char*, QString>> attributes)
{
    m_bytes += '<';
    m_bytes += name;
    for (const auto& a : attributes) {
        m_bytes += ' ';
        m_bytes += a.first;
        m_bytes += "=\"";
        m_bytes += escape(a.second).toUtf8();
        m_bytes += '"';
    }
    m_bytes += '>';
    return *this;
}

XmlBuilder& XmlBuilder::close(const char* name)
{
    m_bytes += "</";
    m_bytes += name;
    m_bytes += '>';
    return *this;
}

XmlBuilder& XmlBuilder::element(const char* name, const QString& text)
{
    open(name);
    m_bytes += escape(text).toUtf8();
    return close(name);
}

XmlBuilder& XmlBuilder::optional(const char* name, const QString& text)
{
    return text.isEmpty() ? *this : element(name, text);
}

XmlBuilder& XmlBuilder::raw(const QByteArray& xml)
{
    // Dropping the fragment's declaration leaves the one that document() adds as the only one.
    m_bytes += WithoutXmlDeclaration(xml);
    return *this;
}

QByteArray XmlBuilder::document() const
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + m_bytes;
}

QString XmlBuilder::escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Working one character at a time keeps the inserted ampersands from being escaped again: a<b
    // becomes a&lt;b, not a&amp;lt;b.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString FormatFiscalDateTime(const QDateTime& when)
{
    const int offset = when.offsetFromUtc();
    // The sign is written apart from the absolute value: an offset of -10800 seconds gives 180
    // minutes and -03:00, and -1800 gives -00:30, where the zero hours alone would lose the sign.
    const int minutes = qAbs(offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Trims only the ends and the declaration; the bytes between stay as they are, which a signature
// over them depends on.
QByteArray WithoutXmlDeclaration(const QByteArray& xml)
{
    qsizetype start = 0;
    auto skipBlanks = [&] {
        while (start < xml.size() && (xml.at(start) == ' ' || xml.at(start) == '\n' || xml.at(start) == '\r' ||
                                      xml.at(start) == '\t'))
            ++start;
    };
    if (xml.startsWith("\xEF\xBB\xBF"))
        start = 3;
    skipBlanks();
    if (xml.mid(start, 5) == "<?xml") {
        const qsizetype end = xml.indexOf("?>", start);
        // A declaration that is never closed is left in place.
        if (end >= 0)
            start = end + 2;
        skipBlanks();
    }
    qsizetype stop = xml.size();
    while (stop > start && (xml.at(stop - 1) == '\n' || xml.at(stop - 1) == '\r' || xml.at(stop - 1) == ' '))
        --stop;
    return xml.mid(start, stop - start);
}
