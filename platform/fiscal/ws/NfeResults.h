#pragma once
// What the web services answer, read into plain values: each status with its class,
// the facts the callers branch on, the protocol and event answers as they came
// (namespace declared, signature kept) and the assembled proc documents the shop
// stores. The whole answer message is kept in `answerXml` for the user's files.
// Plain value types.

#include "platform/fiscal/ws/NfeService.h"
#include "platform/fiscal/ws/StatusInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// protNFe: the authority's decision on one NF-e.
struct NfeProtocol {
    StatusInfo status;   // 100 authorised, 110/301/302/303 denied, or a rejection
    QString chNFe;
    QString nProt;       // empty for a rejection
    QString digVal;      // digest of the document the decision is about
    QString dhRecbto;
    QString verAplic;
    QByteArray xml;      // the protNFe element
    // nfeProc of the document when this protocol authorises or denies it.
    QByteArray nfeProc;

    bool authorised() const { return status.kind == StatusKind::Authorised; }
    bool denied() const { return status.kind == StatusKind::Denied; }
};

struct ServiceStatusResult {
    StatusInfo status;   // 107 in operation, 108/109 paused, ...
    int cUF = 0;
    QString dhRecbto;
    int tMed = 0;        // average answer time in seconds
    QString dhRetorno;   // when a paused service expects to return
    QString xObs;
    QByteArray answerXml;

    bool inOperation() const { return status.cStat == 107; }
};

// The answer to a batch (authorisation) or to its receipt query.
struct AuthorisationResult {
    StatusInfo batch;    // 103 received (ask with the receipt), 104 processed, 105
                         // still processing, or a refusal of the whole batch
    QString receipt;     // nRec
    int tMed = 0;
    QString dhRecbto;
    QList<NfeProtocol> protocols;
    QByteArray answerXml;

    // The protocol of that key, or none.
    const NfeProtocol* protocolFor(const QString& chNFe) const;
};

struct ProtocolQueryResult {
    StatusInfo status;   // 100/150 authorised, 101/151/155 cancelled, 110/30x
                         // denied, 217 not in the authority's base, ...
    QString chNFe;
    std::optional<NfeProtocol> protocol;
    QList<QByteArray> eventProcs; // procEventoNFe of the events registered
    QByteArray answerXml;
};

// retEvento: the authority's decision on one event.
struct EventResult {
    StatusInfo status;   // 135 registered, 136 registered without link, 155, or a rejection
    QString chNFe;
    int type = 0;
    int sequence = 0;
    QString xEvento;
    QString nProt;
    QString dhRegEvento;
    QByteArray xml;      // the retEvento element
    QByteArray procEvento; // procEventoNFe when the event was registered

    bool registered() const { return status.cStat == 135 || status.cStat == 136 || status.cStat == 155; }
};

struct EventBatchResult {
    StatusInfo batch;    // 128 batch processed, or a refusal of the whole batch
    QString idLote;
    int cOrgao = 0;
    TaxEnvironment environment = TaxEnvironment::Homologation;
    QList<EventResult> events;
    QByteArray answerXml;
};

struct VoidingResult {
    StatusInfo status;   // 102 voided, or a rejection (241, 256, 563, 206, ...)
    QString nProt;
    QString dhRecbto;
    QByteArray xml;      // retInutNFe
    QByteArray procInut; // procInutNFe when voided
};

struct DistributedDocument {
    QString nsu;
    QString schema;      // "procNFe_v4.00.xsd", "resNFe_v1.01.xsd", ...
    QByteArray xml;      // unpacked from docZip
};

struct DistributionResult {
    StatusInfo status;   // 137 nothing found, 138 documents found, or a rejection
    QString ultNSU;
    QString maxNSU;
    QString dhResp;
    QList<DistributedDocument> documents;
    QByteArray answerXml;
};

// Where one NF-e stands after a delivery or a recovery.
struct NfeDelivery {
    enum class Outcome {
        Authorised,  // protocol 100/150; nfeProc assembled
        Denied,      // 110/301/302/303; nfeProc assembled, the number is spent
        Cancelled,   // the authority holds it authorised and cancelled
        Rejected,    // refused (status says why); the authority holds nothing
        NotReceived, // the authority does not hold it (217): the same bytes may go again
        Pending,     // unknown yet (no answer, or still processing): ask again later;
                     // or the authority holds the key with other bytes (message says
                     // so): the number may be spent, for a person to settle
    };

    Outcome outcome = Outcome::Pending;
    StatusInfo status;                  // the document's status, or the batch's refusal
    std::optional<NfeProtocol> protocol;
    QString receipt;                    // nRec of an asynchronous batch
    int sends = 0;                      // times the bytes went out in this call
    QString message;                    // why it is pending (the last error)

    bool settled() const { return outcome != Outcome::Pending && outcome != Outcome::NotReceived; }
};
