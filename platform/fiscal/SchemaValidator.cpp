/*
 * Validates fiscal XML documents against XSD schemas held in the program's resources and turns
 * libxml2's errors into Portuguese messages with an element path. The schema is chosen by the root
 * element and, for some events, by the event type. The text is first validated as a stream; when
 * that does not confirm it, a tree is built and validated to collect the failures with their
 * places. Schemas under "mdfe/" get a further pass over the parts that the main schema leaves
 * open. Parsed schemas stay in a process-wide cache behind a mutex, and LoadSchema registers the
 * resources and input callbacks before it parses the first one.
 */
#include "platform/fiscal/SchemaValidator.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include <cstring>
#include <mutex>

using namespace fiscal_detail;

// Stands outside any namespace because Q_INIT_RESOURCE declares the resource's init function where
// it is used; inside one, the name would not link.
static void InitFiscalSchemaResources()
{
    Q_INIT_RESOURCE(fiscal_schemas);
}

namespace {

// The schemas live in the layer's resources; libxml2 reads them, and the files they
// include, through these callbacks under the "qrc:" scheme.
const char kScheme[] = "qrc:";
// Base of the URL given to libxml2. Relative includes in a schema resolve against it and so stay
// under "qrc:", where the callbacks below answer them.
const char kSchemaRoot[] = "qrc:/fiscal/schemas/";
// The MDF-e's schemas sit in a folder of their own: some of their file names are
// also the NF-e's.
const char kManifestFolder[] = "mdfe/";
// Declared on the parts that OpenPartsValidWithoutTree cuts out of the text, which lose the
// declaration inherited from the document's root.
const char kManifestNamespace[] = "http://www.portalfiscal.inf.br/mdfe";

// Tells libxml2 whether these callbacks serve the URI. sizeof counts the closing zero, so the
// comparison covers the 4 characters of "qrc:".
int MatchResource(const char* uri)
{
    return uri && std::strncmp(uri, kScheme, sizeof kScheme - 1) == 0;
}

void* OpenResource(const char* uri)
{
    // Swaps the scheme for Qt's resource prefix: "qrc:/fiscal/schemas/nfe_v4.00.xsd" becomes
    // ":/fiscal/schemas/nfe_v4.00.xsd".
    auto* file = new QFile(QLatin1Char(':') + QString::fromUtf8(uri + sizeof kScheme - 1));
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    // libxml2 keeps this pointer as its context and hands it to ReadResource and, at the end, to
    // CloseResource, which deletes it.
    return file;
}

// QFile::read and libxml2 agree on the result: the number of bytes read, 0 at the end, -1 on an
// error.
int ReadResource(void* context, char* buffer, int len)
{
    return int(static_cast<QFile*>(context)->read(buffer, len));
}

int CloseResource(void* context)
{
    delete static_cast<QFile*>(context);
    return 0;
}

// Parsed schemas by file name relative to the schema folder. The cache owns them; callers get
// plain pointers that stay valid because entries are not removed before exit.
struct SchemaCache {
    std::mutex lock;
    QHash<QString, xmlSchemaPtr> schemas;
    // The parsed schemas live as long as the process; they are freed with the cache
    // at exit, so that the leak checker sees no lost documents.
    ~SchemaCache()
    {
        for (xmlSchemaPtr s : std::as_const(schemas))
            xmlSchemaFree(s);
    }
};

SchemaCache& Cache()
{
    static SchemaCache cache;
    return cache;
}

// Returns the parsed schema for a name such as "nfe_v4.00.xsd" or "mdfe/mdfe_v3.00.xsd", parsing
// it on first use. Throws SchemaUnavailable when the name is not in the resources or the schema
// does not parse; a failure is not cached.
xmlSchemaPtr LoadSchema(const QString& file)
{
    static std::once_flag once;
    // libxml2's callback table is global to the process, so the entry is added once. It has to be
    // there before the first xmlSchemaParse, which opens "qrc:" URLs through it.
    std::call_once(once, [] {
        InitFiscalSchemaResources();
        xmlInitParser();
        xmlRegisterInputCallbacks(MatchResource, OpenResource, ReadResource, CloseResource);
    });
    SchemaCache& cache = Cache();
    // Held through the parse as well, so two threads that ask for the same new schema do not both
    // parse it and overwrite each other's entry.
    std::lock_guard<std::mutex> guard(cache.lock);
    if (xmlSchemaPtr s = cache.schemas.value(file))
        return s;
    // One leading "mdfe/" is dropped before the test for slashes: "mdfe/mdfe_v3.00.xsd" leaves
    // "mdfe_v3.00.xsd" and passes, while "mdfe/a/b.xsd" or "../b.xsd" still holds a slash and is
    // refused.
    const QString plain = file.startsWith(QLatin1String(kManifestFolder)) ? file.mid(int(sizeof kManifestFolder) - 1) : file;
    if (plain.contains(QLatin1Char('/')) || !QFile::exists(QStringLiteral(":/fiscal/schemas/") + file))
        throw FiscalError(FiscalErrorKind::SchemaUnavailable, QStringLiteral("Schema %1 não disponível").arg(file));
    const QByteArray url = QByteArray(kSchemaRoot) + file.toUtf8();
    xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(url.constData());
    // The empty handler keeps libxml2 from printing parse errors; a failure shows as a null schema
    // below.
    xmlSchemaSetParserStructuredErrors(pctxt, [](void*, xmlErrorPtr) {}, nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(pctxt);
    xmlSchemaFreeParserCtxt(pctxt);
    if (!schema)
        throw FiscalError(FiscalErrorKind::SchemaUnavailable, QStringLiteral("Schema %1 não pôde ser carregado").arg(file));
    cache.schemas.insert(file, schema);
    return schema;
}

// Climbs from the node to the root and builds a path such as "/NFe/infNFe/det[2]/prod/NCM". The
// climb ends at the document node, which is not an element.
QString ElementPath(xmlNode* node)
{
    QStringList parts;
    for (xmlNode* n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        QString part = LocalName(n);
        // A det step is numbered by its own nItem attribute rather than by its position, so the
        // path names the item as the document does.
        if (part == QLatin1String("det")) {
            const QString item = AttributeText(n, "nItem");
            if (!item.isEmpty())
                part += QStringLiteral("[%1]").arg(item);
        } else {
            // Other steps get a 1-based position among the siblings of the same name, and only
            // where there are several: the second of three gets "[2]", a lone one gets nothing.
            int index = 0;
            int count = 0;
            for (xmlNode* s = n->parent ? n->parent->children : nullptr; s; s = s->next) {
                if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, n->name)) {
                    ++count;
                    if (s == n)
                        index = count;
                }
            }
            if (count > 1)
                part += QStringLiteral("[%1]").arg(index);
        }
        parts.prepend(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// The last two steps of the path, without positions: "emit/CNPJ", "prod/NCM".
QString FieldName(const QString& path)
{
    static const QRegularExpression position(QStringLiteral("\\[\\d+\\]"));
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& p : parts)
        p.remove(position);
    if (parts.size() >= 2)
        return parts[parts.size() - 2] + QLatin1Char('/') + parts.last();
    // A path of one step gives that step; an empty path gives an empty string, because value()
    // tolerates a missing index.
    return parts.value(0);
}

// Pulls the expected names out of libxml2's text and strips their namespaces: "Expected is one of
// ( {ns}CNPJ, {ns}CPF )" gives "CNPJ, CPF". Without such a list the result is empty.
QString Expected(const QString& raw)
{
    static const QRegularExpression expected(QStringLiteral("Expected is (?:one of )?\\( (.*) \\)"));
    static const QRegularExpression ns(QStringLiteral("\\{[^}]*\\}"));
    QString list = expected.match(raw).captured(1);
    return list.remove(ns);
}

// Recognises libxml2's English messages by their wording and rewrites them for the user. The tests
// run from the specific to the general, and the first that matches decides; a text that none
// recognises is quoted whole.
QString Describe(const QString& field, const QString& raw)
{
    static const QRegularExpression value(QStringLiteral("The value '([^']*)'"));
    static const QRegularExpression notValid(QStringLiteral("'([^']*)' is not a valid value"));
    // Captures the actual and the allowed length: from "length of '70'; this exceeds the allowed
    // maximum length of '60'" come 70 and 60, and the message reads "tamanho 70 maior que o máximo
    // de 60".
    static const QRegularExpression length(QStringLiteral("length of '(\\d+)'.*allowed (?:maximum|minimum) length of '(\\d+)'"));
    static const QRegularExpression attribute(QStringLiteral("The attribute '([^']*)' is required"));
    const QString head = QStringLiteral("Campo %1: ").arg(field);
    if (raw.contains(QLatin1String("[facet 'maxLength']")) || raw.contains(QLatin1String("[facet 'minLength']"))) {
        const auto m = length.match(raw);
        const bool max = raw.contains(QLatin1String("maxLength"));
        return head + (max ? QStringLiteral("tamanho %1 maior que o máximo de %2") : QStringLiteral("tamanho %1 menor que o mínimo de %2"))
                          .arg(m.captured(1), m.captured(2));
    }
    if (raw.contains(QLatin1String("[facet 'pattern']")))
        return head + QStringLiteral("valor '%1' fora do formato exigido").arg(value.match(raw).captured(1));
    if (raw.contains(QLatin1String("[facet 'enumeration']")))
        return head + QStringLiteral("valor '%1' não permitido").arg(value.match(raw).captured(1));
    if (raw.contains(QLatin1String("is not a valid value")))
        return head + QStringLiteral("valor '%1' inválido").arg(notValid.match(raw).captured(1));
    if (raw.contains(QLatin1String("Missing child element")))
        return head + QStringLiteral("falta o campo %1").arg(Expected(raw));
    if (raw.contains(QLatin1String("This element is not expected"))) {
        // Empty when libxml2 names no alternative; the message then says that the field does not
        // belong in the group.
        const QString expected = Expected(raw);
        return head + (expected.isEmpty() ? QStringLiteral("campo não previsto neste grupo")
                                          : QStringLiteral("campo fora de ordem ou não previsto; esperado: %1").arg(expected));
    }
    if (const auto m = attribute.match(raw); m.hasMatch())
        return head + QStringLiteral("falta o atributo %1").arg(m.captured(1));
    if (raw.contains(QLatin1String("No matching global declaration")))
        return head + QStringLiteral("elemento raiz não previsto no schema");
    return head + QStringLiteral("valor inválido (%1)").arg(raw);
}

// Reached from the error callback through its user pointer; gathers failures in the order in which
// libxml2 reports them.
struct Collector {
    QList<SchemaFailure> failures;
};

// Called by libxml2 once per error during a tree validation; user is the Collector. The path and
// field come from the error's node, so an error without an element leaves both empty.
void OnValidationError(void* user, xmlErrorPtr error)
{
    auto* c = static_cast<Collector*>(user);
    SchemaFailure f;
    f.detail = QString::fromUtf8(error->message ? error->message : "").trimmed();
    f.line = error->line;
    auto* node = static_cast<xmlNode*>(error->node);
    if (node && node->type == XML_ELEMENT_NODE) {
        f.path = ElementPath(node);
        f.field = FieldName(f.path);
        // An attribute's failure is reported on its element; its name is in the text.
        static const QRegularExpression attribute(QStringLiteral("^Element '[^']*', attribute '([^']+)'"));
        // An error on attribute Id of infNFe turns the path "/NFe/infNFe" into "/NFe/infNFe/@Id"
        // and the field "NFe/infNFe" into "NFe/infNFe/@Id".
        if (const auto m = attribute.match(f.detail); m.hasMatch()) {
            f.path += QStringLiteral("/@") + m.captured(1);
            f.field += QStringLiteral("/@") + m.captured(1);
        }
    }
    // Built after the attribute's name has been added to the field, so the message carries it too.
    f.message = Describe(f.field.isEmpty() ? QStringLiteral("(documento)") : f.field, f.detail);
    c->failures << f;
}

// Validation while reading, with no tree built: the quick answer for the common
// case of a valid document. Texts with a document type never take this path.
bool ValidWithoutTree(xmlSchemaPtr schema, const QByteArray& xml)
{
    // False here means "not confirmed", not "invalid": the caller goes on to the tree, which gives
    // the verdict.
    if (xml.contains("<!DOCTYPE") || xml.contains("<!ENTITY"))
        return false;
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
    // Errors are dropped on this pass; validate collects them on the tree, where they have an
    // element to point to.
    xmlSchemaSetValidStructuredErrors(vctxt, [](void*, xmlErrorPtr) {}, nullptr);
    xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(xml.constData(), xml.size(), XML_CHAR_ENCODING_NONE);
    xmlSAXHandler sax{};
    // libxml2 accepts the handler for streaming validation only when it is marked as SAX2; its
    // callbacks stay null because no events are wanted.
    sax.initialized = XML_SAX2_MAGIC;
    const int rc = input ? xmlSchemaValidateStream(vctxt, input, XML_CHAR_ENCODING_NONE, &sax, nullptr) : -1;
    xmlSchemaFreeValidCtxt(vctxt);
    // Positive codes stand for validation errors and negative ones for internal failures, among
    // them a missing input buffer; both count as not confirmed.
    return rc == 0;
}

// The MDF-e leaves its modal and its events' details open in the document's
// schema: each has a schema of its own, applied here to the element as it stands.
QString NestedSchemaByName(const QString& name)
{
    static const QHash<QString, QString> modals{
        {QStringLiteral("rodo"), QStringLiteral("mdfe/mdfeModalRodoviario_v3.00.xsd")},
        {QStringLiteral("aereo"), QStringLiteral("mdfe/mdfeModalAereo_v3.00.xsd")},
        {QStringLiteral("aquav"), QStringLiteral("mdfe/mdfeModalAquaviario_v3.00.xsd")},
        {QStringLiteral("ferrov"), QStringLiteral("mdfe/mdfeModalFerroviario_v3.00.xsd")},
    };
    if (modals.contains(name))
        return modals.value(name);
    // Any other name is tried as an event's detail: a part named X has a schema if
    // "mdfe/X_v3.00.xsd" exists. The lookup needs the resources registered, which validate has
    // done through LoadSchema before it gets here.
    const QString event = QStringLiteral("mdfe/") + name + QStringLiteral("_v3.00.xsd");
    return QFile::exists(QStringLiteral(":/fiscal/schemas/") + event) ? event : QString();
}

QString NestedSchema(xmlNode* part)
{
    return NestedSchemaByName(LocalName(part));
}

// Gathers, in document order, the first element inside each infModal and detEvento, walking
// siblings in the loop and children by recursion. The pointers belong to the document and are
// valid only while it lives.
void CollectOpenParts(xmlNode* from, QList<xmlNode*>& parts)
{
    for (xmlNode* n = from; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>("infModal")) ||
            xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>("detEvento"))) {
            for (xmlNode* c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE) {
                    // Text and comments ahead of the element are passed over; a holder without any
                    // element adds nothing.
                    parts << c;
                    break;
                }
            // The inside of a holder is not searched further; its part is validated as a whole by
            // its own schema.
            continue;
        }
        CollectOpenParts(n->children, parts);
    }
}

