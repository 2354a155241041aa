/*
 * Signs one element that carries an Id and returns the XML with a Signature beside that element.
 * The constructor prepares the key and certificate once, and sign() then parses the input, picks
 * the element and takes one of two routes. A plain layout is canonicalized, hashed and signed here
 * and its Signature written as text, while other layouts get a template node in the tree that
 * xmlsec fills in. Both routes splice the result into the caller's own bytes when the root's
 * closing tag ends them; otherwise the tree is serialized.
 */
#include "platform/fiscal/XmlSigner.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/SigningCertificate.h"

#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <libxml/c14n.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace fiscal_detail;

namespace {

// Only the pointer type changes; nothing is copied, so the result lives no longer than the string
// passed in.
const xmlChar* X(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

[[noreturn]] void SignFailure(const QString& why)
{
    throw FiscalError(FiscalErrorKind::SignatureFailed, QStringLiteral("Falha ao assinar o XML: %1").arg(why));
}

// Appends at the end of the parent, so the order of the calls becomes the document order. Without
// an algorithm the element is left bare, for a value or for children.
xmlNode* Child(xmlNode* parent, xmlNs* ns, const char* name, const char* algorithm = nullptr)
{
    xmlNode* n = xmlNewChild(parent, ns, X(name), nullptr);
    if (algorithm)
        xmlNewProp(n, X("Algorithm"), X(algorithm));
    return n;
}

// The template the authorities require, written without whitespace.
xmlNode* SignatureTemplate(xmlDoc* doc, const QByteArray& referenceId)
{
    // xmlNewNs needs a node to hang the declaration on, so the element is made without a namespace
    // and put into it afterwards. It is not linked into the tree until the caller adds it.
    xmlNode* sig = xmlNewDocNode(doc, nullptr, X("Signature"), nullptr);
    xmlNs* ns = xmlNewNs(sig, xmlSecDSigNs, nullptr);
    xmlSetNs(sig, ns);
    xmlNode* info = Child(sig, ns, "SignedInfo");
    Child(info, ns, "CanonicalizationMethod", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    Child(info, ns, "SignatureMethod", "http://www.w3.org/2000/09/xmldsig#rsa-sha1");
    xmlNode* ref = Child(info, ns, "Reference");
    // An Id of "NFe1" gives the URI "#NFe1". The joined temporary lasts until the call ends, and
    // xmlNewProp copies it.
    xmlNewProp(ref, X("URI"), X(("#" + referenceId).constData()));
    xmlNode* transforms = Child(ref, ns, "Transforms");
    Child(transforms, ns, "Transform", "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
    Child(transforms, ns, "Transform", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    Child(ref, ns, "DigestMethod", "http://www.w3.org/2000/09/xmldsig#sha1");
    // DigestValue, SignatureValue and X509Certificate stay empty here; xmlsec fills them while
    // signing.
    Child(ref, ns, "DigestValue");
    Child(sig, ns, "SignatureValue");
    xmlNode* keyInfo = Child(sig, ns, "KeyInfo");
    xmlNode* x509 = Child(keyInfo, ns, "X509Data");
    Child(x509, ns, "X509Certificate");
    return sig;
}

// Walks depth first, so an element is tested before its descendants and these before its next
// sibling. Only the local name counts, whatever the namespace. A match without an Id is passed
// over but its children are still searched; an empty Id is accepted here and refused in sign().
xmlNode* FindSignable(xmlNode* from, const char* name)
{
    for (xmlNode* n = from; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(n->name, X(name)) && xmlHasProp(n, X("Id")))
            return n;
        if (xmlNode* found = FindSignable(n->children, name))
            return found;
    }
    return nullptr;
}

const char kC14n[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const char kDsig[] = "http://www.w3.org/2000/09/xmldsig#";

// The SignedInfo of the template for a reference and its digest; canonical (end
// tags written out, the namespace declared) or as it is stored (empty elements
// closed in their start tag, the namespace inherited from Signature).
QByteArray SignedInfo(const QByteArray& id, const QByteArray& digest, bool canonical)
{
    // Canonical XML has no self-closing tags: DigestMethod ends in "></DigestMethod>" in the
    // signed form and in "/>" in the stored one.
    auto empty = [&](const char* name, const QByteArray& algorithm) {
        const QByteArray start = QByteArray("<") + name + " Algorithm=\"" + algorithm + '"';
        return canonical ? start + "></" + name + '>' : start + "/>";
    };
    // Both forms must describe the same content: the signature is computed over the canonical
    // bytes, and a verifier arrives at them by canonicalizing the stored ones. A change to one
    // form alone invalidates the signature.
    return QByteArray(canonical ? "<SignedInfo xmlns=\"" + QByteArray(kDsig) + "\">" : "<SignedInfo>") +
           empty("CanonicalizationMethod", kC14n) + empty("SignatureMethod", QByteArray(kDsig) + "rsa-sha1") +
           "<Reference URI=\"#" + id + "\"><Transforms>" +
           empty("Transform", QByteArray(kDsig) + "enveloped-signature") + empty("Transform", kC14n) + "</Transforms>" +
           empty("DigestMethod", QByteArray(kDsig) + "sha1") + "<DigestValue>" + digest +
           "</DigestValue></Reference></SignedInfo>";
}

// A document whose signed element is a child of a root that declares nothing but
// the element's own default namespace: the reference's subtree, with the
// Signature outside it, canonicalizes as that element alone in a document of its
// own, and SignedInfo has no namespace in scope but the signature's.
bool PlainLayout(xmlNode* root, xmlNode* target)
{
    // Compares namespace pointers, not URIs, so an element that declares the same xmlns again is
    // not plain and goes through xmlsec.
    if (target->parent != root || !target->ns || target->ns->prefix || root->ns != target->ns)
        return false;
    // Inclusive C14N writes every namespace in scope onto the signed element, so an extra
    // declaration on the root, even an unused one, would change the digest.
    for (xmlNs* ns = root->nsDef; ns; ns = ns->next) {
        if (ns != target->ns)
            return false;
    }
    for (xmlAttr* a = root->properties; a; a = a->next) {
        if (a->ns) // xml:lang and the like are inherited by the subtree
            return false;
    }
    return true;
}

// The 20 bytes of a SHA-1 digest become 28 Base64 characters.
QByteArray Sha1Base64(const xmlChar* data, int size)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size_t(size), md, &length, EVP_sha1(), nullptr) != 1)
        SignFailure(QStringLiteral("resumo SHA-1"));
    return QByteArray(reinterpret_cast<const char*>(md), int(length)).toBase64();
}

} // namespace

// Holds the signing material for both routes: key is owned and serves xmlsec, while the borrowed
// certificate and its Base64 text serve plainSignature().
struct XmlSigner::Impl {
    xmlSecKeyPtr key = nullptr;
    const SigningCertificate* certificate = nullptr;
    QByteArray certificateBase64;

