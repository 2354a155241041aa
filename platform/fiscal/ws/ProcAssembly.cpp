/*
 * Joins a signed document and the authority's answer into the one XML file that is kept. Each
 * assembly function first reads the identifying fields of both sides and throws if they differ,
 * and only then concatenates the two texts under a new root. The signed bytes are copied as text
 * and never written again from a parsed tree, because a change inside the signed element would
 * break its signature. Unreadable or unsigned input is reported as Configuration, an answer about
 * something else as ProtocolMismatch.
 */
#include "platform/fiscal/ws/ProcAssembly.h"

#include "platform/fiscal/ws/XmlBuilder.h"
#include "platform/fiscal/ws/XmlTree.h"

#include <QXmlStreamReader>

namespace ProcAssembly {

namespace {

using Kind = FiscalServiceError::Kind;

// Kept apart from Configuration because callers treat it differently: deliver answers this kind by
// asking the authority what it holds.
[[noreturn]] void mismatch(const QString& what)
{
    throw FiscalServiceError(Kind::ProtocolMismatch, what);
}

// Both parts lose their own XML declaration, since XML allows one only at the very start. Nothing
// is escaped or parsed here, so both parts must already be well-formed elements.
QByteArray wrap(const char* root, const char* version, const QByteArray& first, const QByteArray& second,
               const char* ns = "http://www.portalfiscal.inf.br/nfe")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><") + root + " versao=\"" + version +
           "\" xmlns=\"" + ns + "\">" + WithoutXmlDeclaration(first) + WithoutXmlDeclaration(second) + "</" + root +
           ">";
}

// MDF-e roots need this namespace in place of the NF-e one that wrap uses by default.
const char kMdfeNs[] = "http://www.portalfiscal.inf.br/mdfe";

// Reports a parse failure as Configuration, the kind used here for unusable input.
XmlTree parseOwn(const QByteArray& xml)
{
    return XmlTree::parse(xml, Kind::Configuration);
}

} // namespace

namespace {

QString keyOf(const XmlTree& tree)
{
    // Accepts infNFe as the root or directly below it. Inside an nfeProc it lies one level deeper
    // and is not found, so such a file is refused.
    const XmlTree::Node* inf = tree.root().name == QLatin1String("infNFe") ? &tree.root()
                                                                            : tree.root().child(QStringLiteral("infNFe"));
    const QString id = inf ? inf->attribute(QStringLiteral("Id")) : QString();
    // "NFe" plus 44 digits makes 47 characters; mid(3) then leaves the key.
    if (!id.startsWith(QLatin1String("NFe")) || id.size() != 47)
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Documento sem a chave de acesso da NF-e"));
    return id.mid(3);
}

// The path starts at the root, so the signature must be the root's direct child, beside the signed
// element.
QString digestOf(const XmlTree& tree)
{
    const XmlTree::Node* digest = tree.root().at(QStringLiteral("Signature/SignedInfo/Reference/DigestValue"));
    if (!digest)
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Documento não assinado"));
    return digest->text;
}

// The answer is about the event sent: its key, type and sequence.
void checkEventAnswer(const QByteArray& signedEvent, const EventResult& answer, const char* keyField)
{
    const XmlTree tree = parseOwn(signedEvent);
    const XmlTree::Node* inf = tree.root().child(QStringLiteral("infEvento"));
    if (!inf)
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Evento sem infEvento"));
    // Type and sequence are compared as numbers, so "01" in the event equals 1 in the answer. The
    // key's field name differs between NF-e and MDF-e events, but the answer holds it in chNFe for
    // both.
    if (inf->childText(QString::fromLatin1(keyField)) != answer.chNFe ||
        inf->childText(QStringLiteral("tpEvento")).toInt() != answer.type ||
        inf->childText(QStringLiteral("nSeqEvento")).toInt() != answer.sequence)
        mismatch(QStringLiteral("A resposta do evento (%1 %2 seq. %3) não é a do evento enviado")
                     .arg(answer.chNFe)
                     .arg(answer.type)
                     .arg(answer.sequence));
}

} // namespace

QString NfeKey(const QByteArray& signedNfe)
{
    return keyOf(parseOwn(signedNfe));
}

QString SignatureDigest(const QByteArray& signedXml)
{
    return digestOf(parseOwn(signedXml));
}

SignedNfeFacts ReadSignedNfe(const QByteArray& signedNfe)
{
    return ReadSignedDocument(signedNfe, "infNFe", "NFe");
}

