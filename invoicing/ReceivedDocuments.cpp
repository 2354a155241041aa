/*
 * Searches the purchase-side invoices, sums them up and writes the XML of the marked ones to a
 * folder. SearchReceived checks the filter, turns it into SQL with named parameters, opens
 * cdsConsultBuy and totals its rows. WriteMarkedXml later works on that same open list, so a
 * search has to come first; it reads the marks, opens each marked invoice through the data module
 * and saves its XML rows, with a zip when asked. The remaining functions build the texts and file
 * names for these two steps.
 */
#include "invoicing/ReceivedDocuments.h"

#include "invoicing/IssuedDocuments.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/net/ZipArchive.h"
#include "purchasing/TDmDriveBuy.h"

#include <QDir>
#include <QSaveFile>

#include <exception>

namespace {

// X starts as a blank and any other text in it marks the row. The quoted aliases are looked up by
// name in SearchReceived and WriteMarkedXml, so renaming one breaks them. IS DISTINCT FROM keeps
// invoices whose status is null, which a plain inequality would drop. The inner joins leave out an
// invoice lacking its supplier, company, city, payment or operation type.
const char* const kReceivedSql =
    "SELECT CAST(' ' AS CHAR(1)) AS X, DVB.DVB_ID AS \"Codigo\", DVB.DVB_DATE AS \"Compra\", "
    "DVB.DVB_DATEDELIVERY AS \"Entrega\", SUP.SUP_NAME AS \"Fornecedor\", SUP.SUP_DOC AS \"CNPJ/CPF\", "
    "CAST(DVB.DVB_NUMBER AS INTEGER) AS \"NF-E\", PAY.PAY_DESCRIPTION AS \"Forma Pgto\", "
    "DVB.DVB_VALUETOTGERAL AS \"Valor Total\", DVB.DVB_VALUETOTUNIT AS \"Valor Produto\", "
    "DVB.DVB_VALUEICMS AS \"Valor ICMS\", DVB.DVB_VALUEICMSST AS \"Valor ICMS ST\", DVB.DVB_VALUEIPI AS \"Valor IPI\", "
    "DVB.COP_ID AS \"Empresa\", DVB.TPT_ID AS \"Cod. Tipo Operacao\", TPT.TPT_DESCRIPTION AS \"Descrição Tipo Operacao\" "
    "FROM DRIVEBUY DVB "
    "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = DVB.SUP_ID "
    "INNER JOIN COMPANY COP ON COP.COP_ID = DVB.COP_ID "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVB.PAY_ID "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = DVB.TPT_ID "
    "WHERE DVB.SUP_ID <> 999999 AND DVB.TPT_ID <> 777777 AND DVB.DVB_STATUS IS DISTINCT FROM 'S' "
    "AND DVB.DVB_STATUS IS DISTINCT FROM 'I' AND DVB.DVB_THIRD = :THIRD";

} // namespace

// Stops at the first bad entry, dates before codes, and returns that check's outcome, which was
// given the name of the field concerned.
Outcome CheckReceivedFilter(const ReceivedFilter& f)
{
    if (Outcome c = CheckDatePair(f.issueFrom, f.issueTo, QStringLiteral("dtBuyIni"), QStringLiteral("dtBuyFin")); !c.ok())
        return c;
    if (Outcome c = CheckDatePair(f.entryFrom, f.entryTo, QStringLiteral("dtSaleIni"), QStringLiteral("dtSaleFin")); !c.ok())
        return c;
    const struct {
        const QString& text;
        const char* field;
    } codes[] = {{f.company, "COP_ID"}, {f.supplier, "SUP_ID"}, {f.typeOperation, "TPT_ID"}, {f.nfeNumber, "DVB_NUMBER"}};
    for (const auto& c : codes)
        if (Outcome d = CheckDigitsCode(c.text, QString::fromLatin1(c.field)); !d.ok())
            return d;
    return Outcome::Success();
}

