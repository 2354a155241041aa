/*
 * Builds, checks, sends and reads the MDF-e messages of one company. A typical call checks the key
 * and certificate, validates the XML against its schema, finds the address, posts through
 * ServiceExchange and lets NfeAnswers read the reply; protocols and events then have their
 * signatures checked before a proc document is assembled. Delivery sits on top: it sends, settles
 * the answer, and turns to the query by key when the answer is lost or reports a duplicate. The
 * calls share one transport, configuration and router.
 */
#include "platform/fiscal/ws/MdfeWebServices.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/CurlSoapTransport.h"
#include "platform/fiscal/ws/MessageSchemas.h"
#include "platform/fiscal/ws/NfeAnswers.h"
#include "platform/fiscal/ws/ProcAssembly.h"
#include "platform/fiscal/ws/ServiceExchange.h"
#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/fiscal/ws/XmlBuilder.h"

#include <QRegularExpression>

namespace {

using Kind = FiscalServiceError::Kind;

// The namespace of the fiscal messages themselves; the SOAP wrapper's namespace comes from the
// endpoint row.
const QString kNs = QStringLiteral("http://www.portalfiscal.inf.br/mdfe");

[[noreturn]] void fail(Kind kind, const QString& message, const QString& field = QString())
{
    throw FiscalServiceError(kind, message, field);
}

// Reads the key from the Id attribute of infMDFe without parsing the document: "MDFe" followed by
// 44 digits, of which only the digits are returned. The tag must lie within the first 4096 bytes,
// otherwise the document is refused as having no key.
QString keyOf(const QByteArray& signedMdfe)
{
    static const QRegularExpression id(QStringLiteral("<infMDFe[^>]*\\sId=\"MDFe(\\d{44})\""));
    const auto m = id.match(QString::fromUtf8(signedMdfe.left(4096)));
    if (!m.hasMatch())
        fail(Kind::Configuration, QStringLiteral("Documento sem a chave de acesso do MDF-e"));
    return m.captured(1);
}

// The key a duplicate (204) names: the manifest the authority already holds
// under that number.
QString duplicateKey(const QString& xMotivo)
{
    // Without a match the captured text is empty, which settle treats as "the authority named no
    // key".
    static const QRegularExpression key(QStringLiteral("chMDFe:\\s*(\\d{44})"));
    return key.match(xMotivo).captured(1);
}

} // namespace

// The router is built from m_config, not from the moved-from parameter, so m_config must stay
// declared before m_router in the class.
MdfeWebServices::MdfeWebServices(NfeServiceConfig config, std::unique_ptr<SoapTransport> transport)
    : m_config(std::move(config)), m_transport(std::move(transport)), m_router(m_config.endpoints),
      m_codes(StatusCodeTable::builtIn())
{
    m_config.model = 58;
    if (!m_transport)
        m_transport = std::make_unique<CurlSoapTransport>(m_config.transport, m_config.certificate);
    // The certificates of the CA file are kept here for checking the signatures on answers, in
    // completeProtocols, query and sendEvent.
    m_trusted = ServiceExchange::PemBlocks(m_config.transport.caFile);
}

MdfeWebServices::~MdfeWebServices() = default;

const EndpointTable::Endpoint& MdfeWebServices::endpointFor(NfeService service) const
{
    // The model and the normal emission route are fixed, so only the service varies between calls;
    // state and environment come from the configuration.
    return m_router.resolve(58, m_config.uf, m_config.environment, EmissionRoute::Normal, service);
}

int MdfeWebServices::cUF() const
{
    return m_router.authorities().cUF(m_config.uf);
}

// Only leaves a trace in the log when one is configured. The unknown code still reaches the caller
// in the result.
void MdfeWebServices::noteUnknown(const StatusInfo& status) const
{
    if (!status.known() && m_config.log)
        m_config.log(QStringLiteral("MDF-e: código de status desconhecido %1 - %2").arg(status.cStat).arg(status.xMotivo));
}

QString MdfeWebServices::qrCodeBase() const
{
    return endpointFor(NfeService::QrCode).url;
}

QByteArray MdfeWebServices::sign(const QByteArray& mdfe) const
{
    // The certificate is checked before it is dereferenced for signing. The signer's own error is
    // then turned into the layer's Signature kind, so callers have one exception type to handle.
    ServiceExchange::CheckCertificate(m_config, QString());
    try {
        return XmlSigner(*m_config.certificate).sign(mdfe, QStringLiteral("infMDFe"));
    } catch (const FiscalError& e) {
        fail(Kind::Signature, e.message());
    }
}

