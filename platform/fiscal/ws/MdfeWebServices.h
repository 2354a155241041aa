#pragma once
// The MDF-e (model 58, layout 3.00) web-service client of one company: service
// status, the synchronous reception (the document compressed), the batch reception
// with its receipt query, the query by key and the events (cancellation, closing,
// driver inclusion), routed by the address table to the one authority that serves
// every state, each request checked before it leaves (certificate valid and the
// issuer's, keys by their check digit, the message against its schema) and read
// into the same results as the NF-e's (`NfeProtocol::chNFe` holds the manifest's
// key), with mdfeProc and procEventoMDFe assembled from the bytes that were signed.
// `deliver` is the safe path for one manifest: a lost answer or a duplicate (204)
// is settled by the query by key, and only the same signed bytes are ever sent
// again, so a number is never used twice. One thread at a time; throws
// FiscalServiceError; rejections come back as results.

#include "platform/fiscal/MdfeEvent.h"
#include "platform/fiscal/ws/NfeResults.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"
#include "platform/fiscal/ws/ServiceRouter.h"
#include "platform/fiscal/ws/SoapTransport.h"
#include "platform/fiscal/ws/StatusCodeTable.h"

#include <QByteArray>

#include <memory>

class MdfeWebServices final
{
public:
    // `config.model` is ignored (58); `config.uf` is the issuer's state. Without a
    // transport, the libcurl one from the settings.
    explicit MdfeWebServices(NfeServiceConfig config, std::unique_ptr<SoapTransport> transport = nullptr);
    ~MdfeWebServices();
    MdfeWebServices(const MdfeWebServices&) = delete;
    MdfeWebServices& operator=(const MdfeWebServices&) = delete;

    const NfeServiceConfig& config() const { return m_config; }

    // The address the QR code of infMDFeSupl points at, from the address table.
    QString qrCodeBase() const;

    // Signs an MDFe element over infMDFe with the company's certificate.
    QByteArray sign(const QByteArray& mdfe) const;

    ServiceStatusResult status();
    // MDFeRecepcaoSinc: the answer's protocol (with its mdfeProc when authorised or
    // denied) is the only one in `protocols`.
    AuthorisationResult authorise(const QByteArray& signedMdfe);
    // MDFeRecepcao (batch of one) and MDFeRetRecepcao.
    AuthorisationResult authoriseBatch(const QByteArray& signedMdfe, qint64 batchId);
    AuthorisationResult fetchReceipt(const QString& receipt, const QByteArray& signedMdfe = {});
    ProtocolQueryResult query(const QString& chMDFe);
    // Signs and sends one event; the layer sets its environment and cOrgao (the
    // key's state). The signed event is in `signedEvent` when given.
    EventResult sendEvent(MdfeEvent event, QByteArray* signedEvent = nullptr);

    // Sends one signed manifest and follows it to a settled outcome as far as the
    // authority can be reached.
    NfeDelivery deliver(const QByteArray& signedMdfe);
    // Asks where a signed manifest stands.
    NfeDelivery recover(const QByteArray& signedMdfe);

private:
    const EndpointTable::Endpoint& endpointFor(NfeService service) const;
    int cUF() const;
    void noteUnknown(const StatusInfo& status) const;
    void completeProtocols(AuthorisationResult& result, const QByteArray& signedMdfe) const;
    NfeDelivery settle(const QByteArray& signedMdfe, const QString& key, const AuthorisationResult& result);

    NfeServiceConfig m_config;
    std::unique_ptr<SoapTransport> m_transport;
    ServiceRouter m_router;
    const StatusCodeTable& m_codes;
    QList<QByteArray> m_trusted;
};
