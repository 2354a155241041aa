#pragma once
// A1 certificates: PKCS#12 (.pfx) files opened with their password, also files in
// the older RC2/3DES encryption (read through OpenSSL's legacy provider). Lists what
// a file holds and opens its key for signing after checking validity and CNPJ.
// Stateless; every failure is a FiscalError with a Portuguese message that names the
// file but never the password. Safe from any thread.

#include "platform/fiscal/CertificateInfo.h"
#include "platform/fiscal/SigningCertificate.h"

#include <QDateTime>
#include <QList>
#include <QString>

class CertificateStore final
{
public:
    // Every certificate of the file: the one that owns the key first, then its issuers.
    static QList<CertificateInfo> listPkcs12(const QString& path, const QString& password);

    // The key and its certificate, refused when expired or not yet valid at `now` or
    // when the certificate carries no CNPJ.
    static SigningCertificate openPkcs12(const QString& path, const QString& password,
                                         const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The checks openPkcs12 makes, for a certificate from anywhere.
    static void checkUsable(const CertificateInfo& info, const QDateTime& now);
};
