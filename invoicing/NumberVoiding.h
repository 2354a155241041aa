#pragma once
// The voiding of NF-e numbers that were taken and never authorised: the numbering
// gaps of the issued-document browser's search become NFINUTILIZED rows (only
// numbers given to an invoice that never got a protocol), the clerk adds a number by
// hand, and the marked rows are sent to the authority one number each. A row counts
// as voided only when the authority voided the number (102) or says it already is
// (206, 256, 563); any other answer keeps it "A INUTILIZAR" with its reason, to be
// tried again. A number held by an invoice that was sent and whose answer is missing
// ('W') is asked for first and never voided while it may be authorised. No boxes;
// UI thread.

#include "core/base/Outcome.h"
#include "invoicing/IssuedDocuments.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QString>

#include <functional>
#include <vector>

class TDmConexao;
class TDmDriveSale;

// The company's current model and series (the browser's TNF_TEMPLATE, TNF_SERIE).
struct VoidingModel {
    QString model;
    QString serie;
};

// Gaps wider than this many numbers are not examined: such a jump is a typing error
// of a number, not a run of lost invoices, and the search says so.
constexpr int kMaxExaminedGap = 1000;

// The answers that leave the number voided at the authority.
bool VoidingAnswerVoids(int cStat);

class NumberVoiding final
{
public:
    NumberVoiding(TDmDriveSale& dm, TDmConexao& conexao);

    // After the company's client settings are made (tests shorten the time-out).
    void SetConfigAdjust(std::function<void(NfeServiceConfig&)> adjust) { m_adjust = std::move(adjust); }
    void SetBusy(std::function<void(bool)> busy) { m_busy = std::move(busy); }

    // The numbers expected to found - 1 that an invoice of the company holds without a
    // protocol are recorded; `expected` becomes `found` when that is greater, else
    // grows by one. Done with the count recorded; a Notice for a gap too wide to
    // examine (nothing recorded); Failed when the database fails.
    OutcomeWith<int> CheckNumberGap(int& expected, int found, int companyId, const VoidingModel& model);
    // Every gap of a search (the company code as typed: empty examines none).
    Outcome CheckNumberGaps(const std::vector<NumberGap>& gaps, const QString& company, const VoidingModel& model);
    // Inserts the company's row of the number, or updates its model, series and year.
    void AddNumberToVoid(int number, int companyId, const VoidingModel& model);
    // Reopens the module's voided list for the numbers of a search.
    void LoadVoidedNumbers(int companyId, int firstNumber, int lastNumber);

    // "Adicionar NF-e": the number typed for the company's active model 55.
    Outcome AddNumberByHand(const QString& company, const QString& number);

    // "Inutilizar": every marked row of the list not yet voided, one request each.
    // Done (informed) with "NF-e Inutilizada com sucesso!" and a line " [n] reason"
    // per number not voided; Nothing when no row is marked; Failed when the company's
    // settings cannot be loaded or a request cannot be sent (the rows voided before
    // stay recorded).
    Outcome VoidMarkedNumbers(const QString& company, const VoidingModel& fallback);

private:
    static QString gapTooWide(const NumberGap& gap);
    // Records the numbers of the runs an invoice took without a protocol; their count.
    int recordTaken(const std::vector<NumberGap>& gaps, int companyId, const VoidingModel& model);
    // Empty when the number may be voided, else why not.
    QString heldByWaitingInvoice(int number, int companyId, class NfeWebServices& ws);

    TDmDriveSale& m_dm;
    TDmConexao& m_conexao;
    std::function<void(NfeServiceConfig&)> m_adjust;
    std::function<void(bool)> m_busy;
};
