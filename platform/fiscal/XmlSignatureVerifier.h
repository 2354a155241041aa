#pragma once
// Checks the enveloped XML-DSig signatures of fiscal documents and of the
// authority's signed answers: every Signature must verify with the certificate in
// its KeyInfo, reference by Id one element that is its sibling (so no signed part
// can be moved around it) and use only the algorithms of the layout. With trusted
// authorities given, the signer's certificate must also chain to one of them and
// be valid today, and a failure there names its cause. Stateless after
// construction; throws FiscalError (SignatureInvalid, XmlMalformed; for the
// signer's certificate CertificateUntrusted, CertificateExpired,
// CertificateNotYetValid).

#include "platform/fiscal/CertificateInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct SignatureCheck {
    QString elementName;   // the signed element ("infNFe", "infProt", ...)
    QString referenceId;   // its Id
    CertificateInfo signer;
};

class XmlSignatureVerifier final
{
public:
    XmlSignatureVerifier();
    // Trusted authorities in PEM.
    explicit XmlSignatureVerifier(const QList<QByteArray>& trustedPem);

    // Every signature of the document, in document order; a document without any
    // is refused.
    QList<SignatureCheck> verifyAll(const QByteArray& xml) const;

    // The signature over the element of this name, which must exist and verify.
    SignatureCheck verify(const QByteArray& xml, const QString& elementName) const;

private:
    QList<QByteArray> m_trusted;
};
