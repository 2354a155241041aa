#pragma once
// Reads the answer messages of the web services into their results, classifying
// every status by the official list. A message that is not the one the service
// sends (another root, a missing cStat) is a FiscalServiceError (MalformedAnswer);
// an unpackable docZip too. Protocols and event answers are kept as they came, with
// their namespace declared. Stateless.

#include "platform/fiscal/ws/NfeResults.h"
#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/fiscal/ws/StatusCodeTable.h"

namespace NfeAnswers {

// The MDF-e's answers are read by the same functions: retConsStatServMDFe,
// retMDFe/retEnviMDFe/retConsReciMDFe (protMDFe), retConsSitMDFe and, one event at a
// time, retEventoMDFe; chMDFe goes where chNFe stands.
ServiceStatusResult status(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes);
// retEnviNFe or retConsReciNFe.
AuthorisationResult authorisation(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes);
ProtocolQueryResult protocolQuery(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes);
EventBatchResult events(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes);
EventResult event(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes);
VoidingResult voiding(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes);
DistributionResult distribution(const SoapEnvelope::Answer& answer, const StatusCodeTable& codes);

// A docZip's content: base64 of a gzip stream.
QByteArray UnpackDocZip(const QByteArray& base64);
// The reverse, for the simulated authority.
QByteArray PackDocZip(const QByteArray& xml);

} // namespace NfeAnswers
