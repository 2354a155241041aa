#pragma once
// The events of an authorised NF-e, whichever table holds the document: the
// cancellation (sequence 1, the authorisation protocol, a lost answer or a repeated
// event settled by what the authority holds of the key) and the correction letter
// (the next sequence after the last one accepted, at most 20; a letter accepted
// whose answer or recording was lost is stored, never sent again; the event's own
// cStat decides). The document's table is written by the caller's functions. Texts
// reach the layer as they are and SQL only as bound parameters. QtCore only; UI
// thread.

#include "core/base/Outcome.h"

#include <QByteArray>
#include <QString>

#include <functional>

class DbConnection;
class NfeWebServices;

namespace NfeEventRules {
inline constexpr int kMaxCorrectionLetters = 20;
inline constexpr int kMaxCorrectionLength = 1000;
} // namespace NfeEventRules

// The batch of a document's event: its id followed by the time "hhmmss", or the id
// alone when that makes no batch number (fifteen digits at most).
qint64 NfeEventBatchId(int documentId);

// What the authority said of a cancellation: on success the event's protocol and
// the procEventoNFe; on a refusal its code.
struct NfeCancellation {
    QString protocol;
    QByteArray procEvento;
    int cStat = 0;
};

struct NfeCancellationRequest {
    QString key;
    QString issuerDoc;   // the company's CNPJ
    QString protocol;    // the authorisation's; asked for by the key when empty
    QString reason;
    QString number;      // the document's number, for the messages
    int documentId = 0;  // for the batch
};

// Asks the service status, then sends the cancellation event. Done with the event's
// protocol and procEventoNFe, or Failed with the authority's code and reason.
OutcomeWith<NfeCancellation> SendNfeCancellation(NfeWebServices& ws, const NfeCancellationRequest& request);

// "Campo(s) com irregularidade(s):" + fields + " - Retificações ( Correções ): " + corrections.
QString CorrectionLetterText(const QString& fields, const QString& corrections);

// The event text of a letter's two texts as one line; Refused on "fields" when either
// is empty, on "corrections" for a character the layout does not take or past the
// length the event takes.
OutcomeWith<QString> CheckCorrectionLetter(const QString& fields, const QString& corrections);

struct NfeLetterRequest {
    QString key;
    QString issuerDoc;
    QString text;        // from CheckCorrectionLetter
    int lastSequence = 0; // the last letter stored on the document
    int documentId = 0;
};

// Stores an accepted letter on the document (its sequence and procEventoNFe); false
// with the reason when that failed.
using StoreLetter = std::function<bool(int sequence, const QByteArray& procEvento, QString& error)>;

// Asks the service status, reads the authority's letters of the key (one accepted
// past `lastSequence` is stored first) and sends the letter with the next sequence.
// Done (with a note when the letter was already held); Refused past the limit;
// Failed with the code and reason of a refusal, an unsettled answer, or a letter
// accepted whose store failed (it is stored at the next letter).
Outcome SendNfeCorrectionLetter(NfeWebServices& ws, const NfeLetterRequest& request, const StoreLetter& store);

// A copy of a stored event in the company's XML folder (COP_PATHXML) when it has one,
// as "<key>-<type>-<nn>-procEventoNFe.xml"; a failure is logged.
void ArchiveNfeEvent(DbConnection& db, int companyId, const QString& key, int type, int sequence,
                     const QByteArray& procEvento);
