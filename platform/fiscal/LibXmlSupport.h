#pragma once
// Private helpers of the fiscal layer around libxml2 and xmlsec: owners of parsed
// documents, the safe parse every outside text goes through, the process-wide
// xmlsec start and serialisation of a node as it stands. Included by the layer's
// .cpp files only.

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

#include <memory>

namespace fiscal_detail {

struct XmlDocFree { void operator()(xmlDoc* d) const { xmlFreeDoc(d); } };
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Bounds on a text from outside, checked while it is parsed: the parse stops at
// the first element nested deeper than `maxDepth` or at the element named
// `countedElement` beyond `maxCount` of them.
struct XmlLimits {
    int maxDepth = 64;
    const char* countedElement = nullptr;
    int maxCount = 0;
    QString countRefusal; // the message when there are more
};

// Parses without network access, entity expansion or a document type: the parse
// stops at a DOCTYPE (no fiscal message carries one), before anything it declares
// is read. The encoding is the one the text declares (or its byte-order mark),
// UTF-8 when it declares none; bytes that are not of that encoding are refused.
// Throws XmlMalformed, and DocumentInvalid for a text beyond `limits`.
XmlDocPtr ParseXml(const QByteArray& xml, const XmlLimits& limits = {});

// The node and its subtree as UTF-8, without an XML declaration.
QByteArray SerializeNode(xmlNode* node);

// Starts libxml2 and xmlsec with OpenSSL once per process; xmlsec writes base64
// and its templates without line breaks, as the authorities expect.
void EnsureXmlSecurity();

// The first element below (and including) `from` with this local name.
xmlNode* FindElement(xmlNode* from, const char* localName);
QString AttributeText(xmlNode* node, const char* name);
QString NodeText(xmlNode* node);
QString LocalName(xmlNode* node);

} // namespace fiscal_detail
