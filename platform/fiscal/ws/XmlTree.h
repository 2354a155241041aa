#pragma once
// A small read-only tree of an XML text, for reading the authorities' messages:
// elements by local name with their namespace, attributes, direct text and the
// offsets of each element in the source, so that a part (a protocol, an event
// answer) can be taken out exactly as it was sent, signature and all, instead of
// being written anew. Value type; parsing throws FiscalServiceError of the kind the
// caller names, with the parser's message and line.

#include "platform/fiscal/ws/FiscalServiceError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class XmlTree final
{
public:
    struct Node {
        QString name; // local name
        QString ns;   // namespace URI
        QList<std::pair<QString, QString>> attributes; // local name and value, in order
        QString text; // character data directly inside, trimmed
        std::vector<Node> children;
        qsizetype begin = 0; // offset of "<" of the start tag in source()
        qsizetype end = 0;   // offset just after the end tag

        const Node* child(const QString& localName) const;
        QList<const Node*> childrenNamed(const QString& localName) const;
        // Text of the child (empty when absent).
        QString childText(const QString& localName) const;
        // The element at a path of local names below this one ("infProt/nProt").
        const Node* at(const QString& path) const;
        QString textAt(const QString& path) const;
        // The first element of that local name below this one, depth first.
        const Node* descendant(const QString& localName) const;
        QString attribute(const QString& localName) const;
    };

    static XmlTree parse(const QByteArray& utf8, FiscalServiceError::Kind onError);

    const Node& root() const { return m_root; }
    const QString& source() const { return *m_source; }
    // The element's own text from the source, as UTF-8.
    QByteArray slice(const Node& node) const;
    // The same, with the element's namespace declared on it when it was inherited,
    // so that the text stands (and its signature verifies) on its own.
    QByteArray standaloneSlice(const Node& node) const;

private:
    Node m_root;
    std::shared_ptr<QString> m_source;
};
