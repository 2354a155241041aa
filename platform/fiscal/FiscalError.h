#pragma once
// The one error of the fiscal document layer: a kind that callers branch on and a
// Portuguese message fit for the user's box. The message never carries a password,
// a PIN or a CSC. Value type; thrown by value, caught by reference.

#include "platform/base/TivraError.h"

#include <QString>

enum class FiscalErrorKind {
    CertificateFileMissing,   // the .pfx file does not exist or cannot be read
    CertificateNotPkcs12,     // the file is not a PKCS#12 archive
    CertificateWrongPassword, // the archive's password does not open it
    CertificateExpired,       // today is past the certificate's validity (one's own, or a signer's)
    CertificateNotYetValid,   // the certificate's validity has not started
    CertificateWithoutCnpj,   // no CNPJ in the alternative name nor in the subject
    CertificateNotFound,      // no certificate with the serial number asked for
    CertificateDevice,        // the PKCS#11 module or the device failed
    CertificateWrongPin,      // the device refused the PIN
    SignatureFailed,          // the document could not be signed
    SignatureInvalid,         // a signature does not verify, or signs the wrong element
    CertificateUntrusted,     // a signer's certificate does not chain to a trusted authority
    XmlMalformed,             // the text is not well-formed XML
    DocumentInvalid,          // a value the layout cannot carry (a field is named)
    SchemaInvalid,            // the document breaks the official schema
    SchemaUnavailable,        // the schema files could not be loaded
    AccessKeyInvalid,         // wrong length, digits or check digit
    TableEntryMissing,        // a reference table has no row for what was asked
    CscMissing,               // NFC-e QR code without the CSC or its id
};

class FiscalError : public TivraError
{
public:
    FiscalError(FiscalErrorKind kind, const QString& message, const QString& field = {});

    FiscalErrorKind kind() const { return m_kind; }
    // The element path or field the error is about, when there is one.
    const QString& field() const { return m_field; }

private:
    FiscalErrorKind m_kind;
    QString m_field;
};