void OnValidationError(void* user, xmlErrorPtr error);

// Validates each open part against its own schema and adds its failures to the collector. A part
// whose name leads to no schema is itself a failure, not something to skip.
void ValidateOpenParts(xmlDoc* doc, Collector& collector)
{
    QList<xmlNode*> parts;
    CollectOpenParts(xmlDocGetRootElement(doc), parts);
    for (xmlNode* part : std::as_const(parts)) {
        const QString file = NestedSchema(part);
        if (file.isEmpty()) {
            SchemaFailure f;
            f.path = ElementPath(part);
            f.field = FieldName(f.path);
            f.message = QStringLiteral("Campo %1: grupo sem schema conhecido").arg(f.field);
            collector.failures << f;
            continue;
        }
        xmlSchemaPtr schema = LoadSchema(file);
        // The part is copied into a document of its own, where it can be the root that its schema
        // expects; the original tree stays as it was. The copied node belongs to the new document.
        XmlDocPtr copy(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
        xmlNode* root = xmlDocCopyNode(part, copy.get(), 1);
        xmlDocSetRootElement(copy.get(), root);
        // The part's namespace is usually declared on an ancestor, so the copy needs the
        // declarations for the namespaces that it uses.
        xmlReconciliateNs(copy.get(), root);
        // A collector of its own keeps these failures apart until their paths, which start at the
        // part, have been extended.
        Collector inner;
        xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
        xmlSchemaSetValidStructuredErrors(vctxt, OnValidationError, &inner);
        const int rc = xmlSchemaValidateDoc(vctxt, copy.get());
        xmlSchemaFreeValidCtxt(vctxt);
        // The part's failures are named where the part stands in the document.
        const QString base = ElementPath(part->parent);
        for (SchemaFailure f : std::as_const(inner.failures)) {
            // With base "/MDFe/infMDFe/infModal", a failure at "/rodo/infANTT" is reported at
            // "/MDFe/infMDFe/infModal/rodo/infANTT".
            f.path = base + f.path;
            f.field = FieldName(f.path);
            collector.failures << f;
        }
        // A rejection without any reported error still has to yield a failure, since an empty list
        // means a valid document.
        if (rc != 0 && inner.failures.isEmpty()) {
            SchemaFailure f;
            f.message = QStringLiteral("Documento rejeitado pelo schema %1").arg(file);
            collector.failures << f;
        }
    }
}

// The open parts (the modal, an event's detail) of a document that passed its own
// schema, each cut out of the text with the document's namespace declared and
// validated alone; false when one fails or cannot be cut, so that the tree names
// the failure.
bool OpenPartsValidWithoutTree(const QByteArray& xml)
{
    for (const char* holder : {"infModal", "detEvento"}) {
        const QByteArray open = QByteArray("<") + holder;
        const QByteArray close = "</" + QByteArray(holder) + '>';
        for (qsizetype at = xml.indexOf(open); at >= 0; at = xml.indexOf(open, at + 1)) {
            // Tells the holder's tag from a longer name that begins alike: "<infModal " and
            // "<infModal>" go on, "<infModalidade>" does not.
            const char after = at + open.size() < xml.size() ? xml.at(at + open.size()) : '\0';
            if (after != ' ' && after != '>')
                continue;
            // The part is taken to start at the first "<" after the holder's opening tag, and its
            // text runs up to the holder's closing tag.
            const qsizetype partBegin = xml.indexOf('<', xml.indexOf('>', at) + 1);
            const qsizetype holderEnd = xml.indexOf(close, at);
            // A "/" right after that "<" is a closing tag, so the holder has no part inside; such
            // a document is left to the tree.
            if (partBegin < 0 || holderEnd < partBegin || xml.at(partBegin + 1) == '/')
                return false;
            qsizetype nameEnd = partBegin + 1;
            while (nameEnd < xml.size() && xml.at(nameEnd) != '>' && xml.at(nameEnd) != ' ' && xml.at(nameEnd) != '/')
                ++nameEnd;
            const QByteArray name = xml.mid(partBegin + 1, nameEnd - partBegin - 1);
            // A prefix, or a namespace declared inside the part, would clash with the declaration
            // added below, so these cases go to the tree as well.
            if (name.contains(':') || xml.mid(partBegin, holderEnd - partBegin).contains("xmlns"))
                return false;
            const QString file = NestedSchemaByName(QString::fromLatin1(name));
            // This also catches a comment in front of the part: "<!-- x -->" reads as the name
            // "!--", which has no schema.
            if (file.isEmpty())
                return false;
            // Reassembles the part with the namespace put in right after its name:
            // "<rodo><a/></rodo>" becomes "<rodo xmlns=...><a/></rodo>". Attributes follow
            // unchanged, because the rest of the text is taken from nameEnd on.
            const QByteArray part =
                '<' + name + " xmlns=\"" + kManifestNamespace + '"' + xml.mid(nameEnd, holderEnd - nameEnd);
            // A second element beside the part would be included in this text and make it
            // ill-formed, which also ends in false and so in the tree.
            if (!ValidWithoutTree(LoadSchema(file), part))
                return false;
        }
    }
    return true;
}

// An absent tpEvento gives an empty type, for which schemaFor picks the general event schema.
QString FirstEventType(xmlNode* root)
{
    xmlNode* tp = FindElement(root, "tpEvento");
    return tp ? NodeText(tp).trimmed() : QString();
}

} // namespace

