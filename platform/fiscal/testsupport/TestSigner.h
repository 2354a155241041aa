#pragma once
// Test support: a scratch folder, an authority and a company's A1 certificate opened
// for signing, the set most fiscal tests start from. Made once per test suite; not
// thread-safe; throws what TestPki and CertificateStore throw.

#include "platform/fiscal/SigningCertificate.h"
#include "platform/fiscal/testsupport/TestPki.h"

#include <QString>

struct TestSigner {
    // The certificate is issued with `options` and read back from a PKCS#12 file.
    explicit TestSigner(const QString& dir, const TestCertificateOptions& options = {});

    QString dir;
    TestPki pki;
    QString pfxPath;
    SigningCertificate certificate;
};
