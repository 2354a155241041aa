/*
 * Parses a message in one pass with QXmlStreamReader into nested nodes that own their children,
 * and answers lookups on them by local name, without regard to namespace. The decoded text is kept
 * beside the nodes, because begin and end are character positions in that QString, not byte
 * positions in the input; both slice functions cut from it and encode to UTF-8 again. A node must
 * therefore be sliced by the tree it came from, or by a copy, which shares the text. Lookups
 * report absence with a null pointer or an empty string.
 */
#include "platform/fiscal/ws/XmlTree.h"

#include <QStringList>
#include <QXmlStreamReader>

XmlTree XmlTree::parse(const QByteArray& utf8, FiscalServiceError::Kind onError)
{
    XmlTree tree;
    tree.m_source = std::make_shared<QString>(QString::fromUtf8(utf8));
    QXmlStreamReader reader(*tree.m_source);
    // Holds the open elements, outermost first, as pointers into their parents' child vectors. A
    // push_back may move the siblings in that vector, but those are closed by then and no longer
    // on the stack, so the pointers kept here stay valid.
    std::vector<Node*> stack;
    bool haveRoot = false;
    qsizetype tokenStart = 0;
    // A document names a handful of namespaces over and over: one shared text each.
    QList<QString> namespaces;
    auto shared = [&namespaces](QStringView uri) {
        for (const QString& n : namespaces) {
            if (n == uri)
                return n;
        }
        namespaces << uri.toString();
        return namespaces.last();
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            Node node;
            node.name = reader.name().toString();
            node.ns = shared(reader.namespaceUri());
            const QXmlStreamAttributes attributes = reader.attributes();
            node.attributes.reserve(attributes.size());
            for (const QXmlStreamAttribute& a : attributes)
                node.attributes.append({a.name().toString(), a.value().toString()});
            node.begin = tokenStart;
            Node* placed;
            if (stack.empty()) {
                if (haveRoot)
                    break; // the reader reports a second root as an error below
                tree.m_root = std::move(node);
                haveRoot = true;
                placed = &tree.m_root;
            } else {
                stack.back()->children.push_back(std::move(node));
                placed = &stack.back()->children.back();
            }
            stack.push_back(placed);
        } else if (token == QXmlStreamReader::EndElement) {
            stack.back()->end = reader.characterOffset();
            // Trimmed only at the end tag because text may arrive in several pieces around child
            // elements: " x " and " y " join to " x  y " and become "x  y", keeping the spaces
            // between the pieces.
            stack.back()->text = stack.back()->text.trimmed();
            stack.pop_back();
        } else if (token == QXmlStreamReader::Characters && !stack.empty()) {
            stack.back()->text += reader.text();
        }
        // The end of this token is the start of the next, which is how a StartElement learns the
        // position of its "<".
        tokenStart = reader.characterOffset();
    }
    if (reader.hasError() || !haveRoot)
        throw FiscalServiceError(onError, reader.hasError()
                                              ? QStringLiteral("XML inválido (linha %1): %2")
                                                    .arg(reader.lineNumber())
                                                    .arg(reader.errorString())
                                              : QStringLiteral("XML vazio"));
    return tree;
}

QByteArray XmlTree::slice(const Node& node) const
{
    return m_source->mid(node.begin, node.end - node.begin).toUtf8();
}

QByteArray XmlTree::standaloneSlice(const Node& node) const
{
    QString text = m_source->mid(node.begin, node.end - node.begin);
    if (node.ns.isEmpty())
        return text.toUtf8();
    qsizetype nameEnd = 1;
    while (nameEnd < text.size() && !text.at(nameEnd).isSpace() && text.at(nameEnd) != QLatin1Char('>') &&
           text.at(nameEnd) != QLatin1Char('/'))
        ++nameEnd;
    const QString qualified = text.mid(1, nameEnd - 1);
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    // The declaration needed depends on the tag's prefix: "<infProt Id=..." needs xmlns, while
    // "<ds:Signature" needs xmlns:ds.
    const QString attribute = colon < 0 ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + qualified.left(colon);
    const qsizetype tagEnd = text.indexOf(QLatin1Char('>'));
    const QString startTag = text.left(tagEnd);
    // The "=" belongs to the match, so that a declared xmlns:ds is not taken for a plain xmlns.
    const bool declared = startTag.contains(QLatin1Char(' ') + attribute + QLatin1Char('=')) ||
                          startTag.contains(QLatin1Char('\n') + attribute + QLatin1Char('='));
    if (!declared)
        text.insert(nameEnd, QLatin1Char(' ') + attribute + QStringLiteral("=\"") + node.ns + QLatin1Char('"'));
    return text.toUtf8();
}

QString XmlTree::Node::attribute(const QString& localName) const
{
    for (const auto& a : attributes) {
        if (a.first == localName)
            return a.second;
    }
    return QString();
}

const XmlTree::Node* XmlTree::Node::child(const QString& localName) const
{
    for (const Node& c : children) {
        if (c.name == localName)
            return &c;
    }
    return nullptr;
}

QList<const XmlTree::Node*> XmlTree::Node::childrenNamed(const QString& localName) const
{
    QList<const Node*> list;
    for (const Node& c : children) {
        if (c.name == localName)
            list << &c;
    }
    return list;
}

QString XmlTree::Node::childText(const QString& localName) const
{
    const Node* c = child(localName);
    return c ? c->text : QString();
}

// Takes the first matching child at each step and does not go back to try a later sibling. Empty
// parts are skipped, so an empty path gives this node itself.
const XmlTree::Node* XmlTree::Node::at(const QString& path) const
{
    const Node* n = this;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        n = n->child(part);
        if (!n)
            return nullptr;
    }
    return n;
}

QString XmlTree::Node::textAt(const QString& path) const
{
    const Node* n = at(path);
    return n ? n->text : QString();
}

// A match deep inside the first child comes before a direct match in the second, since each child
// is searched to the bottom before the next.
const XmlTree::Node* XmlTree::Node::descendant(const QString& localName) const
{
    for (const Node& c : children) {
        if (c.name == localName)
            return &c;
        if (const Node* d = c.descendant(localName))
            return d;
    }
    return nullptr;
}
