#pragma once
// The counter's document list ("Vendas por período / Contábeis") without its window:
// the period's sales of every terminal of the database with their totals, the
// synthetic and analytic A4 reports of the period, the numbers kept for voiding with
// their addition and their sending to the authority, and the module of the terminal
// a row belongs to (every follow-up of a row works with that terminal's settings,
// not with this machine's). Typed numbers and series are bound as integers.
//
//     SaleDocumentFilter f{.start = d1, .end = d2};
//     if (Outcome o = OpenSaleDocuments(list, f); !o.ok()) ...   // "Informe a Data Inicial !"
//     const SaleDocumentTotals t = SumSaleDocuments(list);
//
// QtCore; UI thread; statements throw DbError where an Outcome is not returned.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>

class ClientDataSet;
class DbConnection;
class TDmBasicEcf;

struct SaleDocumentFilter {
    QDate start;
    QDate end;
    bool cancelled = false; // "Venda Cancelada": "Sim"
    bool offLine = false;   // "Status da Venda": "Off Line"
    QString number;         // "Nro Venda" as typed (digits), empty for any
    QString series;         // "Série" as typed (digits), empty for any
};

// Both dates filled, and the typed number and series integers: Refused with the
// message and the control otherwise.
Outcome CheckSaleDocumentFilter(const SaleDocumentFilter& filter);

// The list's statement and its bound values (dates, series, number).
QString SaleDocumentListSql(const SaleDocumentFilter& filter, QVariantMap& params);
// Checks the filter, then reopens the list on the statement (its sort order cleared)
// at its first row. A refusal leaves the list as it was.
Outcome OpenSaleDocuments(ClientDataSet& list, const SaleDocumentFilter& filter);

struct SaleDocumentTotals {
    int rows = 0;
    int cancelledRows = 0; // rows whose POS_CANCEL reads "SIM"
    Money sales;           // every row's VALOR_TOTAL
    Money cancelled;       // the cancelled rows' VALOR_TOTAL

    Money net() const { return sales - cancelled; }
    // The net amount over the rows not cancelled; 0 when every row is cancelled.
    Money averageTicket() const;
};
// Walks an open list; its current row is kept.
SaleDocumentTotals SumSaleDocuments(ClientDataSet& list);
// The status bar's panels: the count (and the average ticket) and the amounts.
QString SaleCountPanelText(const SaleDocumentTotals& totals, bool cancelledFilter);
QString SaleAmountsPanelText(const SaleDocumentTotals& totals);

// --- the period reports ---

enum class PeriodReportKind { Analytic, Synthetic };

// The header's title by this terminal's kind ('E', 'S', 'N'); another kind keeps the
// designed caption.
QString PeriodReportTitle(PeriodReportKind kind, QChar terminalKind, bool cancelled);
// "01TOTALIZADOR_SINTETICO.pdf" or "01TOTALIZADOR_ANALITICO.pdf".
QString PeriodReportFileName(PeriodReportKind kind);

// The report's rows read from the database and its A4 layout: grouped by the sale
// date with each date's total, the running total from the start of the report on
// every page footer, the page number and count in the header. A sale's change is
// taken once, from its first payment row, whatever number of payments it has.
class PeriodReport final
{
public:
    PeriodReport(PeriodReportKind kind, QChar terminalKind, const SaleDocumentFilter& filter);
    PeriodReport(const PeriodReport&) = delete;
    PeriodReport& operator=(const PeriodReport&) = delete;

    // Reads the rows (both dates required: "Informe a Data Inicial e Data Final !").
    // Nothing when the period has none.
    Outcome Load(DbConnection& connection);
    int rowCount() const { return m_rows.rowCount(); }
    const Report& report() const { return m_report; }

    static QString Sql(PeriodReportKind kind, const SaleDocumentFilter& filter, QVariantMap& params);

private:
    void declare();

    PeriodReportKind m_kind;
    QChar m_terminalKind;
    SaleDocumentFilter m_filter;
    MemoryPipeline m_rows;
    Report m_report;
};

// --- the numbers kept for voiding ---

// The period's rows of POINTSALEINUTILI (series typed: that series only) with a blank
// tick and the terminal of the sale row they hang on; Nothing, and the list
// untouched, when a date is missing.
Outcome LoadVoidedNumbers(ClientDataSet& list, const SaleDocumentFilter& filter);

// "Adicionar": a placeholder sale row of this terminal carrying the number and series
// and its row to void, in one transaction. Refused when either is empty or not a
// number ("O Campo Numero e Série deve ser preenchido!"), or when a sale of that
// series already carries the number with a document.
Outcome AddNumberToVoid(TDmBasicEcf& ecf, const QString& number, const QString& series, int operatorId);

struct NumberToVoid {
    int psiId = 0;
    int posId = 0;
    int terminalId = 0;
    int number = 0;
    int series = 0;
};

// "&Inutilizar" of one row, with the module of the row's terminal: the voiding of
// that number in its own series for the terminal's company, recorded as the
// emission records it (102, 563 and 256 voided; any other answer keeps the number
// with its reason), written to the day log as it came out. Done with the text the
// operator reads ("NFC-e Inutilizada com sucesso!", "NFC-e já Inutilizada ou
// cancelada!"); Refused with the answer's reason; Failed when the terminal cannot
// be configured or the authority not reached.
Outcome VoidNumber(TDmBasicEcf& terminal, const NumberToVoid& row, const QDate& today = QDate::currentDate());

// --- the accountant's files ---

struct MailedSale {
    int posId = 0;
    int terminalId = 0;
    int number = 0;
    QString key;     // POS_KEYACCESS
    QString session; // POS_SESSION
};
// The ticked rows of the list ("X"), first to last; the current row is kept.
QList<MailedSale> TickedSales(ClientDataSet& list);

// The day's mail folder emptied of earlier files and made when missing; Failed when
// it cannot be made.
Outcome PrepareMailFolder(const QString& folder);
// "NFCE_ddmmyyyy.zip" for an NFC-e terminal, "SAT_ddmmyyyy.zip" otherwise.
QString AccountantZipName(QChar terminalKind, const QDate& day);
// Every file of the folder packed into `zipName` there; Failed with the reason.
Outcome ZipMailFolder(const QString& folder, const QString& zipName);
// Removes the XML, PDF and zip files of the folder (after the mail).
void CleanMailFolder(const QString& folder);

// --- the rows' terminals ---

// The data module of each terminal the list's rows belong to: this terminal's own
// module, or one loaded from the other terminal's settings row (its machine key) of
// the same kind, kept while the list is open.
class TerminalModules final
{
public:
    explicit TerminalModules(TDmBasicEcf& own);
    ~TerminalModules();
    TerminalModules(const TerminalModules&) = delete;
    TerminalModules& operator=(const TerminalModules&) = delete;

    TDmBasicEcf& own() const { return m_own; }
    // NotFound "Terminal <id> não cadastrado !" when the row has no settings.
    OutcomeWith<TDmBasicEcf*> of(int terminalId);

private:
    TDmBasicEcf& m_own;
    std::map<int, std::unique_ptr<TDmBasicEcf>> m_others;
};
