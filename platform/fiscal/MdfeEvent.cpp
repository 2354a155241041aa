/*
 * Turns an MDF-e event into the XML to be signed, and reads such XML back into the same struct
 * with or without the authority's answer. Writing checks the event first, then emits a header
 * common to the three types and one type-specific group inside detEvento. The type code steers
 * this: description() supplies the text and also decides whether the type is supported. Reading
 * repeats none of those checks, so a parsed event can hold values that toXml() would refuse.
 */
#include "platform/fiscal/MdfeEvent.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/XmlIn.h"
#include "platform/fiscal/XmlOut.h"

using fiscal_detail::XmlIn;
using fiscal_detail::XmlOut;

namespace {

// The field travels beside the message as a path such as detEvento/nProt, which ties the error to
// its element. The checks in toXml() rely on this never returning, since they have no else branch.
[[noreturn]] void Refuse(const char* field, const QString& why)
{
    throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("Evento do MDF-e: %1").arg(why),
                      QString::fromLatin1(field));
}

} // namespace

// An empty result means an unsupported type, and toXml() uses it as that test. The texts go
// unaccented into descEvento, so rewording one changes the signed XML.
QString MdfeEvent::description(const QString& type)
{
    if (type == QLatin1String(Cancellation))
        return QStringLiteral("Cancelamento");
    if (type == QLatin1String(Closing))
        return QStringLiteral("Encerramento");
    if (type == QLatin1String(DriverInclusion))
        return QStringLiteral("Inclusao Condutor");
    return {};
}

// Type 110111 with sequence 1 gives ID110111, the key, then 001. Padding only widens short
// numbers: 1000 would take four digits, hence the limit of 999 in toXml().
QString MdfeEvent::id() const
{
    return QStringLiteral("ID%1%2%3").arg(tpEvento, chMDFe).arg(nSeqEvento, 3, 10, QLatin1Char('0'));
}

QByteArray MdfeEvent::toXml() const
{
    const QString desc = description(tpEvento);
    if (desc.isEmpty())
        Refuse("tpEvento", QStringLiteral("tipo %1 não suportado").arg(tpEvento));
    // isValid() comes first so that parse() only sees a well-formed key; the model test then turns
    // away valid keys of other documents, such as an NF-e with model 55.
    if (!AccessKey::isValid(chMDFe) || AccessKey::parse(chMDFe).model() != 58)
        Refuse("chMDFe", QStringLiteral("chave de MDF-e inválida \"%1\"").arg(chMDFe));
    if (nSeqEvento < 1 || nSeqEvento > 999)
        Refuse("nSeqEvento", QStringLiteral("sequência %1 fora de 1 a 999").arg(nSeqEvento));
    const bool cancel = tpEvento == QLatin1String(Cancellation);
    const bool close = tpEvento == QLatin1String(Closing);
    if ((cancel || close) && nProt.trimmed().isEmpty())
        Refuse("detEvento/nProt", QStringLiteral("protocolo de autorização não informado"));
    // Outer spaces don't count towards the length, so fourteen letters and a blank are refused.
    if (cancel && (xJust.trimmed().size() < 15 || xJust.trimmed().size() > 255))
        Refuse("detEvento/xJust", QStringLiteral("a justificativa deve ter de 15 a 255 caracteres"));
    if (close && (!dtEnc.isValid() || cUF.isEmpty() || cMun.isEmpty()))
        Refuse("detEvento/cMun", QStringLiteral("data, estado e município do encerramento são obrigatórios"));
    if (tpEvento == QLatin1String(DriverInclusion) && (driverName.trimmed().isEmpty() || driverCpf.isEmpty()))
        Refuse("detEvento/condutor", QStringLiteral("nome e CPF do condutor são obrigatórios"));

    XmlOut o;
    o.open("eventoMDFe", "xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\"");
    o.open("infEvento", "Id=\"" + id().toLatin1() + '"');
    o.text("cOrgao", cOrgao, true);
    o.text("tpAmb", tpAmb, true);
    // Only one issuer number is written, and CNPJ wins when both are filled.
    if (!CNPJ.isEmpty())
        o.text("CNPJ", CNPJ);
    else
        o.text("CPF", CPF, true);
    o.text("chMDFe", chMDFe, true);
    o.dateTime("dhEvento", dhEvento, true);
    o.text("tpEvento", tpEvento, true);
    o.text("nSeqEvento", QString::number(nSeqEvento), true);
    o.open("detEvento", "versaoEvento=\"3.00\"");
    if (cancel) {
        o.open("evCancMDFe");
        o.text("descEvento", desc, true);
        o.text("nProt", nProt, true);
        o.text("xJust", xJust, true);
        o.close("evCancMDFe");
    } else if (close) {
        o.open("evEncMDFe");
        o.text("descEvento", desc, true);
        o.text("nProt", nProt, true);
        o.date("dtEnc", dtEnc, true);
        o.text("cUF", cUF, true);
        o.text("cMun", cMun, true);
        o.close("evEncMDFe");
    } else {
        // Only a driver inclusion gets here, because description() has already ruled out unknown
        // types. A type added there needs its own branch, or it would be written as a driver
        // inclusion.
        o.open("evIncCondutorMDFe");
        o.text("descEvento", desc, true);
        o.open("condutor");
        o.text("xNome", driverName, true);
        o.text("CPF", driverCpf, true);
        o.close("condutor");
        o.close("evIncCondutorMDFe");
    }
    o.close("detEvento");
    o.close("infEvento");
    o.close("eventoMDFe");
    return o.take();
}

