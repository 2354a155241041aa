#pragma once
// The period's fiscal files for the accountant, without the mail dialog: the marked
// invoices of the issued-document browser as their authorised nfeProc
// ("<key>_Processado.XML"; a cancelled one also with its cancellation procEventoNFe as
// "<key>_Cancelado.XML"), the marked counter-sale documents as their stored XML, the
// printed forms as PDF when asked (drawn by the caller's writer: one that fails is
// named and the others go on), the month's zip archives, the notice of the
// alert list and the clean-up of the day's mail folder. The folder lies under the
// program's writable work folder. No boxes; UI thread.

#include "core/base/Outcome.h"
#include "invoicing/IssuedDocuments.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class ClientDataSet;
class DbConnection;

// The day's mail folder: the work folder's "email/ddmmyyyy".
QString ExportMailFolder(const QDate& day);
// "mmyyyy" of the issue start, else of the exit start.
QString ExportMonth(const QDate& issueFrom, const QDate& exitFrom);

// What the caller draws as PDF (throws with the reason when it cannot).
struct ExportPdfJob {
    enum Kind { Invoice, Nfce, Sat };
    Kind kind = Invoice;
    int invoiceId = 0;
    int companyId = 0;
    QByteArray xml; // the counter sale's stored document
    QString path;
};
using ExportPdfWriter = std::function<void(const ExportPdfJob&)>;

struct PeriodExportOptions {
    IssuedNfeStatus nfeStatus = IssuedNfeStatus::Processed;
    IssuedEcfStatus ecfStatus = IssuedEcfStatus::Processed;
    QDate issueFrom, exitFrom;
    bool zip = true;
    bool pdf = false;
    QString pendingCancelNumbers;
};

class PeriodExport final
{
public:
    PeriodExport(DbConnection& db, const QString& mailFolder);

    void SetPdfWriter(ExportPdfWriter writer) { m_pdf = std::move(writer); }
    // Called after each visited row with the rows done and the list's count.
    void SetProgress(std::function<void(int done, int total)> progress) { m_progress = std::move(progress); }

    const QString& mailFolder() const { return m_folder; }
    QString nfeFolder() const;
    QString nfceFolder() const;

    // Empties the NFE and NFCE folders (made when missing).
    Outcome Prepare();
    // The marked invoices (only under the "Processado" and "Cancelada \ Denagada"
    // filters). Confirm first when cancellations were started and not finished; Done
    // with the number of XML files written; Failed when a file or the zip cannot be
    // written.
    OutcomeWith<int> ExportNfe(ClientDataSet& list, const PeriodExportOptions& options,
                               const Confirmations& answers = {});
    // The marked counter-sale documents.
    OutcomeWith<int> ExportCounterSales(ClientDataSet& list, const PeriodExportOptions& options);
    // The documents left out and the PDFs that failed, one line each.
    const QStringList& problems() const { return m_problems; }
    // The archives written, with their folder.
    const QStringList& archives() const { return m_archives; }

    // The alert list's notice of issued documents set done.
    Outcome MarkNoticeDone();
    // The XML, PDF and zip files of the folders removed.
    void CleanUp();

    static QString PendingCancelQuestion(const QString& numbers);

private:
    void pdf(const ExportPdfJob& job, const QString& what);
    Outcome zip(const QString& folder, const QString& name);
    // The list's outcome: the failure, or the archive "<archive>mmyyyy.zip" of the
    // folder when asked and the count.
    OutcomeWith<int> finish(const QString& failure, int written, const PeriodExportOptions& options,
                            const QString& folder, const QString& what, const QString& archive);

    DbConnection& m_db;
    QString m_folder;
    ExportPdfWriter m_pdf;
    std::function<void(int, int)> m_progress;
    QStringList m_problems;
    QStringList m_archives;
};
