/*
 * Writes NF-e events as XML to be signed, wraps signed ones for sending, and reads events and the
 * authority's answers back. toXml produces the evento element, envelope joins the signed bytes
 * unchanged, and fromXml decides by the root element's name whether it holds an event, an answer
 * or both. description doubles as the list of supported types, since toXml refuses a type without
 * a text. What was asked lives in the event's own fields, what the authority said in result.
 */
#include "platform/fiscal/NfeEvent.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/XmlIn.h"
#include "platform/fiscal/XmlOut.h"

using fiscal_detail::XmlIn;
using fiscal_detail::XmlOut;

namespace {

// The conditions of use the layout requires, word for word, on every letter.
const char kCorrectionConditions[] =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e "
    "pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao esteja "
    "relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, aliquota, diferenca "
    "de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que implique mudanca do "
    "remetente ou do destinatario; III - a data de emissao ou de saida.";

// Takes the element whose children are the answer's fields: infEvento or, for a batch refused as a
// whole, the root itself. A sequence that is empty or not numeric becomes 0.
NfeEvent::Result ReadResult(const XmlIn& inf)
{
    NfeEvent::Result r;
    r.tpAmb = inf.text("tpAmb");
    r.verAplic = inf.text("verAplic");
    r.cOrgao = inf.text("cOrgao");
    r.cStat = inf.text("cStat");
    r.xMotivo = inf.text("xMotivo");
    r.chNFe = inf.text("chNFe");
    r.tpEvento = inf.text("tpEvento");
    r.xEvento = inf.text("xEvento");
    r.nSeqEvento = inf.text("nSeqEvento").toInt();
    r.dhRegEvento = inf.dateTime("dhRegEvento");
    r.nProt = inf.text("nProt");
    return r;
}

NfeEvent ReadEvent(const XmlIn& evento)
{
    const XmlIn inf = evento.child("infEvento");
    NfeEvent e;
    e.cOrgao = inf.text("cOrgao");
    e.tpAmb = inf.text("tpAmb");
    e.CNPJ = inf.text("CNPJ");
    e.CPF = inf.text("CPF");
    e.chNFe = inf.text("chNFe");
    e.dhEvento = inf.dateTime("dhEvento");
    e.tpEvento = inf.text("tpEvento");
    e.nSeqEvento = inf.text("nSeqEvento").toInt();
    e.verEvento = inf.text("verEvento");
    // These texts belong to different event types, so an event normally fills only some of them.
    const XmlIn det = inf.child("detEvento");
    e.xCorrecao = det.text("xCorrecao");
    e.nProt = det.text("nProt");
    e.xJust = det.text("xJust");
    return e;
}

} // namespace

QString NfeEvent::correctionConditions()
{
    return QString::fromLatin1(kCorrectionConditions);
}

QString NfeEvent::description(const QString& type)
{
    if (type == QLatin1String(CorrectionLetter))
        return QStringLiteral("Carta de Correcao");
    if (type == QLatin1String(Cancellation))
        return QStringLiteral("Cancelamento");
    if (type == QLatin1String(Confirmation))
        return QStringLiteral("Confirmacao da Operacao");
    if (type == QLatin1String(Awareness))
        return QStringLiteral("Ciencia da Operacao");
    if (type == QLatin1String(Unknown))
        return QStringLiteral("Desconhecimento da Operacao");
    if (type == QLatin1String(NotPerformed))
        return QStringLiteral("Operacao nao Realizada");
    return {};
}

// Type 110111 with sequence 1 gives "ID110111", then the key, then "01".
QString NfeEvent::id() const
{
    return QStringLiteral("ID%1%2%3").arg(tpEvento, chNFe).arg(nSeqEvento, 2, 10, QLatin1Char('0'));
}