    // The Signature of a plain layout, made here: the subtree canonicalized on its
    // own (no node set to walk), its SHA-1, SignedInfo signed with RSA-SHA1.
    QByteArray plainSignature(xmlNode* target, const QByteArray& id) const
    {
        XmlDocPtr alone(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
        // The copy receives the default namespace declaration it inherited from the root, so it
        // canonicalizes with the same xmlns it has in place. Once set as root it is freed with the
        // document.
        xmlNode* copy = xmlDocCopyNode(target, alone.get(), 1);
        if (!copy)
            SignFailure(QStringLiteral("cópia do elemento a assinar"));
        xmlDocSetRootElement(alone.get(), copy);
        xmlChar* canonical = nullptr;
        // No node set means the whole document, and the 0 leaves comments out, as the algorithm
        // named in SignedInfo demands.
        const int size = xmlC14NDocDumpMemory(alone.get(), nullptr, XML_C14N_1_0, nullptr, 0, &canonical);
        if (size < 0)
            SignFailure(QStringLiteral("canonicalização"));
        const QByteArray digest = Sha1Base64(canonical, size);
        xmlFree(canonical);
        const QByteArray info = SignedInfo(id, digest, true);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t length = 0;
        QByteArray value;
        // The first EVP_DigestSign has no output buffer and only reports the room needed, 256
        // bytes for a 2048-bit RSA key. A null context ends the chain as a failure too.
        bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, certificate->privateKey()) == 1 &&
                  EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(info.constData()),
                                 size_t(info.size())) == 1;
        if (ok) {
            value.resize(qsizetype(length));
            ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(value.data()), &length,
                                reinterpret_cast<const unsigned char*>(info.constData()), size_t(info.size())) == 1;
            // The second call sets length to the bytes really written, so the value is cut to that
            // before encoding.
            value.resize(qsizetype(length));
        }
        // Released before the result is tested, because SignFailure throws.
        EVP_MD_CTX_free(ctx);
        if (!ok)
            SignFailure(QStringLiteral("a chave não assinou o documento"));
        return "<Signature xmlns=\"" + QByteArray(kDsig) + "\">" + SignedInfo(id, digest, false) + "<SignatureValue>" +
               value.toBase64() + "</SignatureValue><KeyInfo><X509Data><X509Certificate>" + certificateBase64 +
               "</X509Certificate></X509Data></KeyInfo></Signature>";
    }
    // Also runs when the XmlSigner constructor throws halfway, since d is complete by then; the
    // failure paths there need not destroy the key.
    ~Impl()
    {
        if (key)
            xmlSecKeyDestroy(key);
    }
};

