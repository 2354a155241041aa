#pragma once
// The request messages of the web services that the document model does not
// write (status, batch, receipt, protocol query, layout 4.00; distribution, 1.01),
// as compact UTF-8 in the NF-e namespace; signed documents go into a batch exactly
// as they were signed. Events and voiding are NfeEvent's and NfeVoiding's.
// Stateless; never throws.

#include "platform/fiscal/ws/DistributionRequest.h"
#include "platform/fiscal/ws/NfeService.h"

#include <QByteArray>
#include <QList>

namespace NfeMessages {

QByteArray statusRequest(TaxEnvironment environment, int cUF);
// enviNFe with the signed documents; synchronous only makes sense for one.
QByteArray authorisationRequest(qint64 batchId, bool synchronous, const QList<QByteArray>& signedNfes);
QByteArray receiptRequest(TaxEnvironment environment, const QString& receipt);
QByteArray protocolQueryRequest(TaxEnvironment environment, const QString& chNFe);
QByteArray distributionRequest(const DistributionRequest& request, TaxEnvironment environment);

} // namespace NfeMessages
