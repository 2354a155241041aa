/*
 * Each step feeds the next: pki issues and exports, pfxPath locates the file, certificate reopens
 * it; the declaration order makes that work.
 */
#include "platform/fiscal/testsupport/TestSigner.h"

#include "platform/fiscal/CertificateStore.h"

TestSigner::TestSigner(const QString& folder, const TestCertificateOptions& options)
    : dir(folder), pki(folder),
      pfxPath(pki.writePkcs12(pki.issue(QStringLiteral("signer"), options), QStringLiteral("1234"),
                              QStringLiteral("signer.pfx"))),
      certificate(CertificateStore::openPkcs12(pfxPath, QStringLiteral("1234")))
{
}
