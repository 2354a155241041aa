/*
 * Turns a request to void a range of invoice numbers into XML and rebuilds the same value from
 * three possible root elements. toXml checks the range, then writes the fields under an Id that
 * id() derives from those same fields. fromXml picks the request and answer elements by the root's
 * name, takes the facts from one of them and fills result only where there is an answer.
 */
#include "platform/fiscal/NfeVoiding.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/XmlIn.h"
#include "platform/fiscal/XmlOut.h"

using fiscal_detail::XmlIn;
using fiscal_detail::XmlOut;

QString NfeVoiding::id() const
{
    // The widths are minimums padded with zeros: serie 1 becomes "001", nNFIni 25 becomes
    // "000000025", and an ano of 2024 or 24 gives "24". CNPJ goes in as it stands, so its length
    // decides where the later parts begin.
    return QStringLiteral("ID%1%2%3%4%5%6%7")
        .arg(cUF, 2, 10, QLatin1Char('0'))
        .arg(ano % 100, 2, 10, QLatin1Char('0'))
        .arg(CNPJ)
        .arg(mod, 2, 10, QLatin1Char('0'))
        .arg(serie, 3, 10, QLatin1Char('0'))
        .arg(nNFIni, 9, 10, QLatin1Char('0'))
        .arg(nNFFin, 9, 10, QLatin1Char('0'));
}

QByteArray NfeVoiding::toXml() const
{
    // Checked before anything is written. A range of 5 to 5 passes as a single number; a start of
    // 0 or a range of 9 to 5 is refused.
    if (nNFIni < 1 || nNFFin < nNFIni)
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("Faixa de numeração inválida: %1 a %2").arg(nNFIni).arg(nNFFin),
                          QStringLiteral("infInut/nNFIni"));
    XmlOut o;
    o.open("inutNFe", "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"");
    o.open("infInut", "Id=\"" + id().toLatin1() + '"');
    o.text("tpAmb", tpAmb, true);
    o.text("xServ", QStringLiteral("INUTILIZAR"), true);
    o.text("cUF", QString::number(cUF), true);
    o.text("ano", QStringLiteral("%1").arg(ano % 100, 2, 10, QLatin1Char('0')), true);
    o.text("CNPJ", CNPJ, true);
    o.text("mod", QString::number(mod), true);
    o.text("serie", QString::number(serie), true);
    o.text("nNFIni", QString::number(nNFIni), true);
    o.text("nNFFin", QString::number(nNFFin), true);
    o.text("xJust", xJust, true);
    o.close("infInut");
    o.close("inutNFe");
    return o.take();
}

NfeVoiding NfeVoiding::fromXml(const QByteArray& xml)
{
    fiscal_detail::XmlDocPtr doc = fiscal_detail::ParseXml(xml);
    XmlIn root(xmlDocGetRootElement(doc.get()));
    NfeVoiding v;
    XmlIn request;
    XmlIn answer;
    if (root.name() == QLatin1String("inutNFe"))
        request = root.child("infInut");
    else if (root.name() == QLatin1String("retInutNFe"))
        answer = root.child("infInut");
    else if (root.name() == QLatin1String("ProcInutNFe")) {
        request = root.child("inutNFe").child("infInut");
        answer = root.child("retInutNFe").child("infInut");
    } else {
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O XML não é uma inutilização de NF-e (elemento %1)").arg(root.name()));
    }
    // A ProcInutNFe can hold both, and then the request wins. Text that is not a number converts
    // to 0, so a range read that way is refused by toXml later, not here.
    const XmlIn facts = request.isNull() ? answer : request;
    v.tpAmb = facts.text("tpAmb");
    v.cUF = facts.text("cUF").toInt();
    v.ano = facts.text("ano").toInt();
    v.CNPJ = facts.text("CNPJ");
    v.mod = facts.text("mod").toInt();
    v.serie = facts.text("serie").toInt();
    v.nNFIni = facts.text("nNFIni").toLongLong();
    v.nNFFin = facts.text("nNFFin").toLongLong();
    v.xJust = facts.text("xJust");
    // For a bare inutNFe result stays as constructed, and its isEmpty() is true.
    if (!answer.isNull()) {
        v.result.tpAmb = answer.text("tpAmb");
        v.result.verAplic = answer.text("verAplic");
        v.result.cStat = answer.text("cStat");
        v.result.xMotivo = answer.text("xMotivo");
        v.result.cUF = answer.text("cUF");
        v.result.nProt = answer.text("nProt");
        v.result.dhRecbto = answer.dateTime("dhRecbto");
    }
    return v;
}