// Each condition is appended together with its parameter, so the text and params stay in step. The
// base query already has a WHERE, hence the leading AND.
QString ReceivedDocumentsSql(const ReceivedFilter& f, QVariantMap& params)
{
    QString sql = QString::fromUtf8(kReceivedSql);
    params.insert(QStringLiteral("THIRD"), f.own ? QStringLiteral("P") : QStringLiteral("T"));
    // A blank code adds no condition; " 42 " is bound as the number 42. Text that is no number
    // would become 0, so CheckReceivedFilter runs first.
    const auto code = [&](const QString& text, const char* condition, const char* name) {
        if (text.trimmed().isEmpty())
            return;
        sql += QStringLiteral(" AND ") + QString::fromLatin1(condition);
        params.insert(QString::fromLatin1(name), text.trimmed().toLongLong());
    };
    code(f.company, "DVB.COP_ID = :COP_ID", "COP_ID");
    code(f.supplier, "DVB.SUP_ID = :SUP_ID", "SUP_ID");
    code(f.nfeNumber, "DVB.DVB_NUMBER = :DVB_NUMBER", "DVB_NUMBER");
    code(f.typeOperation, "DVB.TPT_ID = :TPT_ID", "TPT_ID");
    // The period counts when both ends are valid; a single date does not narrow the list.
    if (f.issueFrom.isValid() && f.issueTo.isValid()) {
        sql += QStringLiteral(" AND DVB.DVB_DATE BETWEEN :ISSUE_FROM AND :ISSUE_TO");
        params.insert(QStringLiteral("ISSUE_FROM"), f.issueFrom);
        params.insert(QStringLiteral("ISSUE_TO"), f.issueTo);
    }
    if (f.entryFrom.isValid() && f.entryTo.isValid()) {
        sql += QStringLiteral(" AND DVB.DVB_DATEDELIVERY BETWEEN :ENTRY_FROM AND :ENTRY_TO");
        params.insert(QStringLiteral("ENTRY_FROM"), f.entryFrom);
        params.insert(QStringLiteral("ENTRY_TO"), f.entryTo);
    }
    return sql;
}

OutcomeWith<ReceivedSummary> SearchReceived(TDmDriveBuy& dm, const ReceivedFilter& filter)
{
    if (Outcome checked = CheckReceivedFilter(filter); !checked.ok())
        return {checked};
    QVariantMap params;
    ClientDataSet& list = *dm.cdsConsultBuy;
    list.Close();
    // The set of parameters varies with the filter, so those of the previous search are dropped
    // before the new ones are set.
    list.ClearParams();
    list.SetCommandText(ReceivedDocumentsSql(filter, params));
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        list.SetParam(it.key(), it.value());
    list.Open();
    ReceivedSummary s;
    // Fetched once after Open; each pointer then gives the value of the row the cursor stands on.
    const DataField* total = list.FieldByName(QStringLiteral("Valor Total"));
    const DataField* products = list.FieldByName(QStringLiteral("Valor Produto"));
    const DataField* icms = list.FieldByName(QStringLiteral("Valor ICMS"));
    const DataField* icmsSt = list.FieldByName(QStringLiteral("Valor ICMS ST"));
    const DataField* ipi = list.FieldByName(QStringLiteral("Valor IPI"));
    for (list.First(); !list.Eof(); list.Next()) {
        ++s.rows;
        s.total = s.total + total->asMoney();
        s.products = s.products + products->asMoney();
        s.icms = s.icms + icms->asMoney();
        s.icmsSt = s.icmsSt + icmsSt->asMoney();
        s.ipi = s.ipi + ipi->asMoney();
    }
    // The summing loop ends past the last row, so the list is put back on its first.
    list.First();
    return {Outcome::Success(), s};
}

