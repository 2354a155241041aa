#pragma once
// Sending, recording, cancelling and correcting the entry NF-e of a purchase invoice
// the shop issues itself (DVB_THIRD 'P'), on the invoice loaded in the invoice module.
// The document travels the route the sales invoice's does (core/nfe): the number
// from the model's counter, stored only when no other active document of the
// company and series holds it (a clash draws again); the signed bytes kept as the
// invoice's waiting XML row ('W') before they leave; the document's own protocol
// deciding: authorised 'P' with its nfeProc, denied 'N', a rejection open again
// ('O', number and key kept, nothing stored as authorised); an answer that stays
// unknown leaves it 'W', and a 'W' invoice is never rebuilt: its stored bytes are
// asked for and sent again only when the authority does not hold them.
//
// The cancellation event goes with sequence 1; once accepted the invoice is
// recorded 'C' with the event's protocol (DVB_NUMBERPROTCAN) and its procEventoNFe
// before anything else, and the stock rows and payables are set inactive after
// that (what could not be is said). A correction letter takes the sequence after
// the last one accepted (at most 20) and is the invoice's one 'L' row. The messages
// a cancellation exchanges go to the company's XML folder, or to "CANCEL" under the
// data folder; nothing is written at a drive's root. QtCore only; UI thread; the
// modules are borrowed.

#include "core/base/Outcome.h"
#include "core/nfe/NfeEventRules.h"
#include "core/nfe/NfeIssueRules.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"
#include "purchasing/EntryNfe.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class TDmConexao;
class TDmDriveBuy;

// The document's values from the loaded invoice tree: header, company, supplier,
// import declaration, referenced documents, items. `now` stands for the issue and
// entry times when their dates are today.
EntryNfeInput ReadEntryNfeInput(TDmDriveBuy& dm, const QDateTime& now);

// What one send decided, as it is stored on the invoice.
struct EntryNfeResult {
    QString key;
    QString protocol;
    char status = 'W';
    QByteArray xml;    // the signed NFe while waiting, the nfeProc once decided
    QString noteText;  // appended to DVB_OBS once
};

class EntryNfeService final
{
public:
    EntryNfeService(TDmDriveBuy& dm, TDmConexao& conexao);

    // After the company's client settings are made (tests shorten the time-out).
    void SetConfigAdjust(std::function<void(NfeServiceConfig&)> adjust) { m_adjust = std::move(adjust); }
    // Called with true before the authority is reached and with false after.
    void SetBusy(std::function<void(bool)> busy) { m_busy = std::move(busy); }
    // The program's data folder, under which "CANCEL" is made when the company
    // keeps no XML folder.
    void SetDataFolder(const QString& folder) { m_dataFolder = folder; }

    // Sends the loaded invoice's entry NF-e (an own invoice, 'O' or 'W');
    // `justification` is the contingency reason in the "SVCAN" mode. Done when
    // authorised; a Notice for a denial (recorded); Refused for bad input naming the
    // field; Failed with the code and reason for a rejection or an unknown outcome.
    Outcome IssueEntryNfe(int companyId, const QString& justification = {});

    // Stores what a send decided in one transaction and opens the invoice again;
    // false (logged) when it could not be stored.
    bool StoreEntryNfeResult(const EntryNfeResult& result);

    // Sends the cancellation event of the loaded invoice (its authorisation protocol,
    // or the one the query gives when empty). Done with the event's protocol and
    // procEventoNFe, or Failed with the authority's code and reason.
    OutcomeWith<NfeCancellation> CancelEntryNfe(const QString& key, const QString& protocol, int companyId,
                                                const QString& motive);

    // "Canc. NF-&E" of an own invoice 'P' or 'D': the paid payables and the day limit
    // CANCELDATESALE, then the question "Nota fiscal já processada, Deseja Cancelar ? ";
    // called again with the answer and the motive, sends and records.
    Outcome CancelEntryInvoice(const QString& motive, const Confirmations& answers);

    // "CC-E": the letter of the two texts.
    Outcome SendCorrectionLetter(const QString& fields, const QString& corrections);

    // "Testar Serviço": "WebServer Ativo", or the service's answer; Failed without a
    // certificate on the invoice's company.
    Outcome TestNfeService(int companyId);

    // The XML tab's rewrite of an authorised invoice's nfeProc ('P' with its
    // protocol): only a well-formed nfeProc of the invoice's key whose signature
    // verifies and whose protocol's digest matches. Cancellation and letter rows stay.
    Outcome ReplaceEntryNfeXml(const QByteArray& xml);

    static constexpr int kMinimumCorrectionLength = 15;

private:
    NfeServiceConfig config(int companyId) const;
    // What a send decided written through StoreEntryNfeResult for the document's key.
    StoreNfeOutcome storeFor(const QString& key);
    Outcome number(int& modelId);
    bool storeLetter(int sequence, const QByteArray& procEvento, QString& error);
    // The stock rows and payables of a cancelled invoice set inactive; the names of
    // those that failed.
    QStringList inactivateRows();
    void reopen();

    TDmDriveBuy& m_dm;
    TDmConexao& m_conexao;
    std::function<void(NfeServiceConfig&)> m_adjust;
    std::function<void(bool)> m_busy;
    QString m_dataFolder;
    int m_invoice = 0;
    int m_company = 0;
    qint64 m_number = 0;
    QString m_code;
    QString m_series; // as the invoice holds it, once numbered
    QString m_noteText;
    Money m_approxTax;
};