// Returns a file name relative to the schema folder, or an empty string for an unknown root. A
// tree is built only for roots missing from the table, or when the stream reader finds no root.
QString SchemaValidator::schemaFor(const QByteArray& xml)
{
    // The root's name is read as the text streams by: most documents are known by
    // it alone, and a large one need not become a tree for that.
    QXmlStreamReader sniff(xml);
    // Stops at the first start tag, or at the end or a syntax error; in the latter cases the name
    // stays empty.
    while (!sniff.atEnd() && sniff.readNext() != QXmlStreamReader::StartElement) {
    }
    const QString sniffed = sniff.name().toString();
    XmlDocPtr doc;
    xmlNode* root = nullptr;
    // Builds the tree on first use and returns the same root afterwards, so the name and the event
    // type can both ask for it at the cost of one parse.
    auto parsed = [&] {
        if (!doc) {
            doc = ParseXml(xml);
            root = xmlDocGetRootElement(doc.get());
        }
        return root;
    };
    const QString name = sniffed.isEmpty() ? LocalName(parsed()) : sniffed;
    // Maps root elements that need no look at the content. The "mdfe/" prefix in a value matters
    // beyond the path: validate takes it as the sign to check the open parts too.
    static const QHash<QString, QString> byRoot{
        {QStringLiteral("NFe"), QStringLiteral("nfe_v4.00.xsd")},
        {QStringLiteral("nfeProc"), QStringLiteral("procNFe_v4.00.xsd")},
        {QStringLiteral("enviNFe"), QStringLiteral("enviNFe_v4.00.xsd")},
        {QStringLiteral("retEnviNFe"), QStringLiteral("retEnviNFe_v4.00.xsd")},
        {QStringLiteral("consReciNFe"), QStringLiteral("consReciNFe_v4.00.xsd")},
        {QStringLiteral("retConsReciNFe"), QStringLiteral("retConsReciNFe_v4.00.xsd")},
        {QStringLiteral("consSitNFe"), QStringLiteral("consSitNFe_v4.00.xsd")},
        {QStringLiteral("retConsSitNFe"), QStringLiteral("retConsSitNFe_v4.00.xsd")},
        {QStringLiteral("consStatServ"), QStringLiteral("consStatServ_v4.00.xsd")},
        {QStringLiteral("retConsStatServ"), QStringLiteral("retConsStatServ_v4.00.xsd")},
        {QStringLiteral("inutNFe"), QStringLiteral("inutNFe_v4.00.xsd")},
        {QStringLiteral("retInutNFe"), QStringLiteral("retInutNFe_v4.00.xsd")},
        {QStringLiteral("ProcInutNFe"), QStringLiteral("procInutNFe_v4.00.xsd")},
        {QStringLiteral("distDFeInt"), QStringLiteral("distDFeInt_v1.01.xsd")},
        {QStringLiteral("retDistDFeInt"), QStringLiteral("retDistDFeInt_v1.01.xsd")},
        {QStringLiteral("MDFe"), QStringLiteral("mdfe/mdfe_v3.00.xsd")},
        {QStringLiteral("mdfeProc"), QStringLiteral("mdfe/procMDFe_v3.00.xsd")},
        {QStringLiteral("enviMDFe"), QStringLiteral("mdfe/enviMDFe_v3.00.xsd")},
        {QStringLiteral("retEnviMDFe"), QStringLiteral("mdfe/retEnviMDFe_v3.00.xsd")},
        {QStringLiteral("retMDFe"), QStringLiteral("mdfe/retMDFe_v3.00.xsd")},
        {QStringLiteral("consReciMDFe"), QStringLiteral("mdfe/consReciMDFe_v3.00.xsd")},
        {QStringLiteral("retConsReciMDFe"), QStringLiteral("mdfe/retConsReciMDFe_v3.00.xsd")},
        {QStringLiteral("consSitMDFe"), QStringLiteral("mdfe/consSitMDFe_v3.00.xsd")},
        {QStringLiteral("retConsSitMDFe"), QStringLiteral("mdfe/retConsSitMDFe_v3.00.xsd")},
        {QStringLiteral("consStatServMDFe"), QStringLiteral("mdfe/consStatServMDFe_v3.00.xsd")},
        {QStringLiteral("retConsStatServMDFe"), QStringLiteral("mdfe/retConsStatServMDFe_v3.00.xsd")},
        {QStringLiteral("eventoMDFe"), QStringLiteral("mdfe/eventoMDFe_v3.00.xsd")},
        {QStringLiteral("retEventoMDFe"), QStringLiteral("mdfe/retEventoMDFe_v3.00.xsd")},
        {QStringLiteral("procEventoMDFe"), QStringLiteral("mdfe/procEventoMDFe_v3.00.xsd")},
        {QStringLiteral("consMDFeNaoEnc"), QStringLiteral("mdfe/consMDFeNaoEnc_v3.00.xsd")},
        {QStringLiteral("retConsMDFeNaoEnc"), QStringLiteral("mdfe/retConsMDFeNaoEnc_v3.00.xsd")},
    };
    if (byRoot.contains(name))
        return byRoot.value(name);
    // Events have one schema per kind for the request, the answer and the record.
    const QString type = FirstEventType(parsed());
    // Chooses among four files by event type. The first two need an exact match, the third takes
    // any type that starts with "2102", such as 210200 or 210240, and the last takes the rest,
    // including an empty type.
    auto pick = [&](const char* cce, const char* cancel, const char* manifest, const char* other) {
        if (type == QLatin1String("110110"))
            return QString::fromLatin1(cce);
        if (type == QLatin1String("110111"))
            return QString::fromLatin1(cancel);
        if (type.startsWith(QLatin1String("2102")))
            return QString::fromLatin1(manifest);
        return QString::fromLatin1(other);
    };
    if (name == QLatin1String("envEvento"))
        return pick("envCCe_v1.00.xsd", "envEventoCancNFe_v1.00.xsd", "envConfRecebto_v1.00.xsd", "envEvento_v1.00.xsd");
    if (name == QLatin1String("retEnvEvento"))
        return pick("retEnvCCe_v1.00.xsd", "retEnvEventoCancNFe_v1.00.xsd", "retEnvConfRecebto_v1.00.xsd",
                    "retEnvEvento_v1.00.xsd");
    if (name == QLatin1String("procEventoNFe"))
        return pick("procCCeNFe_v1.00.xsd", "procEventoCancNFe_v1.00.xsd", "procConfRecebtoNFe_v1.00.xsd",
                    "procEventoNFe_v1.00.xsd");
    // Callers have to test for this empty name; validate(xml) turns it into a failure.
    return {};
}

