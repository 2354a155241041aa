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

// Parses without network access, entity expansion or a document type: a text with
// a DOCTYPE is refused, since no fiscal message carries one. Throws XmlMalformed.
XmlDocPtr ParseXml(const QByteArray& xml);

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
