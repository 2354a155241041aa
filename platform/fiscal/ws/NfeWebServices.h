#pragma once
// The web-service client of one company: service status, authorisation (synchronous
// and asynchronous with the receipt query), protocol query, events (cancellation,
// correction letter, recipient's manifestation), number voiding and the national
// distribution, each checked before it leaves (certificate valid and the issuer's,
// keys with their check digit, the message against its schema) and read into typed
// results, with nfeProc, procEventoNFe and procInutNFe assembled from the bytes
// that were signed. `deliver` is the safe path for one NF-e: an answer that is lost
// is never taken for "not sent"; the protocol query (or the duplicate answer 204)
// finds what the authority holds, and only the same signed bytes are ever sent
// again, so a number is never used twice. One thread at a time; throws
// FiscalServiceError; rejections come back as results.

#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/NfeVoiding.h"
#include "platform/fiscal/ws/DistributionRequest.h"
#include "platform/fiscal/ws/NfeResults.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"
#include "platform/fiscal/ws/ProcAssembly.h"
#include "platform/fiscal/ws/ServiceRouter.h"
#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/fiscal/ws/SoapTransport.h"
#include "platform/fiscal/ws/StatusCodeTable.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

class NfeWebServices final
{
public:
    // Without a transport, the libcurl one from the settings.
    explicit NfeWebServices(NfeServiceConfig config, std::unique_ptr<SoapTransport> transport = nullptr);
    ~NfeWebServices();
    NfeWebServices(const NfeWebServices&) = delete;
    NfeWebServices& operator=(const NfeWebServices&) = delete;

    const NfeServiceConfig& config() const { return m_config; }

    ServiceStatusResult status();

    // One batch of signed NF-e (at most 50; synchronous only with one).
    AuthorisationResult authorise(const QList<QByteArray>& signedNfes, qint64 batchId, bool synchronous);
    // The result of an asynchronous batch; protocols matched to `signedNfes` get
    // their nfeProc.
    AuthorisationResult fetchReceipt(const QString& receipt, const QList<QByteArray>& signedNfes = {});

    ProtocolQueryResult queryProtocol(const QString& chNFe);

    // Signs and sends the events as one batch (at most 20, all for one authority).
    // The layer sets each event's environment and its cOrgao: 91 for a recipient's
    // manifestation (sent to the national environment), else the key's state.
    EventBatchResult sendEvents(qint64 batchId, QList<NfeEvent> events);

    // Signs and sends the voiding of a range; its environment and state are the
    // settings'.
    VoidingResult voidNumbers(NfeVoiding request);

    DistributionResult distribution(const DistributionRequest& request);

    // Sends one signed NF-e and follows it to a settled outcome as far as the
    // authority can be reached: the receipt of an asynchronous batch, the protocol
    // query after a lost or broken answer or a duplicate, one more send of the same
    // bytes when the authority says it does not hold them.
    NfeDelivery deliver(const QByteArray& signedNfe, qint64 batchId, bool synchronous);
    // Asks where a signed NF-e stands (the document that was sent, for its nfeProc).
    NfeDelivery recover(const QByteArray& signedNfe);

    // How a pending asynchronous batch waits between receipt queries (the default
    // sleeps); the point of sale gives one that keeps its screen alive.
    void setPause(std::function<void(int milliseconds)> pause) { m_pause = std::move(pause); }
    void setReceiptAttempts(int attempts) { m_receiptAttempts = attempts; }

private:
    SoapEnvelope::Answer exchange(const EndpointTable::Endpoint& endpoint, const QByteArray& message,
                                  const QString& fileStem, const QString& suffix, const QString& answerSuffix);
    const EndpointTable::Endpoint& endpointFor(NfeService service) const;
    void checkCertificate(const QString& issuerDoc) const;
    void note(const QString& line) const;
    void noteUnknown(const StatusInfo& status) const;
    void checkAnswerSignature(const QByteArray& xml, const char* element) const;
    void completeProtocols(AuthorisationResult& result, const QList<QByteArray>& signedNfes,
                           const QList<ProcAssembly::SignedNfeFacts>& facts) const;
    NfeDelivery settle(const QByteArray& signedNfe, const QString& key, const AuthorisationResult& result);
    QByteArray sign(const QByteArray& xml, const char* element) const;

    NfeServiceConfig m_config;
    std::unique_ptr<SoapTransport> m_transport;
    ServiceRouter m_router;
    const StatusCodeTable& m_codes;
    QList<QByteArray> m_trusted;
    std::function<void(int)> m_pause;
    int m_receiptAttempts = 5;
};