ServiceStatusResult MdfeWebServices::status()
{
    ServiceExchange::CheckCertificate(m_config, QString());
    XmlBuilder x;
    x.open("consStatServMDFe", {{"xmlns", kNs}, {"versao", QStringLiteral("3.00")}})
        .element("tpAmb", QString::number(int(m_config.environment)))
        .element("xServ", QStringLiteral("STATUS"))
        .close("consStatServMDFe");
    ValidateMessage(x.bytes(), QStringLiteral("mdfe/consStatServMDFe_v3.00.xsd"));
    const EndpointTable::Endpoint& e = endpointFor(NfeService::Status);
    // The bare message and its envelope are both handed over: the first is what was validated, the
    // second is what wraps it for the service.
    const SoapEnvelope::Answer a =
        ServiceExchange::Post(*m_transport, m_config, e, x.bytes(), SoapEnvelope::wrap(e, x.bytes(), cUF()),
                              ServiceExchange::Stamp(), QStringLiteral("-ped-sta.xml"), QStringLiteral("-sta.xml"));
    ServiceStatusResult r = NfeAnswers::status(a, m_codes);
    noteUnknown(r.status);
    return r;
}

// Completes the protocols in place. The signature check comes before the assembly, so a protocol
// that fails it throws and never ends up in an mdfeProc. With no signed manifest, as fetchReceipt
// allows by default, the signatures are still checked but nothing is assembled.
void MdfeWebServices::completeProtocols(AuthorisationResult& result, const QByteArray& signedMdfe) const
{
    for (NfeProtocol& p : result.protocols) {
        noteUnknown(p.status);
        ServiceExchange::CheckAnswerSignature(m_trusted, p.xml, "infProt");
        if (!signedMdfe.isEmpty() && (p.authorised() || p.denied()))
            p.nfeProc = ProcAssembly::mdfeProc(signedMdfe, p);
    }
}

AuthorisationResult MdfeWebServices::authorise(const QByteArray& signedMdfe)
{
    const QString key = keyOf(signedMdfe);
    ServiceExchange::CheckKey(key, 58, QStringLiteral("chMDFe"));
    // The issuer's CNPJ is cut from the key: 2 digits of state and 4 of year and month come first,
    // so it starts at index 6 and runs for 14 digits.
    ServiceExchange::CheckCertificate(m_config, key.mid(6, 14));
    // An XML declaration may stand only at the start of a document, so it is dropped before the
    // manifest is validated and compressed for the envelope. The original bytes still go to
    // completeProtocols.
    const QByteArray message = WithoutXmlDeclaration(signedMdfe);
    ValidateMessage(message, QStringLiteral("mdfe/mdfe_v3.00.xsd"));
    const EndpointTable::Endpoint& e = endpointFor(NfeService::SyncAuthorisation);
    AuthorisationResult r = NfeAnswers::authorisation(
        ServiceExchange::Post(*m_transport, m_config, e, message, SoapEnvelope::wrapCompressed(e, message, cUF()), key,
                              QStringLiteral("-env-sinc.xml"), QStringLiteral("-ret-sinc.xml")),
        m_codes);
    noteUnknown(r.batch);
    completeProtocols(r, signedMdfe);
    return r;
}

// Wraps one manifest in a batch numbered by the caller. That number, not the key, names this
// exchange in the Post call; a receipt is followed up with fetchReceipt.
AuthorisationResult MdfeWebServices::authoriseBatch(const QByteArray& signedMdfe, qint64 batchId)
{
    const QString key = keyOf(signedMdfe);
    ServiceExchange::CheckKey(key, 58, QStringLiteral("chMDFe"));
    ServiceExchange::CheckCertificate(m_config, key.mid(6, 14));
    XmlBuilder x;
    x.open("enviMDFe", {{"xmlns", kNs}, {"versao", QStringLiteral("3.00")}})
        .element("idLote", QString::number(batchId))
        .raw(signedMdfe)
        .close("enviMDFe");
    ValidateMessage(x.bytes(), QStringLiteral("mdfe/enviMDFe_v3.00.xsd"));
    const EndpointTable::Endpoint& e = endpointFor(NfeService::Authorisation);
    AuthorisationResult r = NfeAnswers::authorisation(
        ServiceExchange::Post(*m_transport, m_config, e, x.bytes(), SoapEnvelope::wrap(e, x.bytes(), cUF()),
                              QString::number(batchId), QStringLiteral("-env-lot.xml"), QStringLiteral("-rec.xml")),
        m_codes);
    noteUnknown(r.batch);
    return r;
}