// Walks the document once, tracking depth (the root is 1), and takes the Id and digest from fixed
// places, so elements of the same name deeper down are ignored.
SignedNfeFacts ReadSignedDocument(const QByteArray& signedXml, const char* element, const char* prefix)
{
    const QByteArray& signedNfe = signedXml;
    const QLatin1String signedElement(element);
    const QLatin1String idPrefix(prefix);
    // Read as it streams by: a document of many items need not become a tree for two
    // values.
    QXmlStreamReader reader(signedNfe);
    SignedNfeFacts facts;
    QString id;
    int depth = 0;
    bool inSignature = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = reader.name();
            // Depth 1 or 2 covers the signed element as root or as its child. Once an Id has been
            // found, later ones are not read.
            if (depth <= 2 && name == signedElement && id.isEmpty())
                id = reader.attributes().value(QLatin1String("Id")).toString();
            else if (depth == 2 && name == QLatin1String("Signature"))
                inSignature = true;
            else if (inSignature && name == QLatin1String("DigestValue") && facts.digest.isEmpty()) {
                // Trimmed because the text may be set on its own line, while it is later compared
                // exactly with the protocol's digVal.
                facts.digest = reader.readElementText().trimmed();
                // In NFe, Signature, SignedInfo, Reference, DigestValue the depth is 5 here and
                // returns to 4. Without this step the closing Signature would not be seen at depth
                // 2.
                --depth; // its end tag was read with the text
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Tested before the decrement, while depth still belongs to the element being closed.
            if (depth == 2 && reader.name() == QLatin1String("Signature"))
                inSignature = false;
            --depth;
        }
    }
    // Comes before the other checks, so a truncated file is reported as invalid XML with its line
    // and not as a missing key or signature.
    if (reader.hasError())
        throw FiscalServiceError(Kind::Configuration,
                                 QStringLiteral("XML inválido (linha %1): %2").arg(reader.lineNumber()).arg(reader.errorString()));
    // The length follows the prefix: 3 + 44 = 47 for "NFe", 4 + 44 = 48 for "MDFe".
    if (!id.startsWith(idPrefix) || id.size() != idPrefix.size() + 44)
        throw FiscalServiceError(Kind::Configuration, idPrefix == QLatin1String("NFe") ? QStringLiteral("Documento sem a chave de acesso da NF-e") : QStringLiteral("Documento sem a chave de acesso do MDF-e"));
    if (facts.digest.isEmpty())
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Documento não assinado"));
    facts.key = id.mid(idPrefix.size());
    return facts;
}

QByteArray nfeProc(const QByteArray& signedNfe, const NfeProtocol& protocol)
{
    return nfeProc(signedNfe, ReadSignedNfe(signedNfe), protocol);
}

// For callers that have already read the facts, so a batch is not scanned twice. The facts must
// come from this same signedNfe; that is not tested again.
QByteArray nfeProc(const QByteArray& signedNfe, const SignedNfeFacts& facts, const NfeProtocol& protocol)
{
    if (protocol.chNFe != facts.key)
        mismatch(QStringLiteral("O protocolo é da chave %1, não da NF-e %2").arg(protocol.chNFe, facts.key));
    // An equal key does not prove equal content: an NF-e built again under the same number has the
    // same key but another digest, and this protocol would not cover it.
    if (protocol.digVal != facts.digest)
        mismatch(QStringLiteral("O protocolo da NF-e %1 não é deste XML (digestValue diferente)").arg(facts.key));
    return wrap("nfeProc", "4.00", signedNfe, protocol.xml);
}

QByteArray procEvento(const QByteArray& signedEvent, const EventResult& answer)
{
    checkEventAnswer(signedEvent, answer, "chNFe");
    return wrap("procEventoNFe", "1.00", signedEvent, answer.xml);
}

QByteArray mdfeProc(const QByteArray& signedMdfe, const NfeProtocol& protocol)
{
    const SignedNfeFacts facts = ReadSignedDocument(signedMdfe, "infMDFe", "MDFe");
    if (protocol.chNFe != facts.key)
        mismatch(QStringLiteral("O protocolo é da chave %1, não do MDF-e %2").arg(protocol.chNFe, facts.key));
    if (protocol.digVal != facts.digest)
        mismatch(QStringLiteral("O protocolo do MDF-e %1 não é deste XML (digestValue diferente)").arg(facts.key));
    return wrap("mdfeProc", "3.00", signedMdfe, protocol.xml, kMdfeNs);
}

QByteArray procEventoMdfe(const QByteArray& signedEvent, const EventResult& answer)
{
    checkEventAnswer(signedEvent, answer, "chMDFe");
    return wrap("procEventoMDFe", "3.00", signedEvent, answer.xml, kMdfeNs);
}

QByteArray procInut(const QByteArray& signedVoiding, const VoidingResult& answer)
{
    const XmlTree request = parseOwn(signedVoiding);
    const XmlTree reply = parseOwn(answer.xml);
    const XmlTree::Node* asked = request.root().child(QStringLiteral("infInut"));
    const XmlTree::Node* given = reply.root().child(QStringLiteral("infInut"));
    if (!asked || !given)
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Inutilização sem infInut"));
    for (const char* field : {"CNPJ", "mod", "serie", "nNFIni", "nNFFin"}) {
        const QString name = QString::fromLatin1(field);
        // A field missing from the answer is skipped; one that is present must match as text. If
        // 10 to 15 was asked and the answer says 10 to 14, nNFIni passes and nNFFin throws.
        if (given->child(name) && given->childText(name) != asked->childText(name))
            mismatch(QStringLiteral("A resposta da inutilização não é da faixa pedida (%1)").arg(name));
    }
    // The official schema names this root with a capital P.
    return wrap("ProcInutNFe", "4.00", signedVoiding, answer.xml);
}

} // namespace ProcAssembly