XmlSigner::XmlSigner(const SigningCertificate& certificate) : d(std::make_unique<Impl>())
{
    // Comes before the xmlsec calls below, which need the library initialised.
    EnsureXmlSecurity();
    if (certificate.isNull())
        SignFailure(QStringLiteral("certificado não carregado"));
    d->certificate = &certificate;
    unsigned char* der = nullptr;
    // With a null pointer i2d_X509 allocates the buffer itself, hence the OPENSSL_free once the
    // Base64 text is made.
    const int derSize = i2d_X509(certificate.certificate(), &der);
    if (derSize <= 0)
        SignFailure(QStringLiteral("certificado não aceito"));
    d->certificateBase64 = QByteArray(reinterpret_cast<const char*>(der), derSize).toBase64();
    OPENSSL_free(der);
    EVP_PKEY* pkey = certificate.privateKey();
    // xmlsec adopts one reference to the key. Without this extra one, destroying d->key would
    // release the private key that the SigningCertificate still holds.
    EVP_PKEY_up_ref(pkey);
    xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(pkey);
    if (!value) {
        EVP_PKEY_free(pkey);
        SignFailure(QStringLiteral("chave privada não aceita"));
    }
    d->key = xmlSecKeyCreate();
    // The key takes over value only on success, so on failure it must be destroyed here.
    if (!d->key || xmlSecKeySetValue(d->key, value) < 0) {
        xmlSecKeyDataDestroy(value);
        SignFailure(QStringLiteral("chave privada não aceita"));
    }
    xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(d->key, xmlSecOpenSSLKeyDataX509Id);
    // Adoption transfers ownership, so xmlsec gets a duplicate and the caller's certificate is
    // left alone; a duplicate that was not adopted is freed here.
    X509* cert = X509_dup(certificate.certificate());
    if (!x509 || xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509, cert) < 0) {
        X509_free(cert);
        SignFailure(QStringLiteral("certificado não aceito"));
    }
    // The key's certificate is also the one KeyInfo carries.
    X509* listed = X509_dup(certificate.certificate());
    if (xmlSecOpenSSLKeyDataX509AdoptCert(x509, listed) < 0) {
        X509_free(listed);
        SignFailure(QStringLiteral("certificado não aceito"));
    }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
