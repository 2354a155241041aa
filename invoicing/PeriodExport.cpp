/*
 * Writes the marked invoices and counter sales of a period as XML files, with PDFs and a ZIP if
 * asked, into a mail folder. Prepare() has to run first, because it empties and creates the two
 * subfolders and resets the lists of problems and archives that the exports add to. Each export
 * walks its list, writes the files and ends in finish(), which makes the archive and the closing
 * message. Trouble with a single document is collected in m_problems, while a file or database
 * error stops the writing. CleanUp() comes last, once the archives have been used.
 */
#include "invoicing/PeriodExport.h"

#include "core/base/DayLog.h"
#include "core/system/FileHelpers.h"
#include "invoicing/FiscalCalls.h"
#include "invoicing/PrintSaleDocument.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/net/ZipArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include <exception>

namespace {

QString str(const ClientDataSet& rows, const QString& field)
{
    return rows.FieldByName(field)->asString().trimmed();
}

bool marked(const ClientDataSet& rows)
{
    return str(rows, QStringLiteral("X")) == QLatin1String("X");
}

// Throws with the file's reason; a file left half written is removed (the folder is
// emptied afterwards anyway, so no temporary name is needed).
void writeFile(const QString& path, const QByteArray& bytes)
{
    // The flush matters: buffered bytes may reach the disk only then, so a full disk would
    // otherwise go unnoticed.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        // Taken before the close and the removal, which can replace the error text.
        const QString reason = file.errorString();
        file.close();
        QFile::remove(path);
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(QFileInfo(path).fileName(), reason).toStdString());
    }
}

// The XML rows of the invoices, in their order of recording, fetched a block of keys
// at a time.
QHash<int, QList<PrintSaleDocument::XmlRow>> xmlRowsOf(DbConnection& db, const QList<int>& ids)
{
    // Each key is a parameter of its own, so the block size bounds the length of the IN list: 450
    // invoices take three queries, of 200, 200 and 50 keys. With no keys no query is run.
    constexpr int kBlock = 200;
    QHash<int, QList<PrintSaleDocument::XmlRow>> rows;
    for (int at = 0; at < ids.size(); at += kBlock) {
        QStringList names;
        QVariantMap params;
        for (int i = at; i < std::min(at + kBlock, int(ids.size())); ++i) {
            names << QStringLiteral(":I%1").arg(i - at);
            params.insert(QStringLiteral("I%1").arg(i - at), ids[i]);
        }
        const DbResult found = db.query(QStringLiteral("SELECT DVS_ID, DVL_XML, DVL_STATUS FROM DRIVEXML WHERE DVS_ID IN (") +
                                            names.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY DVS_ID, SYS_DATE"),
                                        params);
        // Rows are appended as they arrive, so the ORDER BY is what keeps each invoice's list in
        // order of recording.
        for (int r = 0; r < found.rowCount(); ++r)
            rows[found.value(r, 0).toInt()] << PrintSaleDocument::XmlRow{found.value(r, 1).toByteArray(),
                                                                        found.value(r, 2).toString().trimmed()};
    }
    return rows;
}

void removeMatching(const QString& folder, const QStringList& patterns)
{
    // QDir matches name filters without regard to case by default, so *.xml also takes the files
    // ending in .XML that ExportNfe() writes. Subfolders are left alone.
    QDir dir(folder);
    for (const QString& name : dir.entryList(patterns, QDir::Files))
        dir.remove(name);
}

} // namespace

// One folder per day: 5 March 2024 gives a path ending in /email/05032024.
QString ExportMailFolder(const QDate& day)
{
    return WorkDir() + QStringLiteral("/email/") + day.toString(QStringLiteral("ddMMyyyy"));
}

// The issue date comes first and the exit date fills in when it is not valid. March 2024 gives
// 032024, as in NFESAIDA_032024.zip; with neither date the text is empty.
QString ExportMonth(const QDate& issueFrom, const QDate& exitFrom)
{
    return (issueFrom.isValid() ? issueFrom : exitFrom).toString(QStringLiteral("MMyyyy"));
}

PeriodExport::PeriodExport(DbConnection& db, const QString& mailFolder)
    : m_db(db)
    , m_folder(mailFolder)
{
}

QString PeriodExport::nfeFolder() const
{
    return m_folder + QStringLiteral("/NFE");
}

QString PeriodExport::nfceFolder() const
{
    return m_folder + QStringLiteral("/NFCE");
}

// The wording doubles as the key of the answer: ExportNfe() looks up this exact text in the
// confirmations, so the text must come out the same on both calls.
QString PeriodExport::PendingCancelQuestion(const QString& numbers)
{
    return QStringLiteral("Notas Fiscais com cancelamento iniciado e não finalizado, favor verificar as notas!  [ ") +
           numbers + QStringLiteral(" ] Deseja Continuar ?");
}

