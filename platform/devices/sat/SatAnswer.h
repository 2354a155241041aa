#pragma once
// What a SAT unit answered to one command, read from its '|'-separated text into
// typed fields. A text that cannot be read (too few fields, a return code that is
// not five digits, another session's number, a document key whose check digit is
// wrong, nothing at all) is an unknown outcome,
// never a refusal: the caller cannot tell whether the unit carried the command out
// and must ask for the session again. Value type; parsing never throws.

#include "platform/base/Money.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SatAnswer {
    enum Kind {
        Answered, // the unit answered readably; `code` says how
        Unknown,  // no readable answer: `reason` says why
    };
    Kind kind = Unknown;
    QString reason;

    int session = 0;
    QString code;        // five digits: 06000 sale emitted, 07000 cancelled, 10000 status, ...
    QString warningCode; // the sale and cancellation answers' CCCC
    QString message;
    QString sefazCode;
    QString sefazMessage;
    // Sale and cancellation answers that carry the document:
    QByteArray cfeBase64;
    QString timestamp; // AAAAMMDDHHMMSS
    QString key;       // "CFe" + 44 digits
    Money total;
    QString buyerDocument;
    QString qrSignature;
    // Whatever follows the common fields in other answers (the operational status
    // fields, the activation's CSR).
    QStringList extra;
    QString raw;

    bool known() const { return kind == Answered; }
    bool is(const char* fiveDigits) const { return known() && code == QLatin1String(fiveDigits); }
    // The emitted document's XML (the base64 field decoded).
    QByteArray cfeXml() const { return QByteArray::fromBase64(cfeBase64); }

    static SatAnswer unknown(const QString& reason, const QString& raw = {});
    // Reads `text` as the answer to the session `expectedSession` (0: any).
    static SatAnswer parse(const QString& text, int expectedSession = 0);
};
