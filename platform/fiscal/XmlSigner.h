#pragma once
// Enveloped XML-DSig over the part of a fiscal document that carries an Id (infNFe,
// infMDFe, infEvento, infInut, ...): inclusive C14N, RSA-SHA1, SHA-1 digest and the signer's
// certificate in KeyInfo, with libxml2's C14N and OpenSSL for an element under a root
// that declares only its namespace, with xmlsec over OpenSSL otherwise (the same
// signature either way). The Signature becomes the last
// child of the signed element's parent. Borrows the certificate, which must outlive
// the signer. One signer per thread; throws FiscalError (SignatureFailed,
// XmlMalformed).

#include <QByteArray>
#include <QString>

#include <memory>

class SigningCertificate;

class XmlSigner final
{
public:
    explicit XmlSigner(const SigningCertificate& certificate);
    ~XmlSigner();
    XmlSigner(const XmlSigner&) = delete;
    XmlSigner& operator=(const XmlSigner&) = delete;

    // Signs the first element named `elementName` that has an Id attribute and
    // returns the input's own bytes with the Signature added (the whole document
    // written anew only when the signed element is not a child of the root): these
    // bytes are the ones to store and send, never to be written again.
    QByteArray sign(const QByteArray& xml, const QString& elementName) const;

    // Signs the first infNFe, infMDFe, infEvento or infInut it finds.
    QByteArray sign(const QByteArray& xml) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