XmlSigner::~XmlSigner() = default;

QByteArray XmlSigner::sign(const QByteArray& xml) const
{
    return sign(xml, QString());
}

QByteArray XmlSigner::sign(const QByteArray& xml, const QString& elementName) const
{
    XmlDocPtr doc = ParseXml(xml);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlNode* target = nullptr;
    if (elementName.isEmpty()) {
        // The list is an order of preference, not of position: each name is sought through the
        // whole document before the next, so an infNFe wins over an infEvento that stands earlier.
        for (const char* name : {"infNFe", "infMDFe", "infEvento", "infInut"})
            if ((target = FindSignable(root, name)))
                break;
        if (!target)
            SignFailure(QStringLiteral("nenhum elemento a assinar (infNFe, infMDFe, infEvento ou infInut)"));
    } else {
        const QByteArray name = elementName.toUtf8();
        target = FindSignable(root, name.constData());
        if (!target)
            SignFailure(QStringLiteral("elemento %1 com atributo Id não encontrado").arg(elementName));
    }
    const QByteArray id = AttributeText(target, "Id").toUtf8();
    if (id.isEmpty())
        SignFailure(QStringLiteral("elemento %1 com Id vazio").arg(LocalName(target)));
    if (PlainLayout(root, target)) {
        // The last "</" must open the root's end tag with nothing but whitespace after it. A
        // trailing comment makes the comparison fail, and the document goes on to xmlsec. No
        // prefix is needed, as PlainLayout admits only the default namespace.
        const int close = xml.lastIndexOf("</");
        const QByteArray tail = xml.mid(close);
        if (close > 0 && tail.trimmed() == "</" + QByteArray(reinterpret_cast<const char*>(root->name)) + '>')
            return xml.left(close) + d->plainSignature(target, id) + tail;
    }
    xmlAttr* idAttr = xmlHasProp(target, X("Id"));
    // No DTD tells libxml2 that Id is an identifier, so it is registered by hand; otherwise the
    // "#" reference would find nothing.
    xmlAddID(nullptr, doc.get(), X(id.constData()), idAttr);

    xmlNode* sig = SignatureTemplate(doc.get(), id);
    // Linked in before signing, so that SignedInfo is canonicalized with the namespaces it will
    // have in place; from here the document owns the node.
    xmlAddChild(target->parent, sig);

    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    if (!ctx)
        SignFailure(QStringLiteral("contexto de assinatura"));
    // The context borrows the signer's key; it is taken back before the context
    // would free it.
    ctx->signKey = d->key;
    // The reference is a bare Id, so it is looked up directly instead of through an
    // XPointer evaluation over the whole note.
    ctx->flags |= XMLSEC_DSIG_FLAGS_USE_VISA3D_HACK;
    // The result is kept until the context is gone, so a failure releases it as well.
    const int rc = xmlSecDSigCtxSign(ctx, sig);
    ctx->signKey = nullptr;
    xmlSecDSigCtxDestroy(ctx);
    if (rc < 0)
        SignFailure(QStringLiteral("a chave não assinou o documento"));
    // The signature goes into the input's own bytes, before the root's closing tag,
    // so nothing that was signed is written a second time.
    if (target->parent == root) {
        const int close = xml.lastIndexOf("</");
        const QByteArray tail = xml.mid(close);
        const QByteArray rootName = QByteArray(reinterpret_cast<const char*>(root->name));
        // This route also takes roots with a prefix, whose end tag reads like "</p:NFe>".
        const QByteArray prefix = root->ns && root->ns->prefix ? QByteArray(reinterpret_cast<const char*>(root->ns->prefix)) + ':' : QByteArray();
        if (close > 0 && tail.trimmed() == "</" + prefix + rootName + '>')
            return xml.left(close) + SerializeNode(sig) + tail;
    }
    // Reached when the signed element lies deeper than the root's children or the input does not
    // end in the expected closing tag.
    return SerializeNode(root);
}
