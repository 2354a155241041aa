/*
 * Writes the request messages as XML, each function filling its own XmlBuilder from open to close
 * and returning the bytes. Elements are written in the layout's order, which must be kept because
 * the schemas fix it. Values are not checked here; ValidateMessage can check the finished message
 * against its schema.
 */
#include "platform/fiscal/ws/NfeMessages.h"

#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/fiscal/ws/XmlBuilder.h"

namespace NfeMessages {

namespace {

const QString kNs = QString::fromLatin1(SoapEnvelope::kNfeNamespace);

// Sends the enumerator's own number, so Production = 1 and Homologation = 2 must keep their
// values.
QString amb(TaxEnvironment e)
{
    return QString::number(int(e));
}

} // namespace

QByteArray statusRequest(TaxEnvironment environment, int cUF)
{
    XmlBuilder x;
    x.open("consStatServ", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(environment));
    x.element("cUF", QString::number(cUF));
    x.element("xServ", QStringLiteral("STATUS"));
    x.close("consStatServ");
    return x.bytes();
}

QByteArray authorisationRequest(qint64 batchId, bool synchronous, const QList<QByteArray>& signedNfes)
{
    XmlBuilder x;
    x.open("enviNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.element("idLote", QString::number(batchId));
    x.element("indSinc", synchronous ? QStringLiteral("1") : QStringLiteral("0"));
    // Inserted as raw bytes, because rewriting a signed document could change what its signature
    // covers. An empty list yields a batch with no documents.
    for (const QByteArray& nfe : signedNfes)
        x.raw(nfe);
    x.close("enviNFe");
    return x.bytes();
}

QByteArray receiptRequest(TaxEnvironment environment, const QString& receipt)
{
    XmlBuilder x;
    x.open("consReciNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(environment));
    x.element("nRec", receipt);
    x.close("consReciNFe");
    return x.bytes();
}

QByteArray protocolQueryRequest(TaxEnvironment environment, const QString& chNFe)
{
    XmlBuilder x;
    x.open("consSitNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(environment));
    x.element("xServ", QStringLiteral("CONSULTAR"));
    x.element("chNFe", chNFe);
    x.close("consSitNFe");
    return x.bytes();
}

QByteArray distributionRequest(const DistributionRequest& request, TaxEnvironment environment)
{
    XmlBuilder x;
    x.open("distDFeInt", {{"versao", QStringLiteral("1.01")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(environment));
    // At 0, the default, the element is left out altogether.
    if (request.authorUf > 0)
        x.element("cUFAutor", QString::number(request.authorUf));
    // Length alone decides: 11 characters are a CPF, any other length is written as CNPJ.
    x.element(request.interestedDoc.size() == 11 ? "CPF" : "CNPJ", request.interestedDoc);
    switch (request.mode) {
    case DistributionRequest::Mode::AfterNsu:
        // Padded to 15 digits: "123" becomes "000000000000123". A longer value is not cut.
        x.open("distNSU").element("ultNSU", request.value.rightJustified(15, QLatin1Char('0'))).close("distNSU");
        break;
    case DistributionRequest::Mode::AtNsu:
        x.open("consNSU").element("NSU", request.value.rightJustified(15, QLatin1Char('0'))).close("consNSU");
        break;
    case DistributionRequest::Mode::ByKey:
        x.open("consChNFe").element("chNFe", request.value).close("consChNFe");
        break;
    }
    x.close("distDFeInt");
    return x.bytes();
}

} // namespace NfeMessages
