/*
 * Runs each request to the tax authority along one path: check the certificate and keys, build the
 * message, validate it against its schema, post it and read the answer into a typed result. Events
 * and voidings are signed here, while NF-e arrive already signed. Protocols, event answers and
 * voiding answers have their signature checked, and accepted ones are joined to the exact bytes
 * that were signed. The delivery loop sits on top: it sends one NF-e, polls the receipt, and
 * queries by key when an answer is lost, so that a resend happens only after asking. The settings,
 * router and trusted certificates are fixed at construction and shared by the calls.
 */
#include "platform/fiscal/ws/NfeWebServices.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/CurlSoapTransport.h"
#include "platform/fiscal/ws/MessageSchemas.h"
#include "platform/fiscal/ws/NfeAnswers.h"
#include "platform/fiscal/ws/NfeMessages.h"
#include "platform/fiscal/ws/ServiceExchange.h"
#include "platform/fiscal/ws/XmlBuilder.h"

#include <QDateTime>

#include <chrono>
#include <thread>

namespace {

using Kind = FiscalServiceError::Kind;

// Marked noreturn so that callers such as sign() may end in a catch block without returning a
// value.
[[noreturn]] void fail(Kind kind, const QString& message, const QString& field = QString())
{
    throw FiscalServiceError(kind, message, field);
}

// Runs before a key is cut up by position: the state, issuer and model are read with left() and
// mid(), which would quietly give short or empty text on a malformed key.
void checkKey(const QString& key)
{
    ServiceExchange::CheckKey(key, 0, QStringLiteral("chNFe"));
}

// What the document model writes; a value the layout cannot carry stops the
// request before it is signed.
template <typename Document>
QByteArray written(const Document& document)
{
    try {
        return document.toXml();
    } catch (const FiscalError& e) {
        fail(Kind::Schema, e.message(), e.field());
    }
}

// Decides two things in sendEvents, the endpoint and the cOrgao, which must agree. A type that is
// not listed here goes to the authority of the key's state.
bool isManifestation(const QString& type)
{
    return type == QLatin1String(NfeEvent::Confirmation) || type == QLatin1String(NfeEvent::Awareness) ||
           type == QLatin1String(NfeEvent::Unknown) || type == QLatin1String(NfeEvent::NotPerformed);
}

} // namespace

