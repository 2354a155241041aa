#pragma once
// The services of the simulated authority: each request message checked as the
// real authorities check it (schema, signature, the signer's CNPJ against the
// issuer, environment, state, key) and answered with the real status codes from
// the state it keeps (documents, events, voided ranges, batches, distribution).
// Internal to the simulated authority, which serialises the calls; throws nothing
// the caller has to handle but std::exception for a broken answer signer.

#include "platform/fiscal/CertificateInfo.h"
#include "platform/fiscal/sim/SimAuthorityConfig.h"
#include "platform/fiscal/sim/SimAuthorityState.h"
#include "platform/fiscal/ws/NfeService.h"
#include "platform/fiscal/ws/XmlTree.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct SimRequest {
    int model = 55;
    QString authority;
    TaxEnvironment environment = TaxEnvironment::Homologation;
    NfeService service = NfeService::Status;
    QByteArray message;          // the request message, its namespace declared
    // The parsed request envelope and the message in it.
    std::shared_ptr<const XmlTree> envelope;
    const XmlTree::Node* node = nullptr;
    CertificateInfo client;      // the TLS client's certificate
    bool clientExpired = false;
};

// The trusted authorities' certificates (PEM) of the files given.
QList<QByteArray> SimReadPems(const QStringList& paths);
// 0 when the signature over `element` verifies and its signer has the CNPJ base of
// `issuerCnpj` (any signer when it is empty); else the published code: 291 (signer out of its validity), 293
// (outside the trusted chain), 297 (does not verify), 213 (another CNPJ base).
int SimSignatureRefusal(const QList<QByteArray>& trusted, const QByteArray& xml, const QString& element,
                        const QString& issuerCnpj);

class SimNfeServices final
{
public:
    SimNfeServices(const SimAuthorityConfig& config, SimAuthorityState& state);

    // The answer message (retConsStatServ, retEnviNFe, ...) of one request.
    QByteArray answer(const SimRequest& request);
    // The answer of a paused service (108, 109) without processing.
    QByteArray paused(const SimRequest& request, int cStat);

private:
    QByteArray status(const SimRequest& r);
    QByteArray authorise(const SimRequest& r);
    QByteArray receipt(const SimRequest& r);
    QByteArray protocolQuery(const SimRequest& r);
    QByteArray events(const SimRequest& r);
    QByteArray voiding(const SimRequest& r);
    QByteArray distribution(const SimRequest& r);

    // protNFe for one NF-e of a batch, deciding (and recording) it.
    QByteArray decide(const SimRequest& r, const XmlTree& batch, const XmlTree::Node& nfe, const QString& receipt);
    QByteArray protocol(const SimRequest& r, const QString& key, int cStat, const QString& xMotivo,
                        const QString& nProt, const QString& digVal);
    QByteArray retEvento(const SimRequest& r, int cOrgao, int cStat, const QString& xMotivo, const QString& key,
                         int type, int sequence, const QString& nProt);
    QByteArray signAnswer(const QByteArray& xml, const char* element) const;
    QString message(int cStat) const;
    QDateTime now() const;
    QString stamp() const;
    QString nextProtocol(int cUF);
    QString nextReceipt(int cUF);
    bool servesState(const SimRequest& r, int cUF) const;

    const SimAuthorityConfig& m_config;
    SimAuthorityState& m_state;
    QList<QByteArray> m_trusted; // the authorities whose signatures it takes, PEM
    qint64 m_protocolCounter = 0;
    qint64 m_receiptCounter = 0;
    QList<QDateTime> m_statusTimes;
};
