#pragma once
// The documents the shop keeps once the authority has decided: nfeProc (the NF-e as
// it was signed and sent, with its protocol), procEventoNFe (the signed event with
// the authority's answer) and ProcInutNFe (the signed voiding request with its
// answer; the official schema spells its root with a capital P). Each checks that the answer is about these bytes: the protocol's key and
// digest against the document's Id and signature, the event answer's key, type and
// sequence against the event's, the voiding answer's range against the request's;
// a mismatch throws FiscalServiceError (ProtocolMismatch) and nothing is assembled.
// Stateless.

#include "platform/fiscal/ws/NfeResults.h"

#include <QByteArray>
#include <QString>

namespace ProcAssembly {

// The key and the signature's DigestValue of a signed NF-e, read in one pass.
struct SignedNfeFacts {
    QString key;
    QString digest;
};
SignedNfeFacts ReadSignedNfe(const QByteArray& signedNfe);
// The same of any signed document: its `element` (infMDFe) with the Id `prefix`
// ("MDFe") and 44 digits.
SignedNfeFacts ReadSignedDocument(const QByteArray& signedXml, const char* element, const char* prefix);

QByteArray nfeProc(const QByteArray& signedNfe, const NfeProtocol& protocol);
QByteArray nfeProc(const QByteArray& signedNfe, const SignedNfeFacts& facts, const NfeProtocol& protocol);
QByteArray procEvento(const QByteArray& signedEvent, const EventResult& answer);
QByteArray procInut(const QByteArray& signedVoiding, const VoidingResult& answer);
// The MDF-e's: mdfeProc (the protocol's chNFe holds the manifest's key) and
// procEventoMDFe, checked the same way.
QByteArray mdfeProc(const QByteArray& signedMdfe, const NfeProtocol& protocol);
QByteArray procEventoMdfe(const QByteArray& signedEvent, const EventResult& answer);

// Facts read from a signed document: the 44-digit key of an NF-e (its Id without
// "NFe") and the DigestValue of its signature. Throw FiscalServiceError
// (Configuration) when the text is not such a document.
QString NfeKey(const QByteArray& signedNfe);
QString SignatureDigest(const QByteArray& signedXml);

} // namespace ProcAssembly
