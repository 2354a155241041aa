/*
 * Reads values from the direct children of one libxml2 element: plain text, decimals, money and
 * dates. The typed readers go through child or text, so a missing element and an empty one give
 * the same empty result. Names are compared without their namespace.
 */
#include "platform/fiscal/XmlIn.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"

namespace fiscal_detail {

QString XmlIn::name() const
{
    return m_node ? LocalName(m_node) : QString();
}

XmlIn XmlIn::child(const char* name) const
{
    if (!m_node)
        return {};
    for (xmlNode* n = m_node->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name)))
            return XmlIn(n);
    return {};
}

std::vector<XmlIn> XmlIn::children(const char* name) const
{
    std::vector<XmlIn> out;
    if (!m_node)
        return out;
    for (xmlNode* n = m_node->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && (!name || xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name))))
            out.emplace_back(n);
    return out;
}

QString XmlIn::text() const
{
    return m_node ? NodeText(m_node).trimmed() : QString();
}

QString XmlIn::attribute(const char* name) const
{
    return m_node ? AttributeText(m_node, name) : QString();
}

// A missing or blank field gives a default ExactDecimal; text that does not parse throws, with
// parent and field in the message, as in "Campo prod/qCom".
ExactDecimal XmlIn::exact(const char* name) const
{
    const XmlIn c = child(name);
    if (c.isNull() || c.text().isEmpty())
        return {};
    const auto v = ExactDecimal::parse(c.text());
    if (!v)
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("Campo %1/%2: '%3' não é um número").arg(this->name(), QString::fromLatin1(name), c.text()));
    return *v;
}

std::optional<Money> XmlIn::optMoney(const char* name) const
{
    // Tested before calling exact, which returns a value even for a missing field and so cannot
    // signal absence.
    const XmlIn c = child(name);
    if (c.isNull() || c.text().isEmpty())
        return std::nullopt;
    return exact(name).toMoney(Rounding::HalfUp);
}

QDateTime XmlIn::dateTime(const char* name) const
{
    const QString t = text(name);
    if (t.isEmpty())
        return {};
    QDateTime v = QDateTime::fromString(t, Qt::ISODate);
    // The fallback reads only the date and time to the second and drops what follows, an offset
    // included.
    if (!v.isValid())
        v = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return v;
}

QDate XmlIn::date(const char* name) const
{
    // The first ten characters are the date part, so a field holding date and time gives the day
    // as written, with no time zone conversion.
    return QDate::fromString(text(name).left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace fiscal_detail
