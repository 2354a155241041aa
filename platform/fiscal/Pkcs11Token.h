#pragma once
// A3 certificates: the devices (tokens and smart cards) that a PKCS#11 module named
// in the settings reaches. Lists the certificates of every device present and opens
// one, by serial number and PIN, as a SigningCertificate whose key never leaves the
// device. The module stays loaded while this object or a certificate opened from it
// lives. Failures are FiscalErrors; the PIN never reaches a message. One thread at
// a time.

#include "platform/fiscal/CertificateInfo.h"
#include "platform/fiscal/SigningCertificate.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class Pkcs11Token final
{
public:
    // Loads and initialises the module (a shared library path).
    explicit Pkcs11Token(const QString& modulePath);
    ~Pkcs11Token();
    Pkcs11Token(const Pkcs11Token&) = delete;
    Pkcs11Token& operator=(const Pkcs11Token&) = delete;

    // Every X.509 certificate on the devices present, in slot order.
    QList<CertificateInfo> listCertificates() const;

    // Logs on to the device that holds the certificate with this serial number and
    // binds its private key; refused as CertificateStore::checkUsable refuses.
    SigningCertificate open(const QString& serialNumber, const QString& pin,
                            const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    struct Module;

private:
    std::shared_ptr<Module> m_module;
};
