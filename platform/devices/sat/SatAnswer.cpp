/*
 * Turns one answer text into a SatAnswer by walking its '|'-separated fields from left to right.
 * parse() settles the session and the return code first, because the code decides how many fields
 * must follow and what they mean. Every check that fails goes through unknown(), so a half-filled
 * answer never reaches the caller, only a reason and the raw text.
 */
#include "platform/devices/sat/SatAnswer.h"

#include "platform/devices/sat/CfeKey.h"

namespace {

bool isFiveDigits(const QString& s)
{
    if (s.size() != 5)
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

// Sale (06) and cancellation (07) answers carry CCCC after the code and, when they
// succeeded, the document's six fields after the SEFAZ message.
bool isDocumentCommand(const QString& code)
{
    return code.startsWith(QLatin1String("06")) || code.startsWith(QLatin1String("07"));
}

bool carriesDocument(const QString& code)
{
    return code == QLatin1String("06000") || code == QLatin1String("07000");
}

} // namespace

// Keeps `raw` beside the reason because SatClient::consultSession() parses that same text a second
// time against another session number.
SatAnswer SatAnswer::unknown(const QString& reason, const QString& raw)
{
    SatAnswer a;
    a.kind = Unknown;
    a.reason = reason;
    a.raw = raw;
    return a;
}

SatAnswer SatAnswer::parse(const QString& text, int expectedSession)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return unknown(QStringLiteral("O SAT não devolveu resposta"), text);
    // Empty fields are kept by the split, so a blank message or buyer's document still holds its
    // position.
    const QStringList f = trimmed.split(QLatin1Char('|'));
    if (f.size() < 3)
        return unknown(QStringLiteral("Resposta do SAT incompleta (%1 campos)").arg(f.size()), text);
    bool ok = false;
    const int session = f.at(0).trimmed().toInt(&ok);
    if (!ok)
        return unknown(QStringLiteral("Resposta do SAT sem número de sessão"), text);
    // Compared as numbers, so "001234" matches session 1234. An expected session of 0 switches the
    // check off.
    if (expectedSession > 0 && session != expectedSession)
        return unknown(QStringLiteral("Resposta do SAT de outra sessão (%1, esperada %2)").arg(session).arg(expectedSession),
                       text);
    const QString code = f.at(1).trimmed();
    if (!isFiveDigits(code))
        return unknown(QStringLiteral("Código de retorno do SAT inválido: %1").arg(code), text);

    SatAnswer a;
    a.kind = Answered;
    a.raw = text;
    a.session = session;
    a.code = code;
    // `i` is the next unread field. It stands at 6 after the common fields of a 06 or 07 answer
    // and at 5 for the others, so a 06000 answer needs at least 12 fields.
    int i = 2;
    if (isDocumentCommand(code)) {
        if (f.size() < 6)
            return unknown(QStringLiteral("Resposta do SAT incompleta (%1 campos)").arg(f.size()), text);
        a.warningCode = f.at(i++);
    } else if (f.size() < 5) {
        // Every other answer carries message, SEFAZ code and SEFAZ message.
        return unknown(QStringLiteral("Resposta do SAT incompleta (%1 campos)").arg(f.size()), text);
    }
    a.message = f.at(i++);
    a.sefazCode = f.at(i++);
    a.sefazMessage = f.at(i++);
    if (carriesDocument(code)) {
        if (f.size() < i + 6)
            return unknown(QStringLiteral("Resposta do SAT incompleta (%1 campos)").arg(f.size()), text);
        a.cfeBase64 = f.at(i++).toLatin1();
        a.timestamp = f.at(i++);
        a.key = f.at(i++);
        const std::optional<Money> total = Money::parse(f.at(i++));
        if (!total)
            return unknown(QStringLiteral("Valor total ilegível na resposta do SAT"), text);
        a.total = *total;
        a.buyerDocument = f.at(i++);
        a.qrSignature = f.at(i++);
        // Decoded here only to prove that the field holds something; the answer keeps the base64
        // text and cfeXml() decodes it again.
        if (a.cfeBase64.isEmpty() || QByteArray::fromBase64(a.cfeBase64).isEmpty())
            return unknown(QStringLiteral("CF-e ausente na resposta do SAT"), text);
        if (!IsValidCfeKey(a.key))
            return unknown(QStringLiteral("Chave do CF-e inválida na resposta do SAT: %1").arg(a.key), text);
    }
    // For a refused sale this starts at field 6, as no document was read; for a 06000 answer of
    // exactly 12 fields it is empty.
    a.extra = f.mid(i);
    return a;
}