QByteArray NfeEvent::toXml() const
{
    const QString desc = description(tpEvento);
    if (desc.isEmpty())
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("Tipo de evento %1 não previsto").arg(tpEvento),
                          QStringLiteral("infEvento/tpEvento"));
    // The parsed key is not used; the call is there to throw on an invalid key before any XML is
    // written.
    AccessKey::parse(chNFe);
    XmlOut o;
    o.open("evento", "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"");
    o.open("infEvento", "Id=\"" + id().toLatin1() + '"');
    o.text("cOrgao", cOrgao, true);
    o.text("tpAmb", tpAmb, true);
    // The author is written once: CPF when it stands alone, CNPJ when both are filled.
    if (!CPF.isEmpty() && CNPJ.isEmpty())
        o.text("CPF", CPF, true);
    else
        o.text("CNPJ", CNPJ, true);
    o.text("chNFe", chNFe, true);
    o.dateTime("dhEvento", dhEvento, true);
    o.text("tpEvento", tpEvento, true);
    o.text("nSeqEvento", QString::number(nSeqEvento), true);
    o.text("verEvento", verEvento, true);
    o.open("detEvento", "versao=\"1.00\"");
    o.text("descEvento", desc, true);
    // The type decides what follows descEvento; confirmation, awareness and unknown operation add
    // nothing to it.
    if (tpEvento == QLatin1String(CorrectionLetter)) {
        o.text("xCorrecao", xCorrecao, true);
        o.text("xCondUso", QString::fromLatin1(kCorrectionConditions), true);
    } else if (tpEvento == QLatin1String(Cancellation)) {
        o.text("nProt", nProt, true);
        o.text("xJust", xJust, true);
    } else if (tpEvento == QLatin1String(NotPerformed)) {
        o.text("xJust", xJust, true);
    }
    o.close("detEvento");
    o.close("infEvento");
    o.close("evento");
    return o.take();
}

QByteArray NfeEvent::envelope(qint64 idLote, const QList<QByteArray>& signedEvents)
{
    QByteArray out = "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>"
        + QByteArray::number(idLote) + "</idLote>";
    // Appended as bytes, not parsed and written again, because another serialisation could change
    // what the signature digests. An empty list gives an envelope with idLote alone.
    for (const QByteArray& e : signedEvents)
        out += e;
    return out + "</envEvento>";
}

NfeEvent NfeEvent::fromXml(const QByteArray& xml)
{
    // libxml2 nodes belong to their document, so doc has to outlive root and the elements reached
    // from it.
    fiscal_detail::XmlDocPtr doc = fiscal_detail::ParseXml(xml);
    const XmlIn root(xmlDocGetRootElement(doc.get()));
    const QString name = root.name();
    if (name == QLatin1String("evento"))
        return ReadEvent(root);
    // An envEvento without an evento falls through to the error at the end.
    if (name == QLatin1String("envEvento") && !root.child("evento").isNull())
        return ReadEvent(root.child("evento"));
    if (name == QLatin1String("procEventoNFe")) {
        NfeEvent e = ReadEvent(root.child("evento"));
        e.result = ReadResult(root.child("retEvento").child("infEvento"));
        return e;
    }
    if (name == QLatin1String("retEnvEvento") || name == QLatin1String("retEvento")) {
        // retEnvEvento holds the retEvento one level down; a retEvento as root is already that
        // element.
        const XmlIn ret = name == QLatin1String("retEvento") ? root : root.child("retEvento");
        NfeEvent e;
        e.result = ReadResult(ret.child("infEvento"));
        if (e.result.isEmpty())
            e.result = ReadResult(root);   // a batch refused as a whole answers in the envelope
        // An answer does not repeat the request, so only key, type and sequence are copied up; the
        // other event fields keep their defaults, and the environment that answered is in
        // result.tpAmb, not in tpAmb.
        e.chNFe = e.result.chNFe;
        e.tpEvento = e.result.tpEvento;
        e.nSeqEvento = e.result.nSeqEvento;
        return e;
    }
    throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O XML não é um evento de NF-e (elemento %1)").arg(name));
}
