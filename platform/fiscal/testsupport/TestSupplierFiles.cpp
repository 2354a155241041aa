/*
 * Produces a supplier's XML by passing the written NFe through a chain of text rewrites, signing
 * the result and wrapping it in a protocol when asked. The rewrites work on bytes and plain tag
 * names, not on a parsed tree, so their order counts: layout first, then the test's own edit, then
 * the prefix, then the encoding. Nothing may change the NFe's content after signing, or the digest
 * would no longer match.
 */
#include "platform/fiscal/testsupport/TestSupplierFiles.h"

#include "platform/fiscal/NfceQrCode.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/XmlSigner.h"

#include <QRegularExpression>
#include <QStringEncoder>

namespace {

const QByteArray kNamespace = "http://www.portalfiscal.inf.br/nfe";

// Matches only an opening tag without attributes, and with the closing bracket included, so "vFCP"
// leaves <vFCPST> alone. After a removal the search resumes at the same offset, where the
// following text has moved up. An element without its end tag stops the search.
void removeElement(QByteArray& xml, const char* name)
{
    const QByteArray open = QByteArray("<") + name + '>';
    const QByteArray close = QByteArray("</") + name + '>';
    for (qsizetype at = xml.indexOf(open); at >= 0; at = xml.indexOf(open, at)) {
        const qsizetype end = xml.indexOf(close, at);
        if (end < 0)
            return;
        xml.remove(at, end + close.size() - at);
    }
}

// The 4.00 document as layout 3.10 has it: the payment indicator in ide, no
// intermediary, no FCP totals, no payment group nor technical contact, no "SEM GTIN",
// no fuel description and plates of the older form.
QByteArray toLayout310(QByteArray xml)
{
    xml.replace("<infNFe versao=\"4.00\"", "<infNFe versao=\"3.10\"");
    xml.replace("</natOp>", "</natOp><indPag>1</indPag>");
    for (const char* name : {"indIntermed", "vFCP", "vFCPST", "vFCPSTRet", "vIPIDevol", "pag", "infRespTec", "cBenef",
                             "indEscala", "CNPJFab", "descANP"})
        removeElement(xml, name);
    xml.replace("<cEAN>SEM GTIN</cEAN>", "<cEAN></cEAN>");
    xml.replace("<cEANTrib>SEM GTIN</cEANTrib>", "<cEANTrib></cEANTrib>");
    // ABC1D23 becomes ABC1230: the second letter is dropped and a 0 appended, giving three letters
    // and four digits. As the pattern has three groups, "\30" reads as group 3 followed by a 0.
    static const QRegularExpression mercosul(QStringLiteral("<placa>([A-Z]{3})([0-9])[A-Z]([0-9]{2})</placa>"));
    return QString::fromUtf8(xml).replace(mercosul, QStringLiteral("<placa>\\1\\2\\3" "0</placa>")).toUtf8();
}

QByteArray prefixed(const QByteArray& xml)
{
    QString text = QString::fromUtf8(xml);
    // Requires a letter after the bracket or slash, so </ide> becomes </nfe:ide> while an XML
    // declaration stays as it is.
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z])"));
    text.replace(tag, QStringLiteral("<\\1nfe:\\2"));
    text.replace(QStringLiteral("xmlns=\"") + QString::fromLatin1(kNamespace), QStringLiteral("xmlns:nfe=\"") + QString::fromLatin1(kNamespace));
    return text.toUtf8();
}

QByteArray encoded(const QByteArray& utf8, const SupplierFileOptions& o)
{
    if (o.latin1) {
        QStringEncoder latin1(QStringEncoder::Latin1);
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + QByteArray(latin1(QString::fromUtf8(utf8)));
    }
    return utf8;
}

} // namespace

QByteArray TestSupplierFiles::write(const NfeDocument& document, const SigningCertificate& certificate,
                                    const SupplierFileOptions& o)
{
    QByteArray nfe = NfeXmlWriter::write(document);
    const QByteArray version = o.layout == SupplierFileOptions::V310 ? "3.10" : "4.00";
    if (o.layout == SupplierFileOptions::V310)
        nfe = toLayout310(nfe);
    // The edit sees the chosen layout, still in UTF-8 and without a prefix, so one edit serves
    // each variant.
    if (o.edit)
        o.edit(nfe);
    if (o.prefixed)
        nfe = prefixed(nfe);
    // Signed in the encoding it is sent in: the signature covers the text, not the bytes.
    QByteArray signedNfe = XmlSigner(certificate).sign(encoded(nfe, o));
    const QByteArray digest = NfceQrCode::digestValue(signedNfe);
    // An XML declaration may stand only at the very start of a document, so it is cut before the
    // NFe is embedded and put back once, at the end.
    if (o.latin1)
        signedNfe.remove(0, signedNfe.indexOf("?>") + 2);
    QByteArray file;
    if (!o.withProtocol) {
        file = signedNfe;
    } else {
        const QByteArray p = o.prefixed ? "nfe:" : "";
        const QByteArray xmlns = o.prefixed ? "xmlns:nfe=\"" + kNamespace + '"' : "xmlns=\"" + kNamespace + '"';
        QStringEncoder latin1(QStringEncoder::Latin1);
        // The free texts need the file's encoding too, or an accented reason would mix two
        // encodings in one file.
        const auto text = [&o, &latin1](const QString& s) { return o.latin1 ? QByteArray(latin1(s)) : s.toUtf8(); };
        file = '<' + p + "nfeProc " + xmlns + " versao=\"" + version + "\">" + signedNfe + '<' + p + "protNFe versao=\""
             + version + "\"><" + p + "infProt><" + p + "tpAmb>2</" + p + "tpAmb><" + p + "verAplic>SP_NFE_PL009_V4</" + p
             + "verAplic><" + p + "chNFe>" + document.accessKey().digits().toLatin1() + "</" + p + "chNFe><" + p
             + "dhRecbto>2024-03-15T10:21:00-03:00</" + p + "dhRecbto><" + p + "nProt>" + text(o.protocol) + "</" + p
             + "nProt><" + p + "digVal>" + digest + "</" + p + "digVal><" + p + "cStat>100</"
             + p + "cStat><" + p + "xMotivo>" + text(o.reason) + "</" + p + "xMotivo></" + p + "infProt></" + p
             + "protNFe></" + p + "nfeProc>";
    }
    // Latin-1 wins when both options are set, as the byte-order mark belongs to UTF-8.
    if (o.latin1)
        file.prepend("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    else if (o.byteOrderMark)
        file.prepend("\xEF\xBB\xBF");
    return file;
}

QString TestSupplierFiles::schemaFor(const SupplierFileOptions& o)
{
    const bool v310 = o.layout == SupplierFileOptions::V310;
    if (o.withProtocol)
        return v310 ? QStringLiteral("procNFe_v3.10.xsd") : QStringLiteral("procNFe_v4.00.xsd");
    return v310 ? QStringLiteral("nfe_v3.10.xsd") : QStringLiteral("nfe_v4.00.xsd");
}