Outcome PeriodExport::Prepare()
{
    m_problems.clear();
    m_archives.clear();
    for (const QString& folder : {nfeFolder(), nfceFolder()}) {
        // Files that cannot be deleted are logged and the export goes on, whereas a folder that
        // cannot be created stops it, since nothing could be written there.
        if (QFileInfo::exists(folder) && !ClearFolderFiles(folder))
            WriteLog(QStringLiteral("Erro ao apagar arquivos de e-mail"));
        if (!QDir().mkpath(folder))
            return Outcome::Failure(QStringLiteral("Não foi possível criar a pasta %1.").arg(folder));
    }
    return Outcome::Success();
}

// A PDF is an extra: its failure is noted for the user and logged, but the XML stays and the
// export continues. Without a PDF maker set, the call does nothing.
void PeriodExport::pdf(const ExportPdfJob& job, const QString& what)
{
    if (!m_pdf)
        return;
    try {
        m_pdf(job);
    } catch (const std::exception& e) {
        // A partly written PDF must go, or zip() would pack it with the other files.
        QFile::remove(job.path);
        m_problems << what + QStringLiteral(": ") + FiscalErrorText(e);
        WriteLog(QStringLiteral("Erro ao gerar PDF ") + what + QStringLiteral(": ") + FiscalErrorText(e));
    }
}

Outcome PeriodExport::zip(const QString& folder, const QString& name)
{
    QStringList files;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        files << f.absoluteFilePath();
    if (files.isEmpty())
        return Outcome::NothingToDo();
    // The archive goes one level above the files it packs, so it does not end up among them.
    const QString path = m_folder + QLatin1Char('/') + name;
    QString error;
    if (!ZipFiles(path, files, &error)) {
        // Removes what a failed run may have left, and the path is not added to m_archives.
        QFile::remove(path);
        return Outcome::Failure(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(name), error);
    }
    m_archives << path;
    return Outcome::Success();
}

// Both exports end here, so a failure found on the way takes precedence: no archive is made from a
// partial set, yet the count of files already written is still returned.
OutcomeWith<int> PeriodExport::finish(const QString& failure, int written, const PeriodExportOptions& o,
                                      const QString& folder, const QString& what, const QString& archive)
{
    if (!failure.isEmpty())
        return {Outcome::Failure(QStringLiteral("Erro ao exportar as %1.").arg(what), failure), written};
    // Without any written file there is nothing to pack, and the call still succeeds with a count
    // of 0.
    if (o.zip && written > 0) {
        const Outcome zipped = zip(folder, archive + ExportMonth(o.issueFrom, o.exitFrom) + QStringLiteral(".zip"));
        if (zipped.failed())
            return {zipped, written};
    }
    return {Outcome::Success(QStringLiteral("%1 Exportada com sucesso [ %2 ]").arg(what).arg(written)), written};
}

OutcomeWith<int> PeriodExport::ExportNfe(ClientDataSet& list, const PeriodExportOptions& o,
                                        const Confirmations& answers)
{
    if (!list.Active() || list.IsEmpty())
        return {Outcome::NothingToDo(), 0};
    // Asked before anything is written: until the answer is yes, the question goes back to the
    // caller, who repeats the call with the confirmation added.
    if (!o.pendingCancelNumbers.isEmpty()) {
        const QString question = PendingCancelQuestion(o.pendingCancelNumbers);
        if (!answers.yes(question))
            return {Outcome::Question(question), 0};
    }
    const bool cancelled = o.nfeStatus == IssuedNfeStatus::Cancelled;
    // Just these two states can be exported; any other status does nothing.
    if (o.nfeStatus != IssuedNfeStatus::Processed && !cancelled)
        return {Outcome::NothingToDo(), 0};
    struct Marked {
        int id, company;
        QString key, number;
    };
    QList<Marked> rows;
    // Copying the marked rows lets their XML be fetched in blocks instead of one query per
    // invoice.
    ForEachListRow(list, [&] {
        if (marked(list))
            rows << Marked{list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                           list.FieldByName(QStringLiteral("Empresa"))->asInteger(), str(list, QStringLiteral("Chave")),
                           str(list, QStringLiteral("NF-E"))};
    });
    int written = 0;
    const QString at = nfeFolder() + QLatin1Char('/');
    QString failure;
    try {
        QList<int> ids;
        for (const Marked& m : rows)
            ids << m.id;
        const QHash<int, QList<PrintSaleDocument::XmlRow>> xml = xmlRowsOf(m_db, ids);
        for (int n = 0; n < rows.size(); ++n) {
            const Marked& m = rows[n];
            PrintSaleDocument doc;
            doc.kind = QStringLiteral("S");
            doc.documentId = m.id;
            doc.companyId = m.company;
            doc.key = m.key;
            doc.xmlRows = xml.value(m.id);
            QByteArray cancellation;
            // There is no break, so when several cancellation events match, the last recorded one
            // is kept.
            for (const PrintSaleDocument::XmlRow& row : doc.xmlRows)
                if (row.status == QLatin1String("C") && row.xml.contains("procEventoNFe") && row.xml.contains("110111"))
                    cancellation = row.xml;
            const OutcomeWith<QByteArray> authorised = AuthorisedNfeProcOf(doc);
            // An invoice without an authorised document is reported and skipped, PDF included.
            if (!authorised.ok()) {
                m_problems << QStringLiteral("NF-e %1: ").arg(m.number) + authorised.message;
            } else {
                writeFile(at + doc.key + QStringLiteral("_Processado.XML"), authorised.value);
                ++written;
                // A cancelled invoice yields two XML files, and `written` counts files, not
                // invoices: three cancelled invoices of which one lacks its cancellation event
                // give 5 and one problem. PDFs are not counted.
                if (cancelled && !cancellation.isEmpty()) {
                    writeFile(at + doc.key + QStringLiteral("_Cancelado.XML"), cancellation);
                    ++written;
                } else if (cancelled) {
                    m_problems << QStringLiteral("NF-e %1: sem o XML do cancelamento").arg(m.number);
                }
                if (o.pdf)
                    pdf({ExportPdfJob::Invoice, doc.documentId, doc.companyId, {},
                         at + doc.key + (cancelled ? QStringLiteral("_Cancelado.PDF") : QStringLiteral("_Processado.PDF"))},
                        QStringLiteral("NF-e ") + m.number);
            }
            if (m_progress)
                m_progress(n + 1, int(rows.size()));
        }
    } catch (const std::exception& e) {
        failure = FiscalErrorText(e);
    }
    return finish(failure, written, o, nfeFolder(), QStringLiteral("NF-e"), QStringLiteral("NFESAIDA_"));
}

