#pragma once
// The request messages of the web services, layout 4.00 (events 1.00,
// distribution 1.01), written as compact UTF-8 in the NF-e namespace. Signed parts
// (NF-e, events, voiding) go in exactly as they were signed. Stateless; never
// throws.

#include "platform/fiscal/ws/NfeRequests.h"
#include "platform/fiscal/ws/NfeService.h"

#include <QByteArray>
#include <QList>

namespace NfeMessages {

QByteArray statusRequest(TaxEnvironment environment, int cUF);
// enviNFe with the signed documents; synchronous only makes sense for one.
QByteArray authorisationRequest(qint64 batchId, bool synchronous, const QList<QByteArray>& signedNfes);
QByteArray receiptRequest(TaxEnvironment environment, const QString& receipt);
QByteArray protocolQueryRequest(TaxEnvironment environment, const QString& chNFe);
// One evento, ready to be signed over infEvento.
QByteArray eventToSign(const EventRequest& event, TaxEnvironment environment, int cOrgao);
QByteArray eventBatchRequest(qint64 batchId, const QList<QByteArray>& signedEvents);
// inutNFe, ready to be signed over infInut.
QByteArray voidingToSign(const VoidingRequest& request, TaxEnvironment environment, int cUF);
QByteArray distributionRequest(const DistributionRequest& request, TaxEnvironment environment);

// The fixed conditions of use that every correction letter carries.
QString CorrectionLetterConditions();

} // namespace NfeMessages
