#pragma once
// The browser of issued documents without its window: the filters of a period's
// search, their date checks, the NF-e list's condition (every typed value bound) and
// its walk (totals, numbering gaps, processed invoices whose cancellation was started),
// and the counter-sale documents' query with its totals. No boxes; UI thread.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

class ClientDataSet;
class TDmDriveSale;

// The NF-e status choice of the browser ("A Processar", "Processado",
// "Cancelada \ Denagada"); None when nothing is chosen.
enum class IssuedNfeStatus { None, Pending, Processed, Cancelled };
// The counter-sale status choice ("Processado", "Off Line", "Cancelada").
enum class IssuedEcfStatus { None, Processed, OffLine, Cancelled };

struct IssuedFilter {
    IssuedNfeStatus nfeStatus = IssuedNfeStatus::Processed;
    QString company;       // as typed
    QString customer;
    QString typeOperation;
    QString nfeNumber;
    QDate issueFrom, issueTo;
    QDate exitFrom, exitTo;
    bool byTransmission = false; // counter sales by their emission time
    IssuedEcfStatus ecfStatus = IssuedEcfStatus::Processed;
    QString ecfSerie;
    QString ecfNumber;
};

// The dates' checks in the browser's order: Refused with the field ("dtBuyIni",
// "dtBuyFin", "dtSaleIni", "dtSaleFin") and the message; the typed codes must be
// digits (field "COP_ID", "PEO_ID", "TPT_ID", "DVS_NUMBER", "POS_SERIE", "POS_NUMBER").
// Done when the search may run.
Outcome CheckIssuedFilter(const IssuedFilter& filter);
// One pair of a filter's dates: both or neither, the last not before the first;
// Refused naming the field to fill or fix.
Outcome CheckDatePair(const QDate& from, const QDate& to, const QString& fromField, const QString& toField);
// A typed code: digits only, at most nine; Refused naming `field`.
Outcome CheckDigitsCode(const QString& text, const QString& field);

// The condition added to the NF-e list's text, its values in `params`.
QString IssuedNfeCondition(const IssuedFilter& filter, QVariantMap& params);

// A run of missing numbers: `expected` up to `found` - 1.
struct NumberGap {
    int expected = 0;
    int found = 0;
};

struct IssuedNfeSummary {
    int rows = 0;
    int firstNumber = 0;
    int lastNumber = 0;
    Money total, products, icms, icmsSt, ipi;
    std::vector<NumberGap> gaps;
    // NF-e numbers joined by " - " (processed filter only).
    QString pendingCancelNumbers;
};

// Opens `cdsConsultSale` of the module ordered by number and walks it; the current
// row is the first afterwards.
OutcomeWith<IssuedNfeSummary> SearchIssuedNfe(TDmDriveSale& dm, const IssuedFilter& filter);
// The walk alone, over an open list.
IssuedNfeSummary WalkIssuedNfe(ClientDataSet& list, bool processedFilter);

// The counter-sale documents' text and its values.
QString PointSaleDocumentsSql(const IssuedFilter& filter, QVariantMap& params);

struct PointSaleSummary {
    int rows = 0;
    Money all, cancelled;
    Money net() const { return all - cancelled; }
};
PointSaleSummary WalkPointSaleDocuments(ClientDataSet& list);

// Visits every row of an open list; the current row is the same afterwards.
void ForEachListRow(ClientDataSet& list, const std::function<void()>& visit);

// Marked count and the absolute sum of the marked rows' `totalField`; the current
// row is kept.
struct MarkedInfo {
    int marked = 0;
    int unmarked = 0;
    Money total;
};
MarkedInfo CountMarked(ClientDataSet& list, const QString& totalField);

// "R$ 1.234,56".
QString BrowserAmount(Money value);
QString IssuedNfeTotalsText(const IssuedNfeSummary& summary);
QString PointSaleTotalsText(const PointSaleSummary& summary);
QString MarkedInfoText(const MarkedInfo& info);


class TDmConexao;

// The supervisor's manual status of an NF-e the authority's site settled: Processed
// keeps the invoice's status and drops an unfinished cancellation's reason; Cancelled
// sets 'C' and inactivates its stock rows, links and receivables as a cancellation
// does. Either is written to the day log with `userLogin`.
enum class ManualNfeStatus { Processed, Cancelled };
Outcome ConfirmNfeStatus(TDmDriveSale& dm, TDmConexao& conexao, int invoiceId, int companyId, ManualNfeStatus status,
                         const QString& userLogin);
