#pragma once
// Retiring, cancelling and correcting the sales invoice loaded in the invoice module.
//
// Retiring ("&Excluir") an invoice that never reached the authority sets it, its
// stock rows, links and (for an operation with receivables) receivables inactive and
// steps the model's counter back, all in one transaction; the counter moves only for
// the invoice's own model row and only while the invoice's number is still the last
// one given. An invoice that may have reached the authority ('W', or a key without a
// protocol) is first asked for by its key: an authorised one gets its protocol stored
// and stays; an outcome the authority does not settle refuses.
//
// Cancelling ("Canc. NF-&E") an authorised invoice checks the paid receivables and
// the day limit CANCELDATESALE, stores the reason, sends the cancellation event
// (sequence 1) and, once the authority accepted it, records status 'C', the event's
// protocol (DVS_NUMBERPROTCAN, never over DVS_NUMBERPROT) and the procEventoNFe
// before anything else; the stock rows, links and receivables are set inactive
// after that, and what could not be is said, logged and finished when the invoice
// is loaded again (FinishCancellation). A lost answer is settled by the protocol
// query's events.
//
// A correction letter goes with the next sequence after the last one accepted (at
// most 20); the authority's events are read first, so a letter accepted whose
// answer was lost or whose recording failed is stored instead of being sent again.
// The event's own cStat decides (135, 136); the accepted letter is the invoice's one
// 'L' row (procEventoNFe) and DVS_SEQLETCOR its sequence.
//
// Every stored event is the procEventoNFe of the signed request and its answer; with
// the company's XML folder (COP_PATHXML) set, a copy goes there too. Texts reach SQL
// only as bound parameters. QtCore only; UI thread; the modules are borrowed.

#include "core/base/Outcome.h"
#include "core/nfe/NfeEventRules.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QByteArray>
#include <QString>

#include <functional>

class DbTransaction;
class TDmConexao;
class TDmDriveSale;

// What the authority said of a cancellation.
using DriveSaleCancellation = NfeCancellation;

class DriveSaleEventService final
{
public:
    static constexpr int kMaxCorrectionLetters = NfeEventRules::kMaxCorrectionLetters;
    static constexpr int kMaxCorrectionLength = NfeEventRules::kMaxCorrectionLength;

    DriveSaleEventService(TDmDriveSale& dm, TDmConexao& conexao);

    void SetConfigAdjust(std::function<void(NfeServiceConfig&)> adjust) { m_adjust = std::move(adjust); }
    void SetBusy(std::function<void(bool)> busy) { m_busy = std::move(busy); }

    // True when "&Excluir" retires the loaded invoice (never authorised: 'W' or no
    // key); false when it cancels.
    bool Retires() const;

    // "&Excluir": asks "Deseja Excluir a NF-E não Processada ?" (Confirm) and retires
    // the invoice on the answer; the tree is closed afterwards.
    Outcome RetireDriveSale(const Confirmations& answers);

    // "Canc. NF-&E": the checks, then the question "Nota fiscal já processada, Deseja
    // Cancelar ? "; called again with the answer and the reason, sends and records.
    Outcome CancelDriveSale(const QString& reason, const Confirmations& answers);

    // Sends the cancellation event of the loaded invoice (key, its authorisation
    // protocol, or the one the query gives when empty). Done with the event's
    // protocol and procEventoNFe, or Failed with the authority's code and reason.
    OutcomeWith<DriveSaleCancellation> CancelDriveSaleNfe(const QString& key, const QString& protocol, int companyId,
                                                          const QString& reason);

    // A loaded 'C' invoice whose stock rows, links or receivables are still active:
    // sets them inactive. Nothing when there is nothing to finish; a Notice naming
    // what could still not be done.
    Outcome FinishCancellation();

    // "CC-E": the letter of the two texts.
    Outcome SendCorrectionLetter(const QString& fields, const QString& corrections);

    // The correction text the event carries for the two texts.
    static QString CorrectionText(const QString& fields, const QString& corrections);

private:
    NfeServiceConfig config(int companyId) const;
    // Stock rows, links and receivables of the invoice set inactive, each in its own
    // transaction; the names of those that failed.
    QStringList inactivateRows(int invoiceId);
    // The three together within `tx`; false when the receivables could not be.
    bool inactivateWithin(DbTransaction& tx, int invoiceId, const QString& finance);
    bool storeLetter(int invoiceId, int sequence, const QByteArray& procEvento, QString& error);
    void archive(int companyId, const QString& key, int type, int sequence, const QByteArray& procEvento) const;
    void reopen(int invoiceId, int companyId);

    TDmDriveSale& m_dm;
    TDmConexao& m_conexao;
    std::function<void(NfeServiceConfig&)> m_adjust;
    std::function<void(bool)> m_busy;
};

// "Erro ao Inativar Financeiro: ..." in the day log on failure: with `flag` "S" every
// receivable of the invoice becomes inactive within `tx`.
bool InactivateDriveSaleReceivables(DbTransaction& tx, int invoiceId, const QString& flag);