// The parameter is emptied by the move, so the router reads its endpoints from m_config. This
// works because the class declares m_config before m_router; keep that order.
NfeWebServices::NfeWebServices(NfeServiceConfig config, std::unique_ptr<SoapTransport> transport)
    : m_config(std::move(config)), m_transport(std::move(transport)), m_router(m_config.endpoints),
      m_codes(StatusCodeTable::builtIn())
{
    if (!m_transport)
        m_transport = std::make_unique<CurlSoapTransport>(m_config.transport, m_config.certificate);
    // Read once, also when the caller supplies a transport, since answer signatures are checked
    // against these certificates. A changed CA file takes effect only in a new client.
    m_trusted = ServiceExchange::PemBlocks(m_config.transport.caFile);
    // Blocks the calling thread. deliver calls m_pause without testing it, so a replacement given
    // to setPause must be callable.
    m_pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

NfeWebServices::~NfeWebServices() = default;

void NfeWebServices::note(const QString& line) const
{
    if (m_config.log)
        m_config.log(line);
}

// Only logs. A code missing from the table does not stop the call, and the result still goes back
// to the caller with that status.
void NfeWebServices::noteUnknown(const StatusInfo& status) const
{
    if (!status.known())
        note(QStringLiteral("NF-e: código de status desconhecido %1 - %2").arg(status.cStat).arg(status.xMotivo));
}

// Routes by the model and state of the settings. Requests that concern another document's state,
// such as queryProtocol and state events, resolve from the key instead, and voiding takes the
// model from the request.
const EndpointTable::Endpoint& NfeWebServices::endpointFor(NfeService service) const
{
    return m_router.resolve(m_config.model, m_config.uf, m_config.environment, m_config.route, service);
}

void NfeWebServices::checkCertificate(const QString& issuerDoc) const
{
    ServiceExchange::CheckCertificate(m_config, issuerDoc);
}

// The element is the one the signature covers, infEvento or infInut. Both callers run
// checkCertificate first, because the certificate is dereferenced here without a test.
QByteArray NfeWebServices::sign(const QByteArray& xml, const char* element) const
{
    try {
        return XmlSigner(*m_config.certificate).sign(xml, QString::fromLatin1(element));
    } catch (const FiscalError& e) {
        fail(Kind::Signature, e.message());
    }
}

void NfeWebServices::checkAnswerSignature(const QByteArray& xml, const char* element) const
{
    ServiceExchange::CheckAnswerSignature(m_trusted, xml, element);
}

// Takes the bare message and also wraps it in the SOAP envelope. Request and answer share one stem
// and differ by suffix, so the two can be paired later.
SoapEnvelope::Answer NfeWebServices::exchange(const EndpointTable::Endpoint& endpoint, const QByteArray& message,
                                              const QString& fileStem, const QString& suffix,
                                              const QString& answerSuffix)
{
    return ServiceExchange::Post(*m_transport, m_config, endpoint, message, SoapEnvelope::wrap(endpoint, message),
                                 fileStem, suffix, answerSuffix);
}

ServiceStatusResult NfeWebServices::status()
{
    checkCertificate(QString());
    const EndpointTable::Endpoint& e = endpointFor(NfeService::Status);
    const int cUF = m_router.authorities().cUF(m_config.uf);
    const QByteArray message = NfeMessages::statusRequest(m_config.environment, cUF);
    ValidateMessage(message, MessageSchema::Status);
    // A status request has no key, batch or receipt number to name its files, so a stamp serves as
    // the stem.
    const QString stem = ServiceExchange::Stamp();
    ServiceStatusResult r = NfeAnswers::status(exchange(e, message, stem, QStringLiteral("-ped-sta.xml"),
                                                        QStringLiteral("-sta.xml")),
                                               m_codes);
    noteUnknown(r.status);
    return r;
}

// Every document is checked before the message is built, so one bad NF-e stops the whole batch
// while nothing has been sent.
AuthorisationResult NfeWebServices::authorise(const QList<QByteArray>& signedNfes, qint64 batchId, bool synchronous)
{
    if (signedNfes.isEmpty() || signedNfes.size() > 50)
        fail(Kind::Configuration, QStringLiteral("Um lote tem de 1 a 50 NF-e (%1)").arg(signedNfes.size()));
    if (synchronous && signedNfes.size() > 1)
        fail(Kind::Configuration, QStringLiteral("O envio síncrono aceita uma NF-e por lote"));
    QList<ProcAssembly::SignedNfeFacts> facts;
    for (const QByteArray& nfe : signedNfes) {
        // Appended in the order of signedNfes, because completeProtocols pairs the two lists by
        // index.
        facts << ProcAssembly::ReadSignedNfe(nfe);
        const QString& key = facts.last().key;
        checkKey(key);
        // The key starts with state (2 digits), year and month (4), issuer CNPJ (14) and model
        // (2). The model therefore sits at 2 + 4 + 14 = 20, and "55" there gives 55. One client
        // sends a single model.
        if (key.mid(20, 2).toInt() != m_config.model)
            fail(Kind::Configuration, QStringLiteral("A NF-e %1 não é do modelo %2").arg(key).arg(m_config.model));
        // Positions 6 to 19 hold the issuer's CNPJ, which the certificate is checked against for
        // each NF-e of the batch.
        checkCertificate(key.mid(6, 14));
    }
    const QByteArray message = NfeMessages::authorisationRequest(batchId, synchronous, signedNfes);
    ValidateMessage(message, MessageSchema::Authorisation);
    const EndpointTable::Endpoint& e = endpointFor(NfeService::Authorisation);
    AuthorisationResult r = NfeAnswers::authorisation(
        exchange(e, message, QString::number(batchId), QStringLiteral("-env-lot.xml"),
                 QStringLiteral("-rec.xml")),
        m_codes);
    noteUnknown(r.batch);
    // With an answer that brings only a receipt there are no protocols, and this does nothing;
    // they come later through fetchReceipt.
    completeProtocols(r, signedNfes, facts);
    return r;
}

// With the default empty list the protocols still come back with their signatures checked, but
// without an nfeProc, since there are no signed bytes to build it from.
AuthorisationResult NfeWebServices::fetchReceipt(const QString& receipt, const QList<QByteArray>& signedNfes)
{
    checkCertificate(QString());
    const QByteArray message = NfeMessages::receiptRequest(m_config.environment, receipt);
    ValidateMessage(message, MessageSchema::Receipt);
    const EndpointTable::Endpoint& e = endpointFor(NfeService::AuthorisationResult);
    AuthorisationResult r = NfeAnswers::authorisation(
        exchange(e, message, receipt, QStringLiteral("-ped-rec.xml"),
                 QStringLiteral("-pro-rec.xml")),
        m_codes);
    noteUnknown(r.batch);
    QList<ProcAssembly::SignedNfeFacts> facts;
    for (const QByteArray& nfe : signedNfes)
        facts << ProcAssembly::ReadSignedNfe(nfe);
    completeProtocols(r, signedNfes, facts);
    return r;
}

// Entry i of facts must describe entry i of signedNfes. The protocols may come in another order,
// because they are matched by key.
void NfeWebServices::completeProtocols(AuthorisationResult& result, const QList<QByteArray>& signedNfes,
                                       const QList<ProcAssembly::SignedNfeFacts>& facts) const
{
    for (NfeProtocol& p : result.protocols) {
        noteUnknown(p.status);
        checkAnswerSignature(p.xml, "infProt");
        // A denial is a final decision with a protocol to keep, just like an authorisation. Plain
        // rejections leave nfeProc empty.
        if (!p.authorised() && !p.denied())
            continue;
        for (int i = 0; i < signedNfes.size(); ++i) {
            // Throws ProtocolMismatch when the digest differs from the signed document's; deliver
            // has a branch for that kind and goes on to query the key.
            if (facts.at(i).key == p.chNFe)
                p.nfeProc = ProcAssembly::nfeProc(signedNfes.at(i), facts.at(i), p);
        }
    }
}

ProtocolQueryResult NfeWebServices::queryProtocol(const QString& chNFe)
{
    checkKey(chNFe);
    checkCertificate(QString());
    const QByteArray message = NfeMessages::protocolQueryRequest(m_config.environment, chNFe);
    ValidateMessage(message, MessageSchema::ProtocolQuery);
    // The key decides where to ask, not the settings, so a document from another state can be
    // queried. A key that begins with 35 goes to the authority serving SP.
    const QString uf = m_router.authorities().uf(chNFe.left(2).toInt());
    const EndpointTable::Endpoint& e =
        m_router.resolve(chNFe.mid(20, 2).toInt(), uf, m_config.environment, m_config.route, NfeService::ProtocolQuery);
    ProtocolQueryResult r = NfeAnswers::protocolQuery(
        exchange(e, message, chNFe, QStringLiteral("-ped-sit.xml"), QStringLiteral("-sit.xml")),
        m_codes);
    noteUnknown(r.status);
    // An answer may carry a status and no protocol. No nfeProc is built here because the signed
    // document is not at hand; recover does that.
    if (r.protocol) {
        noteUnknown(r.protocol->status);
        checkAnswerSignature(r.protocol->xml, "infProt");
    }
    return r;
}

// Takes the events by value: cOrgao and tpAmb are written into this copy, and the caller's events
// stay as they were.
EventBatchResult NfeWebServices::sendEvents(qint64 batchId, QList<NfeEvent> events)
{
    if (events.isEmpty() || events.size() > 20)
        fail(Kind::Configuration, QStringLiteral("Um lote tem de 1 a 20 eventos (%1)").arg(events.size()));
    const EndpointTable::Endpoint* target = nullptr;
    QList<QByteArray> signedEvents;
    for (NfeEvent& ev : events) {
        checkKey(ev.chNFe);
        checkCertificate(ev.CNPJ);
        const int cUF = ev.chNFe.left(2).toInt();
        const bool national = isManifestation(ev.tpEvento);
        const EndpointTable::Endpoint* e =
            national ? &m_router.national(m_config.environment, NfeService::Event)
                     : &m_router.resolve(ev.chNFe.mid(20, 2).toInt(), m_router.authorities().uf(cUF),
                                         m_config.environment, m_config.route, NfeService::Event);
        // Compares addresses, which works because the router returns references to its endpoints.
        // The first event sets the target and each later one must resolve to the same entry.
        if (target && target != e)
            fail(Kind::Configuration, QStringLiteral("Os eventos de um lote devem ir ao mesmo autorizador"));
        target = e;
        // Both fields replace whatever the caller set, and must be filled before signing, since
        // the signature covers them.
        ev.cOrgao = national ? QStringLiteral("91") : QString::number(cUF);
        ev.tpAmb = QString::number(int(m_config.environment));
        const QByteArray signedEvent = sign(written(ev), "infEvento");
        // Each event against the schema of its own type, before the batch leaves.
        ValidateMessage(NfeEvent::envelope(batchId, {signedEvent}), EventSchema(ev.tpEvento.toInt()));
        signedEvents << signedEvent;
    }
    const QByteArray message = NfeEvent::envelope(batchId, signedEvents);
    const NfeEvent& first = events.first();
    // The first event names the files for the whole batch: a cancellation followed by a correction
    // letter is filed as "can".
    const QString kind = first.tpEvento == QLatin1String(NfeEvent::Cancellation)       ? QStringLiteral("can")
                         : first.tpEvento == QLatin1String(NfeEvent::CorrectionLetter) ? QStringLiteral("cce")
                                                                                        : QStringLiteral("man");
    EventBatchResult r = NfeAnswers::events(exchange(*target, message, first.chNFe,
                                                     QStringLiteral("-ped-") + kind + QStringLiteral(".xml"),
                                                     QLatin1Char('-') + kind + QStringLiteral(".xml")),
                                            m_codes);
    noteUnknown(r.batch);
    for (EventResult& answer : r.events) {
        noteUnknown(answer.status);
        checkAnswerSignature(answer.xml, "infEvento");
        if (!answer.registered())
            continue;
        for (int i = 0; i < events.size(); ++i) {
            // The key alone is not enough, as one NF-e can have several events; type and sequence
            // tell them apart. Index i is valid in both lists because each event added one entry
            // to signedEvents.
            if (events.at(i).chNFe == answer.chNFe && events.at(i).tpEvento.toInt() == answer.type &&
                events.at(i).nSeqEvento == answer.sequence)
                answer.procEvento = ProcAssembly::procEvento(signedEvents.at(i), answer);
        }
    }
    return r;
}

VoidingResult NfeWebServices::voidNumbers(NfeVoiding request)
{
    checkCertificate(request.CNPJ);
    // State and environment come from the settings and are set before signing; a later change
    // would break the signature.
    request.cUF = m_router.authorities().cUF(m_config.uf);
    request.tpAmb = QString::number(int(m_config.environment));
    const QByteArray signedVoiding = sign(written(request), "infInut");
    ValidateMessage(signedVoiding, MessageSchema::Voiding);
    const EndpointTable::Endpoint& e =
        m_router.resolve(request.mod, m_config.uf, m_config.environment, m_config.route, NfeService::NumberVoiding);
    // The file stem is the request's Id without its first two characters.
    VoidingResult r = NfeAnswers::voiding(exchange(e, signedVoiding, request.id().mid(2), QStringLiteral("-ped-inu.xml"),
                                                   QStringLiteral("-inu.xml")),
                                          m_codes);
    noteUnknown(r.status);
    checkAnswerSignature(r.xml, "infInut");
    // Only status 102 yields a procInut. With another status the result comes back with that
    // status and no document.
    if (r.status.cStat == 102)
        r.procInut = ProcAssembly::procInut(signedVoiding, r);
    return r;
}

DistributionResult NfeWebServices::distribution(const DistributionRequest& request)
{
    if (request.mode == DistributionRequest::Mode::ByKey)
        checkKey(request.value);
    // Only a 14-character document, the length of a CNPJ, is held against the certificate. An
    // 11-digit CPF is passed on as an empty string.
    checkCertificate(request.interestedDoc.size() == 14 ? request.interestedDoc : QString());
    const QByteArray message = NfeMessages::distributionRequest(request, m_config.environment);
    ValidateMessage(message, MessageSchema::Distribution);
    // Distribution goes to the national endpoint, whatever model, state or route the settings
    // name.
    const EndpointTable::Endpoint& e = m_router.national(m_config.environment, NfeService::Distribution);
    DistributionResult r = NfeAnswers::distribution(exchange(e, message, ServiceExchange::Stamp(),
                                                             QStringLiteral("-con-dist-dfe.xml"),
                                                             QStringLiteral("-dist-dfe.xml")),
                                                    m_codes);
    noteUnknown(r.status);
    return r;
}

// Hands over three steps: the query, the joining of the found protocol with the signed bytes, and
// the text for a protocol that does not fit them. It sends nothing, so it can be repeated.
NfeDelivery NfeWebServices::recover(const QByteArray& signedNfe)
{
    const QString key = ProcAssembly::NfeKey(signedNfe);
    return ServiceExchange::Recover(
        [&] { return queryProtocol(key); }, [&](const NfeProtocol& p) { return ProcAssembly::nfeProc(signedNfe, p); },
        [&](const NfeProtocol& p, const FiscalServiceError& e) {
            // The authority holds the key with other bytes: the number may be spent
            // on a document that is not this one, which only a person can settle.
            note(QStringLiteral("NF-e %1: %2").arg(key, e.message()));
            return QStringLiteral("A SEFAZ tem a chave %1 com outro conteúdo (digestValue %2; o deste XML é %3): "
                                  "o número pode estar usado. Confira o XML autorizado antes de reenviar ou "
                                  "inutilizar o número.")
                .arg(key, p.digVal, ProcAssembly::SignatureDigest(signedNfe));
        });
}

NfeDelivery NfeWebServices::settle(const QByteArray& signedNfe, const QString& key, const AuthorisationResult& result)
{
    NfeDelivery d;
    d.receipt = result.receipt;
    // Points into result, so the protocol is copied into the delivery before returning.
    const NfeProtocol* p = result.protocolFor(key);
    if (!p) {
        // The batch itself was refused: nothing of it was processed.
        d.status = result.batch;
        // A service that is down has taken nothing, so the document may go again later. Another
        // refusal of the batch needs a correction first.
        d.outcome = result.batch.kind == StatusKind::ServiceDown ? NfeDelivery::Outcome::NotReceived
                                                                 : NfeDelivery::Outcome::Rejected;
        return d;
    }
    d.status = p->status;
    if (p->authorised() || p->denied()) {
        d.protocol = *p;
        d.outcome = p->authorised() ? NfeDelivery::Outcome::Authorised : NfeDelivery::Outcome::Denied;
        return d;
    }
    // Must come before the general rejection below: 204 arrives as a refusal, yet the NF-e may
    // well be authorised, and only the query brings its protocol.
    if (p->status.cStat == 204) {
        // Already authorised, by an earlier send whose answer went missing.
        note(QStringLiteral("NF-e %1: duplicidade (204), consultando o protocolo").arg(key));
        return recover(signedNfe);
    }
    d.outcome = NfeDelivery::Outcome::Rejected;
    return d;
}

// Loops only through the continue after a lost answer; the other paths return or throw. Each pass
// uses the same signedNfe, so a resend cannot differ from the first send.
NfeDelivery NfeWebServices::deliver(const QByteArray& signedNfe, qint64 batchId, bool synchronous)
{
    const QString key = ProcAssembly::NfeKey(signedNfe);
    int sends = 0;
    for (;;) {
        AuthorisationResult sent;
        try {
            ++sends;
            sent = authorise({signedNfe}, batchId, synchronous);
        } catch (const FiscalServiceError& e) {
            // When the failure leaves no doubt about the outcome there is nothing to ask, and the
            // caller gets the error.
            if (!e.outcomeUnknown())
                throw;
            note(e.kind() == Kind::ProtocolMismatch
                     ? QStringLiteral("NF-e %1: %2; consultando a situação na SEFAZ").arg(key, e.message())
                     : QStringLiteral("NF-e %1: resposta perdida, consultando a situação na SEFAZ").arg(key));
            // Weighs what the query found, the sends so far and the original error. A value ends
            // the delivery; an empty one allows another send.
            if (auto settled = ServiceExchange::AfterLostAnswer(recover(signedNfe), sends, e))
                return *settled;
            continue; // the authority never got it: the same bytes go once more
        }
        // 103 and 105 both mean that the batch is not decided yet, so the result has to be fetched
        // by receipt.
        if (sent.batch.cStat == 103 || sent.batch.cStat == 105) {
            AuthorisationResult fetched = sent;
            for (int attempt = 0; attempt < m_receiptAttempts && (fetched.batch.cStat == 103 || fetched.batch.cStat == 105);
                 ++attempt) {
                // tMed is in seconds and the pause in milliseconds. A tMed of 3 waits 3000 ms, and
                // 0 is raised to 1, giving 1000 ms, so the authority is not polled without a
                // break.
                m_pause(qMax(sent.tMed, 1) * 1000);
                try {
                    fetched = fetchReceipt(sent.receipt, {signedNfe});
                } catch (const FiscalServiceError& e) {
                    // A lost answer or a failed connection costs one attempt. fetched keeps its
                    // earlier undecided status, so the loop goes on.
                    if (!e.outcomeUnknown() && e.kind() != Kind::NotSent)
                        throw;
                }
            }
            // Attempts ran out, or were set to zero. The query by key may still find a protocol
            // that the receipt did not give.
            if (fetched.batch.cStat == 103 || fetched.batch.cStat == 105) {
                NfeDelivery d = recover(signedNfe);
                d.receipt = sent.receipt;
                d.sends = sends;
                if (d.outcome == NfeDelivery::Outcome::NotReceived)
                    d.outcome = NfeDelivery::Outcome::Pending; // still in the batch being processed
                return d;
            }
            // settle copies the receipt from the result it is given, so the one from the original
            // send is put back first.
            fetched.receipt = sent.receipt;
            NfeDelivery d = settle(signedNfe, key, fetched);
            d.sends = sends;
            return d;
        }
        NfeDelivery d = settle(signedNfe, key, sent);
        // settle and recover do not know how often the document went out, so the count is filled
        // in on each return from here.
        d.sends = sends;
        return d;
    }
}