MdfeEvent MdfeEvent::fromXml(const QByteArray& xml)
{
    fiscal_detail::XmlDocPtr doc = fiscal_detail::ParseXml(xml);
    const XmlIn root(xmlDocGetRootElement(doc.get()));
    // Either element may be the root or sit inside a wrapper, and one of the two is enough.
    XmlIn evento = root.name() == QLatin1String("eventoMDFe") ? root : root.child("eventoMDFe");
    XmlIn answer = root.name() == QLatin1String("retEventoMDFe") ? root : root.child("retEventoMDFe");
    if (evento.isNull() && answer.isNull())
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O XML não é um evento do MDF-e"));
    MdfeEvent e;
    if (!evento.isNull()) {
        const XmlIn inf = evento.child("infEvento");
        e.cOrgao = inf.text("cOrgao");
        e.tpAmb = inf.text("tpAmb");
        e.CNPJ = inf.text("CNPJ");
        e.CPF = inf.text("CPF");
        e.chMDFe = inf.text("chMDFe");
        e.dhEvento = inf.dateTime("dhEvento");
        e.tpEvento = inf.text("tpEvento");
        // Missing or non-numeric text gives 0 here, not the member's default of 1.
        e.nSeqEvento = inf.text("nSeqEvento").toInt();
        // The group is taken as the first child whatever its name, so one set of reads serves the
        // three types.
        const std::vector<XmlIn> det = inf.child("detEvento").children();
        if (!det.empty()) {
            const XmlIn& d = det.front();
            e.nProt = d.text("nProt");
            e.xJust = d.text("xJust");
            e.dtEnc = d.date("dtEnc");
            e.cUF = d.text("cUF");
            e.cMun = d.text("cMun");
            e.driverName = d.child("condutor").text("xNome");
            e.driverCpf = d.child("condutor").text("CPF");
        }
    }
    // Without an answer the result stays as constructed, which isEmpty() reports through cStat.
    if (!answer.isNull()) {
        const XmlIn inf = answer.child("infEvento");
        Result& r = e.result;
        r.tpAmb = inf.text("tpAmb");
        r.verAplic = inf.text("verAplic");
        r.cOrgao = inf.text("cOrgao");
        r.cStat = inf.text("cStat");
        r.xMotivo = inf.text("xMotivo");
        r.chMDFe = inf.text("chMDFe");
        r.tpEvento = inf.text("tpEvento");
        r.xEvento = inf.text("xEvento");
        r.nSeqEvento = inf.text("nSeqEvento").toInt();
        r.dhRegEvento = inf.dateTime("dhRegEvento");
        r.nProt = inf.text("nProt");
    }
    return e;
}
