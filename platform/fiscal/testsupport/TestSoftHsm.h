#pragma once
// Test support: a SoftHSM2 device of its own (configuration and token folder under
// the test's scratch space) holding one certificate with its key, so A3 code runs
// against a real PKCS#11 module. Sets SOFTHSM2_CONF for the whole test process
// before any module is loaded. Throws std::runtime_error when a tool fails.

#include "platform/fiscal/testsupport/TestPki.h"

#include <QString>

class TestSoftHsm final
{
public:
    // False when Debian's softhsm2 or opensc tools are not installed.
    static bool available();
    static QString modulePath();

    // Makes a token "tivra" with the user PIN and stores the certificate and its key
    // under the id 01.
    TestSoftHsm(const QString& dir, const TestIssuedCertificate& certificate, const QString& pin);

    const QString& pin() const { return m_pin; }

private:
    QString m_pin;
};
