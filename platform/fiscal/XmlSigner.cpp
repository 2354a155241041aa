#include "platform/fiscal/XmlSigner.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/SigningCertificate.h"

#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace fiscal_detail;

namespace {

const xmlChar* X(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

[[noreturn]] void SignFailure(const QString& why)
{
    throw FiscalError(FiscalErrorKind::SignatureFailed, QStringLiteral("Falha ao assinar o XML: %1").arg(why));
}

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
    xmlNode* sig = xmlNewDocNode(doc, nullptr, X("Signature"), nullptr);
    xmlNs* ns = xmlNewNs(sig, xmlSecDSigNs, nullptr);
    xmlSetNs(sig, ns);
    xmlNode* info = Child(sig, ns, "SignedInfo");
    Child(info, ns, "CanonicalizationMethod", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    Child(info, ns, "SignatureMethod", "http://www.w3.org/2000/09/xmldsig#rsa-sha1");
    xmlNode* ref = Child(info, ns, "Reference");
    xmlNewProp(ref, X("URI"), X(("#" + referenceId).constData()));
    xmlNode* transforms = Child(ref, ns, "Transforms");
    Child(transforms, ns, "Transform", "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
    Child(transforms, ns, "Transform", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    Child(ref, ns, "DigestMethod", "http://www.w3.org/2000/09/xmldsig#sha1");
    Child(ref, ns, "DigestValue");
    Child(sig, ns, "SignatureValue");
    xmlNode* keyInfo = Child(sig, ns, "KeyInfo");
    xmlNode* x509 = Child(keyInfo, ns, "X509Data");
    Child(x509, ns, "X509Certificate");
    return sig;
}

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

} // namespace

struct XmlSigner::Impl {
    xmlSecKeyPtr key = nullptr;
    ~Impl()
    {
        if (key)
            xmlSecKeyDestroy(key);
    }
};

XmlSigner::XmlSigner(const SigningCertificate& certificate) : d(std::make_unique<Impl>())
{
    EnsureXmlSecurity();
    if (certificate.isNull())
        SignFailure(QStringLiteral("certificado não carregado"));
    EVP_PKEY* pkey = certificate.privateKey();
    EVP_PKEY_up_ref(pkey);
    xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(pkey);
    if (!value) {
        EVP_PKEY_free(pkey);
        SignFailure(QStringLiteral("chave privada não aceita"));
    }
    d->key = xmlSecKeyCreate();
    if (!d->key || xmlSecKeySetValue(d->key, value) < 0) {
        xmlSecKeyDataDestroy(value);
        SignFailure(QStringLiteral("chave privada não aceita"));
    }
    xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(d->key, xmlSecOpenSSLKeyDataX509Id);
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
    xmlAttr* idAttr = xmlHasProp(target, X("Id"));
    xmlAddID(nullptr, doc.get(), X(id.constData()), idAttr);

    xmlNode* sig = SignatureTemplate(doc.get(), id);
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
        const QByteArray prefix = root->ns && root->ns->prefix ? QByteArray(reinterpret_cast<const char*>(root->ns->prefix)) + ':' : QByteArray();
        if (close > 0 && tail.trimmed() == "</" + prefix + rootName + '>')
            return xml.left(close) + SerializeNode(sig) + tail;
    }
    return SerializeNode(root);
}