AuthorisationResult MdfeWebServices::fetchReceipt(const QString& receipt, const QByteArray& signedMdfe)
{
    ServiceExchange::CheckCertificate(m_config, QString());
    XmlBuilder x;
    x.open("consReciMDFe", {{"xmlns", kNs}, {"versao", QStringLiteral("3.00")}})
        .element("tpAmb", QString::number(int(m_config.environment)))
        .element("nRec", receipt)
        .close("consReciMDFe");
    ValidateMessage(x.bytes(), QStringLiteral("mdfe/consReciMDFe_v3.00.xsd"));
    const EndpointTable::Endpoint& e = endpointFor(NfeService::AuthorisationResult);
    AuthorisationResult r = NfeAnswers::authorisation(
        ServiceExchange::Post(*m_transport, m_config, e, x.bytes(), SoapEnvelope::wrap(e, x.bytes(), cUF()), receipt,
                              QStringLiteral("-ped-rec.xml"), QStringLiteral("-pro-rec.xml")),
        m_codes);
    noteUnknown(r.batch);
    completeProtocols(r, signedMdfe);
    return r;
}

ProtocolQueryResult MdfeWebServices::query(const QString& chMDFe)
{
    ServiceExchange::CheckKey(chMDFe, 58, QStringLiteral("chMDFe"));
    ServiceExchange::CheckCertificate(m_config, QString());
    XmlBuilder x;
    x.open("consSitMDFe", {{"xmlns", kNs}, {"versao", QStringLiteral("3.00")}})
        .element("tpAmb", QString::number(int(m_config.environment)))
        .element("xServ", QStringLiteral("CONSULTAR"))
        .element("chMDFe", chMDFe)
        .close("consSitMDFe");
    ValidateMessage(x.bytes(), QStringLiteral("mdfe/consSitMDFe_v3.00.xsd"));
    const EndpointTable::Endpoint& e = endpointFor(NfeService::ProtocolQuery);
    const SoapEnvelope::Answer a =
        ServiceExchange::Post(*m_transport, m_config, e, x.bytes(), SoapEnvelope::wrap(e, x.bytes(), cUF()), chMDFe,
                              QStringLiteral("-ped-sit.xml"), QStringLiteral("-sit.xml"));
    ProtocolQueryResult r = NfeAnswers::protocolQuery(a, m_codes);
    // The result type is shared with the NF-e, so the manifest's key goes into chNFe. It is the
    // key that was asked for, not one read from the answer.
    r.chNFe = chMDFe;
    // An answer may carry a status and no protocol, for instance when nothing is held under the
    // key; only a protocol that is there has a signature to check.
    if (r.protocol) {
        noteUnknown(r.protocol->status);
        ServiceExchange::CheckAnswerSignature(m_trusted, r.protocol->xml, "infProt");
    }
    noteUnknown(r.status);
    return r;
}

EventResult MdfeWebServices::sendEvent(MdfeEvent event, QByteArray* signedEvent)
{
    ServiceExchange::CheckKey(event.chMDFe, 58, QStringLiteral("chMDFe"));
    ServiceExchange::CheckCertificate(m_config, event.CNPJ);
    // The first two digits of the key are the state code, so a key starting with 35 gives cOrgao
    // "35". Both fields are overwritten whatever the caller set, and this must happen before toXml
    // and the signature.
    event.cOrgao = event.chMDFe.left(2);
    event.tpAmb = QString::number(int(m_config.environment));
    QByteArray unsignedEvent;
    try {
        unsignedEvent = event.toXml();
    } catch (const FiscalError& e) {
        // Keeps the field name, so the caller can point at the event element that was refused.
        fail(Kind::Schema, e.message(), e.field());
    }
    QByteArray signedBytes;
    try {
        signedBytes = XmlSigner(*m_config.certificate).sign(unsignedEvent, QStringLiteral("infEvento"));
    } catch (const FiscalError& e) {
        fail(Kind::Signature, e.message());
    }
    ValidateMessage(signedBytes, QStringLiteral("mdfe/eventoMDFe_v3.00.xsd"));
    // Handed out before the post, so the caller holds the signed event even when the exchange
    // throws and its outcome is unknown.
    if (signedEvent)
        *signedEvent = signedBytes;
    const EndpointTable::Endpoint& e = endpointFor(NfeService::Event);
    // Picks the suffix of the two file names: a cancellation gives "-ped-can.xml" and "-can.xml".
    // Any type other than cancellation or closing falls to "inc".
    const QString kind = event.tpEvento == QLatin1String(MdfeEvent::Cancellation) ? QStringLiteral("can")
                         : event.tpEvento == QLatin1String(MdfeEvent::Closing)    ? QStringLiteral("enc")
                                                                                  : QStringLiteral("inc");
    const SoapEnvelope::Answer a = ServiceExchange::Post(
        *m_transport, m_config, e, signedBytes, SoapEnvelope::wrap(e, signedBytes, cUF()), event.chMDFe,
        QStringLiteral("-ped-") + kind + QStringLiteral(".xml"), QLatin1Char('-') + kind + QStringLiteral(".xml"));
    EventResult r = NfeAnswers::event(a, m_codes);
    noteUnknown(r.status);
    ServiceExchange::CheckAnswerSignature(m_trusted, r.xml, "infEvento");
    // Only a registered event gets its procEvento, joined from the exact bytes that were signed
    // and the authority's answer.
    if (r.registered())
        r.procEvento = ProcAssembly::procEventoMdfe(signedBytes, r);
    return r;
}

