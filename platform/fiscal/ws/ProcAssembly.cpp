#include "platform/fiscal/ws/ProcAssembly.h"

#include "platform/fiscal/ws/XmlBuilder.h"
#include "platform/fiscal/ws/XmlTree.h"

namespace ProcAssembly {

namespace {

using Kind = FiscalServiceError::Kind;

[[noreturn]] void mismatch(const QString& what)
{
    throw FiscalServiceError(Kind::ProtocolMismatch, what);
}

QByteArray wrap(const char* root, const char* version, const QByteArray& first, const QByteArray& second)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><") + root + " versao=\"" + version +
           "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + WithoutXmlDeclaration(first) +
           WithoutXmlDeclaration(second) + "</" + root + ">";
}

XmlTree parseOwn(const QByteArray& xml)
{
    return XmlTree::parse(xml, Kind::Configuration);
}

} // namespace

QString NfeKey(const QByteArray& signedNfe)
{
    const XmlTree tree = parseOwn(signedNfe);
    const XmlTree::Node* inf = tree.root().name == QLatin1String("infNFe") ? &tree.root()
                                                                            : tree.root().child(QStringLiteral("infNFe"));
    const QString id = inf ? inf->attribute(QStringLiteral("Id")) : QString();
    if (!id.startsWith(QLatin1String("NFe")) || id.size() != 47)
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Documento sem a chave de acesso da NF-e"));
    return id.mid(3);
}

QString SignatureDigest(const QByteArray& signedXml)
{
    const XmlTree tree = parseOwn(signedXml);
    const XmlTree::Node* signature = tree.root().child(QStringLiteral("Signature"));
    const XmlTree::Node* digest =
        signature ? signature->at(QStringLiteral("SignedInfo/Reference/DigestValue")) : nullptr;
    if (!digest)
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Documento não assinado"));
    return digest->text;
}

QByteArray nfeProc(const QByteArray& signedNfe, const NfeProtocol& protocol)
{
    const QString key = NfeKey(signedNfe);
    if (protocol.chNFe != key)
        mismatch(QStringLiteral("O protocolo é da chave %1, não da NF-e %2").arg(protocol.chNFe, key));
    if (protocol.digVal != SignatureDigest(signedNfe))
        mismatch(QStringLiteral("O protocolo da NF-e %1 não é deste XML (digestValue diferente)").arg(key));
    return wrap("nfeProc", "4.00", signedNfe, protocol.xml);
}

QByteArray procEvento(const QByteArray& signedEvent, const EventResult& answer)
{
    const XmlTree tree = parseOwn(signedEvent);
    const XmlTree::Node* inf = tree.root().child(QStringLiteral("infEvento"));
    if (!inf)
        throw FiscalServiceError(Kind::Configuration, QStringLiteral("Evento sem infEvento"));
    if (inf->childText(QStringLiteral("chNFe")) != answer.chNFe ||
        inf->childText(QStringLiteral("tpEvento")).toInt() != answer.type ||
        inf->childText(QStringLiteral("nSeqEvento")).toInt() != answer.sequence)
        mismatch(QStringLiteral("A resposta do evento (%1 %2 seq. %3) não é a do evento enviado")
                     .arg(answer.chNFe)
                     .arg(answer.type)
                     .arg(answer.sequence));
    return wrap("procEventoNFe", "1.00", signedEvent, answer.xml);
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
        if (given->child(name) && given->childText(name) != asked->childText(name))
            mismatch(QStringLiteral("A resposta da inutilização não é da faixa pedida (%1)").arg(name));
    }
    // The official schema names this root with a capital P.
    return wrap("ProcInutNFe", "4.00", signedVoiding, answer.xml);
}

} // namespace ProcAssembly