QString ReceivedTotalsText(const ReceivedSummary& s)
{
    return QStringLiteral("ICMS: ") + BrowserAmount(s.icms) + QStringLiteral(" - ICMS ST: ") + BrowserAmount(s.icmsSt) +
           QStringLiteral(" - IPI: ") + BrowserAmount(s.ipi) + QStringLiteral(" - NF-E: ") + BrowserAmount(s.total) +
           QStringLiteral("  - Produto(s): ") + BrowserAmount(s.products);
}

// A negative sum is shown without its sign: -150 appears as 150.
QString MarkedTotalText(Money total)
{
    return QStringLiteral("Total Marcado(s): ") + BrowserAmount(total < Money() ? Money() - total : total);
}

QString ReceivedListTitle(bool own)
{
    return QStringLiteral("Notas Emitidas / Recebidas [ ") + (own ? QStringLiteral("Própria ]") : QStringLiteral("Terceiro ]"));
}

// Status "T" or "P" gives "_Processado.xml"; anything else, an empty status included, gives
// "_Cancelado.xml".
QString ReceivedXmlFileName(const QString& key, const QString& xmlStatus)
{
    const QString s = xmlStatus.trimmed();
    return key.trimmed() + (s == QLatin1String("T") || s == QLatin1String("P") ? QStringLiteral("_Processado.xml")
                                                                               : QStringLiteral("_Cancelado.xml"));
}

// Example: 5 March 2024 gives "NFEENTRADA_05032024.zip". The capital MM is the month; in Qt
// formats mm means minutes.
QString ReceivedZipName(const QDate& day)
{
    return QStringLiteral("NFEENTRADA_") + day.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".zip");
}

// Returns the paths written, the archive last. A failure stops the run but still hands back the
// paths saved before it, and those files stay in the folder.
OutcomeWith<QStringList> WriteMarkedXml(TDmDriveBuy& dm, const QString& folder, bool zip, const QDate& day)
{
    ClientDataSet& list = *dm.cdsConsultBuy;
    if (!list.Active() || list.IsEmpty())
        return {Outcome::NothingToDo()};
    // The marks are collected first, so the walk over the list is over before OpenInvoice loads
    // other datasets of the same data module.
    QList<QPair<int, int>> marked;
    ForEachListRow(list, [&] {
        if (!list.FieldByName(QStringLiteral("X"))->asString().trimmed().isEmpty())
            marked << qMakePair(list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                                list.FieldByName(QStringLiteral("Empresa"))->asInteger());
    });
    QStringList written;
    const QDir dir(folder);
    for (const auto& [id, company] : marked) {
        dm.OpenInvoice(id, company);
        if (!dm.HasInvoice())
            continue;
        const QString key = dm.cdsDriveBuy->FieldByName(QStringLiteral("DVB_KEYACCESS"))->asString();
        ClientDataSet& rows = *dm.cdsXmlBuy;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QString path = dir.filePath(
                ReceivedXmlFileName(key, rows.FieldByName(QStringLiteral("DVB_STATUS"))->asString()));
            // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
            // write leaves an earlier file of that name intact.
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) ||
                out.write(rows.FieldByName(QStringLiteral("DVB_XML"))->asBytes()) < 0 || !out.commit())
                return {Outcome::Failure(QStringLiteral("Erro ao gravar o arquivo ") + path, out.errorString()), written};
            // Rows of one invoice can share a name, for example statuses T and P; the later row
            // replaces the file and the path is listed once.
            if (!written.contains(path))
                written << path;
        }
    }
    // The archive takes every regular file the folder lists, including those there before this
    // run. Its own path is left out, or a second run on the same day would pack the earlier zip
    // into the new one.
    if (zip && !written.isEmpty()) {
        const QString archive = dir.filePath(ReceivedZipName(day));
        QStringList files;
        for (const QString& name : dir.entryList(QDir::Files))
            if (dir.filePath(name) != archive)
                files << dir.filePath(name);
        QString error;
        if (!ZipFiles(archive, files, &error))
            return {Outcome::Failure(QStringLiteral("Erro ao compactar os XML em ") + archive, error), written};
        written << archive;
    }
    return {Outcome::Success(), written};
}
