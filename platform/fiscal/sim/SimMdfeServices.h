#pragma once
// The MDF-e services of the simulated authority (model 58, layout 3.00): status,
// the synchronous reception (gzip in base64), the batch with its receipt query, the
// query by key and the events (cancellation, closing, driver inclusion), each
// request checked as the authority checks it (schema with the modal's and the
// event's own, signature, the signer's CNPJ, environment, the key's fields) and
// answered with the real status codes from the state it keeps: 100 authorised,
// 204 duplicate naming the key held under that number, 301 to 303 denied, 217
// unknown key, 135 event registered, 573 repeated event, 594 a sequence that skips
// one, 218/609 cancelled or closed already. Internal to the simulated authority, which serialises the calls.

#include "platform/fiscal/sim/SimAuthorityConfig.h"
#include "platform/fiscal/sim/SimAuthorityState.h"
#include "platform/fiscal/sim/SimNfeServices.h"

#include <QByteArray>
#include <QString>

class SimMdfeServices final
{
public:
    SimMdfeServices(const SimAuthorityConfig& config, SimAuthorityState& state);

    QByteArray answer(const SimRequest& request);
    // The service's answer with that code, unprocessed (paused services, injected
    // codes).
    QByteArray coded(const SimRequest& request, int cStat);

private:
    QByteArray status(const SimRequest& r);
    QByteArray receiveSync(const SimRequest& r);
    QByteArray receiveBatch(const SimRequest& r);
    QByteArray receipt(const SimRequest& r);
    QByteArray query(const SimRequest& r);
    QByteArray event(const SimRequest& r);

    // protMDFe for one manifest, deciding (and recording) it.
    QByteArray decide(const SimRequest& r, const QByteArray& mdfe);
    QByteArray protocol(const SimRequest& r, const QString& key, int cStat, const QString& xMotivo,
                        const QString& nProt, const QString& digVal);
    QByteArray retEvento(const SimRequest& r, int cStat, const QString& key, int type, int sequence,
                         const QString& nProt);
    QString message(int cStat) const;
    QString stamp() const;
    QString nextProtocol();

    const SimAuthorityConfig& m_config;
    SimAuthorityState& m_state;
    QList<QByteArray> m_trusted;
    qint64 m_protocolCounter = 0;
    qint64 m_receiptCounter = 0;
};