OutcomeWith<int> PeriodExport::ExportCounterSales(ClientDataSet& list, const PeriodExportOptions& o)
{
    if (!list.Active() || list.IsEmpty())
        return {Outcome::NothingToDo(), 0};
    const QString suffix = o.ecfStatus == IssuedEcfStatus::Cancelled ? QStringLiteral("-Cancelado.xml")
                                                                     : QStringLiteral("-Processado.xml");
    const int total = list.RecordCount();
    int done = 0;
    int written = 0;
    const QString at = nfceFolder() + QLatin1Char('/');
    QString failure;
    // The exception is caught inside the callback, so it does not pass through the walk. After a
    // failure the remaining rows are still visited, which brings the progress to its total, but
    // nothing more is written.
    ForEachListRow(list, [&] {
        ++done;
        if (failure.isEmpty() && marked(list)) {
            const QString number = str(list, QStringLiteral("POS_NUMBER"));
            const QString key = str(list, QStringLiteral("POS_KEYACCESS"));
            try {
                // A sale is identified by POS_ID and PST_ID together, and the highest PSL_ID gives
                // the latest 'R' row.
                const QByteArray xml =
                    m_db.queryValue(QStringLiteral("SELECT FIRST 1 PSL_XML FROM POINTSALEXML WHERE POS_ID = :POS AND "
                                                   "PST_ID = :PST AND PSL_TYPE = 'R' ORDER BY PSL_ID DESC"),
                                    {{QStringLiteral("POS"), list.FieldByName(QStringLiteral("POS_ID"))->asInteger()},
                                     {QStringLiteral("PST"), list.FieldByName(QStringLiteral("PST_ID"))->asInteger()}})
                        .toByteArray();
                // The access key makes the file name, so a sale without one is reported in the
                // same way as a sale without XML.
                if (xml.isEmpty() || key.isEmpty()) {
                    m_problems << QStringLiteral("NFC-e %1: sem XML gravado").arg(number);
                } else {
                    writeFile(at + key + suffix, xml);
                    ++written;
                    if (o.pdf) {
                        const bool sat = str(list, QStringLiteral("POS_TYPEEQPT")) == QLatin1String("S");
                        // The PDF is made from the XML just read, so the two ids stay 0;
                        // ExportNfe() does the opposite and passes ids without XML.
                        pdf({sat ? ExportPdfJob::Sat : ExportPdfJob::Nfce, 0, 0, xml, at + key + QStringLiteral(".pdf")},
                            QStringLiteral("Erro ao carregar XML NFC-E ") + number);
                    }
                }
            } catch (const std::exception& e) {
                failure = FiscalErrorText(e);
            }
        }
        if (m_progress)
            m_progress(done, total);
    });
    return finish(failure, written, o, nfceFolder(), QStringLiteral("NFC-e"), QStringLiteral("NFCESAIDA_"));
}

Outcome PeriodExport::MarkNoticeDone()
{
    try {
        // Switches every DRIVESALE notice, and finding none also counts as success.
        m_db.execute(QStringLiteral("UPDATE ALERTMESSAGE SET ALM_STATUS = 'I' WHERE ALM_NAME = 'DRIVESALE'"));
        return Outcome::Success();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao atualizar Validade! ") + FiscalErrorText(e));
        return Outcome::Failure(QStringLiteral("Erro ao atualizar Validade!"), FiscalErrorText(e));
    }
}

// Deletes by extension and leaves the folders in place. The ZIP files go too, so anything that
// still needs them has to finish first.
void PeriodExport::CleanUp()
{
    const QStringList documents{QStringLiteral("*.xml"), QStringLiteral("*.pdf")};
    removeMatching(nfeFolder(), documents);
    removeMatching(nfceFolder(), documents);
    removeMatching(m_folder, {QStringLiteral("*.zip")});
}