// An empty list means valid. LoadSchema comes first and throws if the schema is unavailable, so
// that case is not reported as a failure of the document.
QList<SchemaFailure> SchemaValidator::validate(const QByteArray& xml, const QString& schemaFile)
{
    xmlSchemaPtr schema = LoadSchema(schemaFile);
    const bool openParts = schemaFile.startsWith(QLatin1String(kManifestFolder));
    // The open parts are tried only once the main schema has passed, which is what
    // OpenPartsValidWithoutTree relies on when it searches the plain text.
    if (ValidWithoutTree(schema, xml) && (!openParts || OpenPartsValidWithoutTree(xml)))
        return {};
    // Failures are read on the tree, where each one has its element.
    XmlDocPtr doc = ParseXml(xml);
    Collector collector;
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidStructuredErrors(vctxt, OnValidationError, &collector);
    const int rc = xmlSchemaValidateDoc(vctxt, doc.get());
    xmlSchemaFreeValidCtxt(vctxt);
    // Without this entry, a rejection that libxml2 did not explain would return an empty list and
    // pass for valid.
    if (rc != 0 && collector.failures.isEmpty()) {
        SchemaFailure f;
        f.message = QStringLiteral("Documento rejeitado pelo schema %1").arg(schemaFile);
        collector.failures << f;
    }
    // Runs even when the main schema has failed, so that one call returns the failures of both.
    if (openParts)
        ValidateOpenParts(doc.get(), collector);
    return collector.failures;
}

