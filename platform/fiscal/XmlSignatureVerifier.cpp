/*
 * Checks the XML signatures in a fiscal document and reports, for each, the signed element and the
 * signer's certificate. verifyAll parses the bytes, registers the Id attributes, collects the
 * signatures and hands them one by one to VerifyOne, which checks the structure, then the signer's
 * chain when authorities are configured, then the cryptography through xmlsec. The first failure
 * throws, so a returned list means that each collected signature has passed. Keys managers are
 * shared by the whole process, one per list of authorities, and each is used under its own lock.
 */
#include "platform/fiscal/XmlSignatureVerifier.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/OpenSslSupport.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <xmlsec/keyinfo.h>
#include <xmlsec/keys.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace fiscal_detail;

namespace {

const xmlChar* X(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

[[noreturn]] void Invalid(const QString& why)
{
    throw FiscalError(FiscalErrorKind::SignatureInvalid, QStringLiteral("Assinatura digital inválida: %1").arg(why));
}

// Walks siblings and their descendants in document order. The inside of a Signature is not
// searched, so a signature nested in another is not collected. The pointers belong to the
// document.
void CollectSignatures(xmlNode* from, std::vector<xmlNode*>& out)
{
    for (xmlNode* n = from; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(n->name, X("Signature")) && n->ns && xmlStrEqual(n->ns->href, xmlSecDSigNs))
            out.push_back(n);
        else
            CollectSignatures(n->children, out);
    }
}

// Without a DTD, libxml2 does not treat an attribute called Id as an identifier, so xmlGetID would
// find nothing until this has run. It covers the whole tree before any signature is checked, so a
// repeated Id stops the document as a whole.
void RegisterIds(xmlNode* from, xmlDoc* doc)
{
    for (xmlNode* n = from; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlAttr* id = xmlHasProp(n, X("Id"))) {
            xmlChar* v = xmlNodeListGetString(doc, id->children, 1);
            // A second element with the same Id would let a signature be read over
            // the wrong part.
            if (v && !xmlAddID(nullptr, doc, v, id)) {
                // The text is copied and v freed first, because Invalid throws and nothing after
                // it would run.
                const QString text = QString::fromUtf8(reinterpret_cast<const char*>(v));
                xmlFree(v);
                Invalid(QStringLiteral("Id repetido no documento (%1)").arg(text));
            }
            xmlFree(v);
        }
        RegisterIds(n->children, doc);
    }
}

struct KeysManager {
    xmlSecKeysMngrPtr mngr = nullptr;
    std::mutex use; // one verification at a time through a manager
    ~KeysManager()
    {
        if (mngr)
            xmlSecKeysMngrDestroy(mngr);
    }
};

// A keys manager reads the system's certificate store when it is made, which costs
// far more than a verification: one per set of trusted authorities lives for the
// process.
KeysManager& KeysManagerFor(const QList<QByteArray>& trusted)
{
    static std::mutex lock;
    static std::map<QByteArray, std::unique_ptr<KeysManager>> managers;
    QByteArray name;
    // The terminator keeps the boundaries in the key: "ab", "c" and "a", "bc" would otherwise give
    // the same name. The same authorities in another order make a second manager.
    for (const QByteArray& pem : trusted)
        name += pem + '\0';
    // Held while a manager is built, so two threads asking for the same list do not both build it.
    // Verification itself is guarded by the manager's own lock.
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<KeysManager>& slot = managers[name];
    if (slot)
        return *slot;
    auto km = std::make_unique<KeysManager>();
    km->mngr = xmlSecKeysMngrCreate();
    if (!km->mngr || xmlSecOpenSSLAppDefaultKeysMngrInit(km->mngr) < 0)
        Invalid(QStringLiteral("gerenciador de chaves"));
    for (const QByteArray& pem : trusted)
        if (xmlSecOpenSSLAppKeysMngrCertLoadMemory(km->mngr, reinterpret_cast<const xmlSecByte*>(pem.constData()),
                                                   static_cast<xmlSecSize>(pem.size()), xmlSecKeyDataFormatPem,
                                                   xmlSecKeyDataTypeTrusted) < 0)
            Invalid(QStringLiteral("certificado de autoridade confiável ilegível"));
    // Stored only once complete: after a throw above, the slot stays null and the next call builds
    // again. Entries are not removed, so the returned reference stays valid until the process
    // ends.
    slot = std::move(km);
    return *slot;
}

