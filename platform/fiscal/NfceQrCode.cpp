/*
 * Builds the text of the NFC-e QR code and places it in the signed XML. addresses() looks up the
 * state's URLs, build() joins the fields with their hash, and attachSupplement() inserts the
 * finished text. For off-line emission the document has to be signed before build() runs, because
 * the signature's digest, which digestValue() extracts, is one of the fields.
 */
#include "platform/fiscal/NfceQrCode.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/FiscalTable.h"

#include <QCryptographicHash>

namespace {

// Quotes are put back because element text may hold them, while ampersands and angle brackets must
// stay escaped.
QString XmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

// The CSC is appended with no separator, and only the hash of the joined text reaches the QR code.
QString Hash(const QString& text, const QString& csc)
{
    return QString::fromLatin1(QCryptographicHash::hash((text + csc).toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

} // namespace

NfceAddresses NfceQrCode::addresses(const QString& uf, int environment)
{
    const QString env = environment == 1 ? QStringLiteral("production") : QStringLiteral("homologation");
    const auto rows = FiscalTable::get(QStringLiteral("nfce-urls"))
                          .select({{QStringLiteral("state"), uf.trimmed().toUpper()}, {QStringLiteral("environment"), env}});
    if (rows.isEmpty() || rows.first().value(QStringLiteral("qr_code_url")).isEmpty())
        throw FiscalError(FiscalErrorKind::TableEntryMissing,
                          QStringLiteral("Endereço do QR Code da NFC-e não cadastrado para a UF %1 (%2)")
                              .arg(uf, environment == 1 ? QStringLiteral("produção") : QStringLiteral("homologação")));
    return {rows.first().value(QStringLiteral("qr_code_url")), rows.first().value(QStringLiteral("url_chave"))};
}

QString NfceQrCode::build(const QString& qrCodeUrl, const Input& in)
{
    if (in.key.isNull() || in.key.model() != 65)
        throw FiscalError(FiscalErrorKind::AccessKeyInvalid, QStringLiteral("QR Code exige a chave de uma NFC-e"));
    QString id = in.cscId.trimmed();
    // Leading zeros go, so 000001 becomes 1; the length test keeps the last digit, so 000 becomes
    // 0.
    while (id.size() > 1 && id.startsWith(QLatin1Char('0')))
        id.remove(0, 1);
    bool numeric = false;
    id.toInt(&numeric);
    if (!numeric || in.csc.trimmed().isEmpty())
        throw FiscalError(FiscalErrorKind::CscMissing, QStringLiteral("CSC ou identificador do CSC não informado"));
    const QString env = QString::number(in.environment == 1 ? 1 : 2);
    QString params;
    if (in.key.emissionType() == 9) {
        if (!in.issuedAt.isValid() || in.digestValue.isEmpty())
            throw FiscalError(FiscalErrorKind::DocumentInvalid,
                              QStringLiteral("QR Code off-line exige a data de emissão e a assinatura da NFC-e"));
        // Each arg() call fills the lowest markers left, so the order matters: key and
        // environment, then the day padded to two digits (7 gives 07), then total, digest in hex
        // and id.
        params = QStringLiteral("%1|2|%2|%3|%4|%5|%6")
                     .arg(in.key.digits(), env)
                     .arg(in.issuedAt.date().day(), 2, 10, QLatin1Char('0'))
                     .arg(in.total.toPlain(2), QString::fromLatin1(in.digestValue.toHex().toUpper()), id);
    } else {
        params = QStringLiteral("%1|2|%2|%3").arg(in.key.digits(), env, id);
    }
    return qrCodeUrl + QStringLiteral("?p=") + params + QLatin1Char('|') + Hash(params, in.csc.trimmed());
}

QByteArray NfceQrCode::attachSupplement(const QByteArray& signedXml, const QString& qrCode, const QString& urlChave)
{
    const QByteArray end("</infNFe>");
    const int at = signedXml.indexOf(end);
    // Demanding a single infNFe end and no supplement makes a second call on the same XML fail
    // instead of adding another.
    if (at < 0 || signedXml.indexOf(end, at + 1) >= 0 || signedXml.contains("<infNFeSupl>"))
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("NFC-e assinada não encontrada para o QR Code"));
    const QByteArray supplement = "<infNFeSupl><qrCode>" + XmlEscaped(qrCode).toUtf8() + "</qrCode><urlChave>"
        + XmlEscaped(urlChave).toUtf8() + "</urlChave></infNFeSupl>";
    QByteArray out = signedXml;
    // The supplement goes after infNFe, outside the element the signature covers, so the signed
    // digest still matches.
    out.insert(at + end.size(), supplement);
    return out;
}

// Returns the text between the first tags as it stands, still in base64. A missing tag gives an
// empty result, which build() refuses for off-line emission.
QByteArray NfceQrCode::digestValue(const QByteArray& signedXml)
{
    const int start = signedXml.indexOf("<DigestValue>");
    const int stop = signedXml.indexOf("</DigestValue>");
    if (start < 0 || stop < start)
        return {};
    return signedXml.mid(start + 13, stop - start - 13);
}