// Finds the schema from the document itself. An unknown root comes back as one failure without a
// path, not as an exception.
QList<SchemaFailure> SchemaValidator::validate(const QByteArray& xml)
{
    const QString schema = schemaFor(xml);
    if (schema.isEmpty()) {
        SchemaFailure f;
        f.message = QStringLiteral("Documento sem schema conhecido");
        return {f};
    }
    return validate(xml, schema);
}

// Takes an empty schemaFile as a request to detect the schema. The exception carries the first
// failure's message and path, and that path is empty when the failure concerns the whole document.
void SchemaValidator::validateOrThrow(const QByteArray& xml, const QString& schemaFile)
{
    const auto failures = schemaFile.isEmpty() ? validate(xml) : validate(xml, schemaFile);
    if (failures.isEmpty())
        return;
    QString message = QStringLiteral("Falha na validação dos dados: ") + failures.first().message;
    // Counts the failures besides the first: with three in the list, the text ends in "(e mais 2
    // falha(s))".
    if (failures.size() > 1)
        message += QStringLiteral(" (e mais %1 falha(s))").arg(failures.size() - 1);
    throw FiscalError(FiscalErrorKind::SchemaInvalid, message, failures.first().path);
}

QStringList SchemaValidator::schemaFiles()
{
    // Repeated here because this may be called before any LoadSchema; registering the resources
    // again does no harm.
    InitFiscalSchemaResources();
    // Lists the top folder alone, sorted by name; the files under "mdfe/" are not included, since
    // entryList does not descend.
    return QDir(QStringLiteral(":/fiscal/schemas")).entryList(QDir::Files, QDir::Name);
}