// The certificates of the signature's KeyInfo, the signer's first.
std::vector<X509Ptr> KeyInfoCertificates(xmlNode* sig)
{
    std::vector<X509Ptr> out;
    xmlNode* keyInfo = xmlSecFindChild(sig, X("KeyInfo"), xmlSecDSigNs);
    // Only the first X509Data is read, and document order is kept, because CheckSignerChain takes
    // the first certificate as the signer's.
    xmlNode* data = keyInfo ? xmlSecFindChild(keyInfo, X("X509Data"), xmlSecDSigNs) : nullptr;
    for (xmlNode* n = data ? data->children : nullptr; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, X("X509Certificate")))
            continue;
        // fromBase64 skips characters outside its alphabet, so line breaks in the text do not
        // matter. A certificate that gives no X509 is left out.
        if (X509Ptr cert = FromDer(QByteArray::fromBase64(NodeText(n).toLatin1())))
            out.push_back(std::move(cert));
    }
    return out;
}

// depth counts from the signer's certificate: 0 is that one, 1 its issuer. An expired or not yet
// valid certificate at depth 0 is handled by CheckSignerChain before it calls this, so those two
// messages speak of an authority.
QString ChainFault(int error, int depth)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QStringLiteral("a autoridade emissora não está entre as confiáveis");
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QStringLiteral("certificado autoassinado");
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QStringLiteral("a assinatura da autoridade no certificado não confere");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("o certificado da autoridade (nível %1 da cadeia) venceu").arg(depth);
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("o certificado da autoridade (nível %1 da cadeia) ainda não vale").arg(depth);
    default:
        return QString::fromUtf8(X509_verify_cert_error_string(error));
    }
}

// With trusted authorities, the signer's certificate must chain to one of them and
// be within its validity today; when it does not, the cause is named (an expired
// certificate is not a signature that differs).
void CheckSignerChain(xmlNode* sig, const QList<QByteArray>& trusted)
{
    std::vector<X509Ptr> certs = KeyInfoCertificates(sig);
    if (certs.empty())
        return;   // the verification says the signer's certificate is missing
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    for (const QByteArray& pem : trusted) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
        // One PEM entry may hold several certificates. The loop ends when no more can be read,
        // which leaves an error in OpenSSL's queue, hence the clearing below. The store keeps its
        // own reference to ca.
        while (X509* ca = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store.get(), ca);
            X509_free(ca);
        }
    }
    ERR_clear_error();
    // The stack borrows the certificates `certs` owns.
    struct StackFree {
        void operator()(STACK_OF(X509)* s) const { sk_X509_free(s); }
    };
    std::unique_ptr<STACK_OF(X509), StackFree> others(sk_X509_new_null());
    // Starts at 1 because certificate 0 is the one being verified. The rest only help to build the
    // path; arriving with the signature does not make them trusted.
    for (size_t i = 1; i < certs.size(); ++i)
        sk_X509_push(others.get(), certs[i].get());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!store || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), certs.front().get(), others.get()) != 1)
        Invalid(QStringLiteral("cadeia de certificação não pôde ser conferida"));
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    const int error = X509_STORE_CTX_get_error(ctx.get());
    const int depth = X509_STORE_CTX_get_error_depth(ctx.get());
    ERR_clear_error();
    if (ok)
        return;
    const CertificateInfo signer = DescribeCertificate(certs.front().get());
    const QString date = QStringLiteral("dd/MM/yyyy");
    // Only the signer's own dates get these two error kinds. An expired issuer, at depth 1 or
    // more, ends as CertificateUntrusted with ChainFault's text.
    if (depth == 0 && error == X509_V_ERR_CERT_HAS_EXPIRED)
        throw FiscalError(FiscalErrorKind::CertificateExpired,
                          QStringLiteral("Assinatura digital inválida: o certificado do signatário %1 venceu em %2")
                              .arg(signer.subjectName, signer.validUntil.toLocalTime().toString(date)));
    if (depth == 0 && error == X509_V_ERR_CERT_NOT_YET_VALID)
        throw FiscalError(FiscalErrorKind::CertificateNotYetValid,
                          QStringLiteral("Assinatura digital inválida: o certificado do signatário %1 só vale a partir de %2")
                              .arg(signer.subjectName, signer.validFrom.toLocalTime().toString(date)));
    throw FiscalError(FiscalErrorKind::CertificateUntrusted,
                      QStringLiteral("Assinatura digital inválida: o certificado do signatário %1, emitido por %2, não "
                                     "pertence a uma cadeia de certificação confiável (%3)")
                          .arg(signer.subjectName, signer.issuerName, ChainFault(error, depth)));
}