NfeDelivery MdfeWebServices::recover(const QByteArray& signedMdfe)
{
    const QString key = keyOf(signedMdfe);
    // The callbacks supply what is particular to the MDF-e: the query by key, the assembly of
    // mdfeProc from the signed bytes, and the text for the user when the authority holds the key
    // with other content. The technical error goes to the log only.
    return ServiceExchange::Recover(
        [&] { return query(key); }, [&](const NfeProtocol& p) { return ProcAssembly::mdfeProc(signedMdfe, p); },
        [&](const NfeProtocol&, const FiscalServiceError& e) {
            if (m_config.log)
                m_config.log(QStringLiteral("MDF-e %1: %2").arg(key, e.message()));
            return QStringLiteral("A SEFAZ tem a chave %1 com outro conteúdo: o número pode estar usado. Confira o "
                                  "MDF-e autorizado antes de reenviar.")
                .arg(key);
        });
}

// Turns an answer into a delivery. A protocol for this key that authorises or denies is final;
// anything else is judged by its status, and a duplicate may lead to a further query.
NfeDelivery MdfeWebServices::settle(const QByteArray& signedMdfe, const QString& key, const AuthorisationResult& result)
{
    const NfeProtocol* p = result.protocolFor(key);
    if (p && (p->authorised() || p->denied())) {
        NfeDelivery d;
        d.status = p->status;
        d.protocol = *p;
        d.outcome = p->authorised() ? NfeDelivery::Outcome::Authorised : NfeDelivery::Outcome::Denied;
        return d;
    }
    // The protocol's own status is the more specific one. The batch status counts only when the
    // answer has no protocol for this key.
    const StatusInfo status = p ? p->status : result.batch;
    if (status.cStat == 204) {
        const QString held = duplicateKey(status.xMotivo);
        // A duplicate that names this same key, or none, may be this manifest from an earlier
        // send, so the query decides. A different key means the number belongs to another
        // manifest, and asking about ours would not help.
        if (held.isEmpty() || held == key) {
            // Already authorised, by an earlier send whose answer went missing.
            if (m_config.log)
                m_config.log(QStringLiteral("MDF-e %1: duplicidade (204), consultando o protocolo").arg(key));
            return recover(signedMdfe);
        }
        NfeDelivery d;
        d.status = status;
        d.outcome = NfeDelivery::Outcome::Rejected;
        d.message = QStringLiteral("O número deste MDF-e já foi usado pelo MDF-e de chave %1").arg(held);
        return d;
    }
    NfeDelivery d;
    d.status = status;
    // A service that is down has not taken the manifest, so this is kept apart from a rejection,
    // which is a decision about it.
    d.outcome = status.kind == StatusKind::ServiceDown ? NfeDelivery::Outcome::NotReceived
                                                       : NfeDelivery::Outcome::Rejected;
    return d;
}

NfeDelivery MdfeWebServices::deliver(const QByteArray& signedMdfe)
{
    const QString key = keyOf(signedMdfe);
    // Each pass sends the same signed bytes. If the first answer is lost and the query shows
    // nothing was received, the second pass runs and its result reports sends = 2.
    for (int sends = 1;; ++sends) {
        AuthorisationResult sent;
        try {
            sent = authorise(signedMdfe);
        } catch (const FiscalServiceError& e) {
            // Errors raised before anything could reach the authority, such as a failed schema or
            // certificate check, go straight to the caller: there is nothing to ask about.
            if (!e.outcomeUnknown())
                throw;
            if (m_config.log)
                m_config.log(QStringLiteral("MDF-e %1: resposta perdida, consultando a situação na SEFAZ").arg(key));
            // A value here is the settled outcome and ends the delivery; an empty one lets the
            // loop send again. The count and the original error are passed along for that
            // decision. An exception from recover leaves deliver, since this handler's own try
            // does not cover it.
            if (auto settled = ServiceExchange::AfterLostAnswer(recover(signedMdfe), sends, e))
                return *settled;
            continue; // the authority never got it: the same bytes go once more
        }
        // Stands outside the try on purpose of control flow: an error from the query that settle
        // may make is passed to the caller and does not start another send.
        NfeDelivery d = settle(signedMdfe, key, sent);
        d.sends = sends;
        return d;
    }
}
