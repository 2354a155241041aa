#include "platform/fiscal/ws/NfeMessages.h"

#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/fiscal/ws/XmlBuilder.h"

namespace NfeMessages {

namespace {

const QString kNs = QString::fromLatin1(SoapEnvelope::kNfeNamespace);

QString amb(TaxEnvironment e)
{
    return QString::number(int(e));
}

} // namespace

QString CorrectionLetterConditions()
{
    return QStringLiteral(
        "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de "
        "1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o "
        "erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de "
        "calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de "
        "dados cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.");
}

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

QByteArray eventToSign(const EventRequest& event, TaxEnvironment environment, int cOrgao)
{
    const QString version = QStringLiteral("1.00");
    XmlBuilder x;
    x.open("evento", {{"versao", version}, {"xmlns", kNs}});
    x.open("infEvento", {{"Id", event.id()}});
    x.element("cOrgao", QString::number(cOrgao));
    x.element("tpAmb", amb(environment));
    x.element(event.authorDoc.size() == 11 ? "CPF" : "CNPJ", event.authorDoc);
    x.element("chNFe", event.chNFe);
    x.element("dhEvento", FormatFiscalDateTime(event.when));
    x.element("tpEvento", QString::number(int(event.type)));
    x.element("nSeqEvento", QString::number(event.sequence));
    x.element("verEvento", version);
    x.open("detEvento", {{"versao", version}});
    x.element("descEvento", event.description());
    switch (event.type) {
    case EventRequest::Cancellation:
        x.element("nProt", event.protocol);
        x.element("xJust", event.reason);
        break;
    case EventRequest::CorrectionLetter:
        x.element("xCorrecao", event.correction);
        x.element("xCondUso", CorrectionLetterConditions());
        break;
    case EventRequest::NotCarriedOut:
        x.element("xJust", event.reason);
        break;
    default:
        break;
    }
    x.close("detEvento");
    x.close("infEvento");
    x.close("evento");
    return x.bytes();
}

QByteArray eventBatchRequest(qint64 batchId, const QList<QByteArray>& signedEvents)
{
    XmlBuilder x;
    x.open("envEvento", {{"versao", QStringLiteral("1.00")}, {"xmlns", kNs}});
    x.element("idLote", QString::number(batchId));
    for (const QByteArray& e : signedEvents)
        x.raw(e);
    x.close("envEvento");
    return x.bytes();
}

QByteArray voidingToSign(const VoidingRequest& request, TaxEnvironment environment, int cUF)
{
    XmlBuilder x;
    x.open("inutNFe", {{"versao", QStringLiteral("4.00")}, {"xmlns", kNs}});
    x.open("infInut", {{"Id", request.id(cUF)}});
    x.element("tpAmb", amb(environment));
    x.element("xServ", QStringLiteral("INUTILIZAR"));
    x.element("cUF", QString::number(cUF));
    x.element("ano", QStringLiteral("%1").arg(request.year % 100, 2, 10, QLatin1Char('0')));
    x.element("CNPJ", request.cnpj);
    x.element("mod", QString::number(request.model));
    x.element("serie", QString::number(request.series));
    x.element("nNFIni", QString::number(request.first));
    x.element("nNFFin", QString::number(request.last));
    x.element("xJust", request.reason);
    x.close("infInut");
    x.close("inutNFe");
    return x.bytes();
}

QByteArray distributionRequest(const DistributionRequest& request, TaxEnvironment environment)
{
    XmlBuilder x;
    x.open("distDFeInt", {{"versao", QStringLiteral("1.01")}, {"xmlns", kNs}});
    x.element("tpAmb", amb(environment));
    if (request.authorUf > 0)
        x.element("cUFAutor", QString::number(request.authorUf));
    x.element(request.interestedDoc.size() == 11 ? "CPF" : "CNPJ", request.interestedDoc);
    switch (request.mode) {
    case DistributionRequest::Mode::AfterNsu:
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
