#pragma once
// What the certificate lists show of one X.509 certificate: serial number, subject,
// CNPJ, validity and issuer, with the certificate itself in DER. Plain value type.

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct CertificateInfo {
    QString serialNumber;  // upper-case hexadecimal, no separators
    QString subjectName;   // the subject's common name ("EMPRESA LTDA:12345678000195")
    QString subject;       // the whole subject, one line
    QString cnpj;          // 14 digits; empty when the certificate carries none
    QString cpf;           // 11 digits of the responsible person, when present
    QDateTime validFrom;   // UTC
    QDateTime validUntil;  // UTC
    QString issuerName;    // the issuer's common name
    QString issuer;        // the whole issuer, one line
    QByteArray der;

    bool hasCnpj() const { return !cnpj.isEmpty(); }
    bool isExpiredAt(const QDateTime& when) const { return when > validUntil; }
    bool isValidAt(const QDateTime& when) const { return when >= validFrom && when <= validUntil; }
    // The certificate in PEM.
    QByteArray pem() const;
};
