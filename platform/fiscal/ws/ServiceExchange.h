#pragma once
// What every web-service client of the layer does around a message: the
// certificate checked before anything is signed or sent, one SOAP exchange with
// the user's copies of request and answer in the exchange folder, and the
// authority's signatures on answers verified against the trusted authorities.
// Stateless free functions; throw FiscalServiceError.

#include "platform/fiscal/ws/EndpointTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeResults.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"
#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/fiscal/ws/SoapTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ServiceExchange {

// The certificate is there, valid today and, when `issuerDoc` is given, of the
// issuer's CNPJ base.
void CheckCertificate(const NfeServiceConfig& config, const QString& issuerDoc);

// The key has 44 digits with its check digit (and, when `model` is given, is of
// that model); else InvalidKey naming `field`.
void CheckKey(const QString& key, int model, const QString& field);

// Posts `envelope` (the framed `message`) and reads the answer; the message and
// the answer's message go to the exchange folder as `stem + suffix` and
// `stem + answerSuffix`.
SoapEnvelope::Answer Post(SoapTransport& transport, const NfeServiceConfig& config,
                          const EndpointTable::Endpoint& endpoint, const QByteArray& message,
                          const QByteArray& envelope, const QString& stem, const QString& suffix,
                          const QString& answerSuffix);

// The certificates of a PEM file, each block on its own.
QList<QByteArray> PemBlocks(const QString& file);
// Verifies a signed answer part (when it carries a signature) against `trusted`.
void CheckAnswerSignature(const QList<QByteArray>& trusted, const QByteArray& xml, const char* element);

// Where a signed document stands by the authority's answer to the query by key:
// `query` asks (an authority out of reach leaves it Pending), `assemble` makes the
// proc of an authorised or denied protocol and throws ProtocolMismatch when the
// protocol is about other bytes of the key, which `mismatch` words (the delivery
// stays Pending: the number may be spent, for a person to settle).
NfeDelivery Recover(const std::function<ProtocolQueryResult()>& query,
                    const std::function<QByteArray(const NfeProtocol&)>& assemble,
                    const std::function<QString(const NfeProtocol&, const FiscalServiceError&)>& mismatch);

// After a send whose answer is unknown (`lost`) and the recovery that followed: the
// delivery to report, or none when the authority never got the document and the
// same bytes may go once more (only after the first of `sends`).
std::optional<NfeDelivery> AfterLostAnswer(NfeDelivery recovered, int sends, const FiscalServiceError& lost);

// A file stem for messages that have no key of their own: the time to the
// millisecond.
QString Stamp();

} // namespace ServiceExchange