SignatureCheck VerifyOne(xmlDoc* doc, xmlNode* sig, const QList<QByteArray>& trusted)
{
    // Structure first: one reference, to an Id'd sibling of the signature.
    xmlNode* signedInfo = xmlSecFindChild(sig, X("SignedInfo"), xmlSecDSigNs);
    if (!signedInfo)
        Invalid(QStringLiteral("sem SignedInfo"));
    std::vector<xmlNode*> refs;
    for (xmlNode* n = signedInfo->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, X("Reference")))
            refs.push_back(n);
    if (refs.size() != 1)
        Invalid(QStringLiteral("a assinatura deve ter exatamente uma referência"));
    const QString uri = AttributeText(refs.front(), "URI");
    // Refuses an empty URI, which stands for the whole document, and a lone "#". For "#NFe1" the
    // id looked up is NFe1.
    if (!uri.startsWith(QLatin1Char('#')) || uri.size() < 2)
        Invalid(QStringLiteral("referência %1 não aponta para um elemento do documento").arg(uri));
    const QByteArray id = uri.mid(1).toUtf8();
    xmlAttr* idAttr = xmlGetID(doc, X(id.constData()));
    if (!idAttr || !idAttr->parent)
        Invalid(QStringLiteral("elemento %1 não encontrado").arg(uri));
    xmlNode* target = idAttr->parent;
    // Both must have the same parent, as infNFe and its Signature have under NFe; a matching
    // signature over an element elsewhere is refused.
    if (target->parent != sig->parent)
        Invalid(QStringLiteral("a assinatura não está ao lado do elemento %1").arg(LocalName(target)));

    // Runs before xmlsec, whose failure would be reported below only as a signature that does not
    // match, without the cause or the separate error kinds.
    if (!trusted.isEmpty())
        CheckSignerChain(sig, trusted);

    KeysManager& km = KeysManagerFor(trusted);
    std::lock_guard<std::mutex> turn(km.use);
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(km.mngr);
    if (!ctx)
        Invalid(QStringLiteral("contexto de verificação"));
    // With no authorities the certificate only supplies the key: the result shows that the content
    // matches the certificate in the signature, not that a known authority issued it.
    if (trusted.isEmpty())
        ctx->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    // Only what the layout allows: no external references, no other transforms.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    const xmlSecTransformId allowed[] = {xmlSecTransformInclC14NId, xmlSecTransformEnvelopedId,
                                         xmlSecOpenSSLTransformSha1Id, xmlSecOpenSSLTransformSha256Id,
                                         xmlSecOpenSSLTransformRsaSha1Id, xmlSecOpenSSLTransformRsaSha256Id};
    bool ok = true;
    // A list with entries limits xmlsec to them. If one cannot be added, verification is skipped
    // and counts as failed.
    for (xmlSecTransformId t : allowed)
        ok = ok && xmlSecPtrListAdd(&ctx->transformCtx.enabledTransforms, const_cast<void*>(static_cast<const void*>(t))) >= 0;
    const int rc = ok ? xmlSecDSigCtxVerify(ctx, sig) : -1;
    // A return of 0 or more says only that the processing ran; status says whether the signature
    // matched.
    const bool valid = rc >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
    SignatureCheck check;
    check.elementName = LocalName(target);
    check.referenceId = QString::fromUtf8(id);
    // signKey and its certificate belong to ctx, so the signer is described before ctx is
    // destroyed. That in turn comes before the checks that throw, since ctx is a plain pointer.
    if (valid && ctx->signKey) {
        xmlSecKeyDataPtr x509 = xmlSecKeyGetData(ctx->signKey, xmlSecOpenSSLKeyDataX509Id);
        if (X509* cert = x509 ? xmlSecOpenSSLKeyDataX509GetKeyCert(x509) : nullptr)
            check.signer = DescribeCertificate(cert);
    }
    xmlSecDSigCtxDestroy(ctx);
    if (!valid)
        Invalid(QStringLiteral("a assinatura de %1 não confere").arg(check.elementName));
    // A match by a key that came without a certificate is refused, because there would be no
    // signer to report.
    if (check.signer.der.isEmpty())
        Invalid(QStringLiteral("a assinatura de %1 não traz o certificado do signatário").arg(check.elementName));
    return check;
}

} // namespace

XmlSignatureVerifier::XmlSignatureVerifier() = default;

// An empty trustedPem equals the default constructor: signatures are checked, the signer's chain
// is not.
XmlSignatureVerifier::XmlSignatureVerifier(const QList<QByteArray>& trustedPem) : m_trusted(trustedPem) {}

QList<SignatureCheck> XmlSignatureVerifier::verifyAll(const QByteArray& xml) const
{
    EnsureXmlSecurity();
    XmlDocPtr doc = ParseXml(xml);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    RegisterIds(root, doc.get());
    std::vector<xmlNode*> sigs;
    CollectSignatures(root, sigs);
    if (sigs.empty())
        Invalid(QStringLiteral("documento sem assinatura"));
    QList<SignatureCheck> out;
    for (xmlNode* sig : sigs)
        out << VerifyOne(doc.get(), sig, m_trusted);
    return out;
}

// Checks the whole document, so a bad signature on another element fails this call as well. With
// several signed elements of that name, the first in document order is returned.
SignatureCheck XmlSignatureVerifier::verify(const QByteArray& xml, const QString& elementName) const
{
    for (const SignatureCheck& c : verifyAll(xml))
        if (c.elementName == elementName)
            return c;
    Invalid(QStringLiteral("%1 não está assinado").arg(elementName));
}
