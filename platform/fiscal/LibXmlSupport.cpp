/*
 * Wraps libxml2 and xmlsec for the layer: one guarded parse, a few readers of nodes, and the start
 * of the signing library. ParseXml puts its own SAX handlers in front of the library's, so that
 * depth, element count and DOCTYPE are judged while the tree is still being built. The handlers
 * share a ParseGuard on ParseXml's stack and leave their reason there; ParseXml throws only after
 * the C parser has returned, so no exception crosses its frames.
 */
#include "platform/fiscal/LibXmlSupport.h"

#include "platform/fiscal/FiscalError.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <xmlsec/base64.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>

namespace fiscal_detail {

namespace {

void SilentXmlSecErrors(const char*, int, const char*, const char*, const char*, int, const char*)
{
    // Failures reach the caller as FiscalErrors; nothing is printed.
}

} // namespace

void EnsureXmlSecurity()
{
    // The library may be shared with another copy of this layer that a plug-in
    // brought in (the SAT unit's emulator) and that is gone by now: its callback is
    // replaced by this copy's before anything can report through it.
    xmlSecErrorsSetCallback(SilentXmlSecErrors);
    static std::once_flag once;
    // If the start throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecOpenSSLAppInit(nullptr) < 0
            || xmlSecOpenSSLInit() < 0)
            throw FiscalError(FiscalErrorKind::SignatureFailed, QStringLiteral("Falha ao iniciar a assinatura XML"));
        // One line however long the value: xmlsec wants a positive width.
        xmlSecBase64SetDefaultLineSize(1 << 24);
        xmlSecSetDefaultLineFeed(reinterpret_cast<const xmlChar*>(""));
    });
}

namespace {

// What the parse's own callbacks watch; reached through the context's user slot.
struct ParseGuard {
    const XmlLimits* limits = nullptr;
    // The library's own handlers, which build the tree; the guarded ones call on to them.
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
    int depth = 0;
    int counted = 0;
    FiscalErrorKind kind = FiscalErrorKind::XmlMalformed;
    // Empty as long as no limit was broken; ParseXml takes any text here as a refusal.
    QString refusal;
};

ParseGuard* GuardOf(void* ctx)
{
    return static_cast<ParseGuard*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// Keeps the first reason only, so a later callback cannot replace it.
void Stop(void* ctx, ParseGuard* guard, FiscalErrorKind kind, const QString& why)
{
    if (guard->refusal.isEmpty()) {
        guard->kind = kind;
        guard->refusal = why;
    }
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Called where the DOCTYPE begins, before its declarations are read.
void RefuseDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    Stop(ctx, GuardOf(ctx), FiscalErrorKind::XmlMalformed, QStringLiteral("XML com declaração DOCTYPE não é aceito"));
}

void GuardedStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                  const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes)
{
    ParseGuard* g = GuardOf(ctx);
    // The root is depth 1, so with a maxDepth of 64 the 65th nested level stops the parse.
    if (++g->depth > g->limits->maxDepth) {
        Stop(ctx, g, FiscalErrorKind::DocumentInvalid,
             QStringLiteral("XML com elementos aninhados além do leiaute (mais de %1 níveis)").arg(g->limits->maxDepth));
        return;
    }
    // Matches the local name in whatever namespace, and counts over the whole document.
    if (g->limits->countedElement && xmlStrEqual(localname, reinterpret_cast<const xmlChar*>(g->limits->countedElement))
        && ++g->counted > g->limits->maxCount) {
        Stop(ctx, g, FiscalErrorKind::DocumentInvalid, g->limits->countRefusal);
        return;
    }
    // Reached only within the limits: a refused element never enters the tree.
    g->start(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
}

// Undoes the step of GuardedStart, so that depth counts open elements and siblings do not add up.
void GuardedEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    ParseGuard* g = GuardOf(ctx);
    --g->depth;
    g->end(ctx, localname, prefix, uri);
}

} // namespace

// Order matters throughout: the original handlers are saved before they are replaced, and the
// context is freed before guard goes out of scope.
XmlDocPtr ParseXml(const QByteArray& xml, const XmlLimits& limits)
{
    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        throw FiscalError(FiscalErrorKind::XmlMalformed, QStringLiteral("Falha ao ler o XML"));
    ParseGuard guard;
    guard.limits = &limits;
    guard.start = ctxt->sax->startElementNs;
    guard.end = ctxt->sax->endElementNs;
    ctxt->_private = &guard;
    ctxt->sax->internalSubset = RefuseDocumentType;
    ctxt->sax->externalSubset = nullptr;
    ctxt->sax->startElementNs = GuardedStart;
    ctxt->sax->endElementNs = GuardedEnd;
    // No encoding is imposed: a file written as ISO-8859-1 says so in its declaration.
    XmlDocPtr doc(xmlCtxtReadMemory(ctxt, xml.constData(), int(xml.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR));
    QString detail;
    if (!doc && guard.refusal.isEmpty()) {
        // The message belongs to the context, so it is copied before the context is freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        if (e && e->message)
            detail = QStringLiteral(" (linha %1: %2)").arg(e->line).arg(QString::fromUtf8(e->message).trimmed());
    }
    xmlFreeParserCtxt(ctxt);
    // Tested before doc, so that a stopped parse reports its limit and not merely malformed XML.
    if (!guard.refusal.isEmpty())
        throw FiscalError(guard.kind, guard.refusal);
    if (!doc)
        throw FiscalError(FiscalErrorKind::XmlMalformed, QStringLiteral("XML mal formado") + detail);
    if (doc->intSubset || doc->extSubset)
        throw FiscalError(FiscalErrorKind::XmlMalformed, QStringLiteral("XML com declaração DOCTYPE não é aceito"));
    if (!xmlDocGetRootElement(doc.get()))
        throw FiscalError(FiscalErrorKind::XmlMalformed, QStringLiteral("XML sem elemento raiz"));
    return doc;
}

QByteArray SerializeNode(xmlNode* node)
{
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    xmlSaveTree(save, node);
    // Closing flushes the pending output into buf; read earlier, the content could be cut short.
    xmlSaveClose(save);
    QByteArray out(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return out;
}

// Searches in document order, each element before its children and those before the next sibling.
// The siblings after `from` are searched too, not only its subtree. A null `from` gives null.
xmlNode* FindElement(xmlNode* from, const char* localName)
{
    for (xmlNode* n = from; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(localName)))
            return n;
        if (xmlNode* found = FindElement(n->children, localName))
            return found;
    }
    return nullptr;
}

QString AttributeText(xmlNode* node, const char* name)
{
    // xmlGetProp returns a copy of its own, released with xmlFree; null means the attribute is
    // absent.
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v)
        return {};
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Joins the text of all descendants, not just the node's direct text.
QString NodeText(xmlNode* node)
{
    xmlChar* v = xmlNodeGetContent(node);
    if (!v)
        return {};
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

QString LocalName(xmlNode* node)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(node->name));
}

} // namespace fiscal_detail
