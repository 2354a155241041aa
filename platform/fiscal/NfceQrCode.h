#pragma once
// The NFC-e QR code, version 2, and the consumer's query address: the on-line form
// (key, version, environment, CSC id, hash) and the off-line one, which adds the day
// of issue, the total and the signature's digest. Addresses come from the state
// table of the layer; a state without a row is an error, never a guess. The CSC
// enters only the hash and is never part of a message. Stateless; throws
// FiscalError (TableEntryMissing, CscMissing, AccessKeyInvalid).

#include "platform/base/Money.h"
#include "platform/fiscal/AccessKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct NfceAddresses {
    QString qrCodeUrl; // base address of the QR code, before "?p="
    QString urlChave;  // the "query by access key" address for infNFeSupl/urlChave
};

class NfceQrCode final
{
public:
    // tpAmb 1 production, 2 homologation.
    static NfceAddresses addresses(const QString& uf, int environment);

    struct Input {
        AccessKey key;
        int environment = 2;
        QString cscId;         // the id as registered ("000001"); written without leading zeros
        QString csc;
        // Off-line emission (tpEmis 9) only:
        QDateTime issuedAt;    // dhEmi; its day of month enters the code
        Money total;           // vNF
        QByteArray digestValue; // the signature's DigestValue, base64 as in the document
    };

    // The QR code text for the state's address; the form follows the key's
    // emission type.
    static QString build(const QString& qrCodeUrl, const Input& input);

    // Puts infNFeSupl (qrCode, urlChave) after infNFe of a signed NFC-e without
    // touching the signed bytes: the signature covers infNFe only.
    static QByteArray attachSupplement(const QByteArray& signedXml, const QString& qrCode, const QString& urlChave);

    // The DigestValue of the signed document.
    static QByteArray digestValue(const QByteArray& signedXml);
};
