/*
 * Gathers an issued sale, purchase or manifest from its open datasets into one PrintSaleDocument,
 * then decides from that copy which stored XML may be printed or mailed. The three readers fill
 * the same structure, so the choosers need no dataset. One chooser builds the fiscal document from
 * each candidate row, the other scans the bytes for a few elements; both take rows with status P
 * and, when none fits, answer with the reason of the last one rejected. Recording a viewed
 * authorisation is the one step that writes to the database.
 */
#include "invoicing/PrintSaleDocument.h"

#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/print/DamdfeReport.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "purchasing/TDmDriveBuy.h"

namespace {

// An empty dataset gives an empty string, so the readers need no check of their own. The trimming
// matters because the keys and statuses read here are later compared for equality.
QString Text(const ClientDataSet& ds, const char* field)
{
    return ds.IsEmpty() ? QString() : ds.FieldByName(QString::fromLatin1(field))->asString().trimmed();
}

// Copies the XML and status of each row in dataset order; an empty dataset returns before its
// cursor is touched.
QList<PrintSaleDocument::XmlRow> XmlRows(ClientDataSet& ds, const char* xmlField, const char* statusField)
{
    QList<PrintSaleDocument::XmlRow> rows;
    if (ds.IsEmpty())
        return rows;
    // The dataset is the caller's and the loop moves its cursor, so the current row is remembered
    // and restored, provided the bookmark still holds.
    const ClientDataSet::Bookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        rows.append({ds.FieldByName(QString::fromLatin1(xmlField))->asBytes(), Text(ds, statusField)});
    if (ds.BookmarkValid(here))
        ds.GotoBookmark(here);
    return rows;
}

// Passes DVS_NUMBER to XmlRows as the status column, so row.status carries the invoice number
// here, not a state.
QList<PrintSaleDocument::Letter> Letters(ClientDataSet& ds)
{
    QList<PrintSaleDocument::Letter> letters;
    for (const PrintSaleDocument::XmlRow& row : XmlRows(ds, "DVL_XML", "DVS_NUMBER"))
        letters.append({row.xml, row.status});
    return letters;
}

} // namespace

namespace {

// The columns one document kind keeps its values in.
struct DocumentColumns {
    // Copied as a value into the document, while the members below are column names.
    const char* kind;
    const char* id;
    const char* status;
    const char* key;
    const char* xml;
    // Looked up in the XML dataset, not the header. Purchases use DVB_STATUS for both, yet the two
    // values come from different datasets.
    const char* xmlStatus;
};

PrintSaleDocument ReadDocument(const DocumentColumns& c, const ClientDataSet& header, ClientDataSet& xml, ClientDataSet& letters)
{
    PrintSaleDocument d;
    d.kind = QString::fromLatin1(c.kind);
    d.documentId = header.FieldByName(QString::fromLatin1(c.id))->asInteger();
    d.companyId = header.FieldByName(QStringLiteral("COP_ID"))->asInteger();
    d.status = Text(header, c.status);
    d.key = Text(header, c.key);
    d.xmlRows = XmlRows(xml, c.xml, c.xmlStatus);
    d.letters = Letters(letters);
    return d;
}

} // namespace

PrintSaleDocument ReadSaleDocument(TDmDriveSale& dm)
{
    // The braces follow the member order of DocumentColumns; all six are plain strings, so the
    // compiler would accept two swapped columns.
    PrintSaleDocument d = ReadDocument({"S", "DVS_ID", "DVS_STATUS", "DVS_KEYACCESS", "DVL_XML", "DVL_STATUS"}, *dm.cdsDriveSale,
                                       *dm.cdsXmlSale, *dm.cdsLetterCorretion);
    d.recipient = Text(*dm.cdsDriveSale, "PEO_EMAIL");
    return d;
}

PrintSaleDocument ReadBuyDocument(TDmDriveBuy& dm)
{
    PrintSaleDocument d = ReadDocument({"E", "DVB_ID", "DVB_STATUS", "DVB_KEYACCESS", "DVB_XML", "DVB_STATUS"}, *dm.cdsDriveBuy,
                                       *dm.cdsXmlBuy, *dm.cdsLetterCorretion);
    // A failed lookup must not keep the invoice from being printed, so the error ends here and the
    // document is still returned.
    try {
        const QVariant email = dm.Connection().queryValue(
            QStringLiteral("SELECT SUP_EMAIL FROM SUPPLIER WHERE SUP_ID = :SUP_ID"),
            {{QStringLiteral("SUP_ID"), dm.cdsDriveBuy->FieldByName(QStringLiteral("SUP_ID"))->asInteger()}});
        d.recipient = email.toString().trimmed();
    } catch (const std::exception&) {
        d.recipient.clear(); // the clerk types it in the mail dialog
    }
    return d;
}

PrintSaleDocument ReadManifestDocument(ClientDataSet& manifest, ClientDataSet& xmlRows)
{
    PrintSaleDocument d;
    d.kind = QStringLiteral("M");
    // The ids go through Text, so an empty manifest dataset yields 0 for both.
    d.documentId = Text(manifest, "DVM_ID").toInt();
    d.companyId = Text(manifest, "COP_ID").toInt();
    d.status = Text(manifest, "DVM_STATUS");
    d.key = Text(manifest, "DVM_KEYACCESS");
    d.xmlRows = XmlRows(xmlRows, "DMX_XML", "DMX_STATUS");
    d.recipient = Text(manifest, "PEO_EMAIL");
    return d;
}

// Returns the first P row whose parsed key equals the document's. A rejected or unreadable row
// leaves its reason in why and the search goes on, so a good row further down still wins.
OutcomeWith<QByteArray> AuthorisedXmlOf(const PrintSaleDocument& document)
{
    const bool manifest = document.kind == QLatin1String("M");
    const QString name = manifest ? QStringLiteral("MDF-e") : QStringLiteral("NF-e");
    QString why;
    for (const PrintSaleDocument::XmlRow& row : document.xmlRows) {
        if (row.status.compare(QLatin1String("P"), Qt::CaseInsensitive) != 0)
            continue;
        try {
            const QString key = manifest ? ReadAuthorisedMdfe(row.xml).key().digits()
                                         : ReadAuthorisedNfe(row.xml).accessKey().digits();
            if (key == document.key)
                return {Outcome::Success(), row.xml};
            why = QStringLiteral("O XML autorizado guardado é de outro %1 (chave %2).").arg(name, key);
            if (!manifest)
                why = QStringLiteral("O XML autorizado guardado é de outra NF-e (chave %1).").arg(key);
        } catch (const FiscalError& e) {
            why = e.message();
        }
    }
    const QString none = name + QStringLiteral(" sem XML autorizado para imprimir");
    return {Outcome::Refusal(QString(), why.isEmpty() ? none + QLatin1Char('.') : none + QStringLiteral(": ") + why)};
}

namespace {

// What one pass over an nfeProc reads: the document's key, model and signature
// digest, and its protocol's key, number, digest and status.
struct NfeProcFacts {
    QString key, model, digest;
    // The protocol's own copies, kept apart so they can be compared with the three above. They
    // stay empty when the XML has no infProt.
    QString protocolKey, nProt, digVal, cStat, xMotivo;
};

// The text of the first <tag>...</tag> at or after `from` (the stored documents are
// written without prefixes); empty when there is none.
QString ElementText(const QByteArray& xml, const char* tag, qsizetype from = 0)
{
    // The closing bracket is part of the search, so "mod" does not match modFrete; an element with
    // attributes is not found either.
    const QByteArray open = QByteArray("<") + tag + '>';
    const qsizetype start = xml.indexOf(open, from);
    if (start < 0)
        return QString();
    const qsizetype stop = xml.indexOf(QByteArray("</") + tag + '>', start);
    if (stop < 0)
        return QString();
    // Example: "mod" found at 10 has a 5-byte opening, so its value starts at 15; a closing tag at
    // 17 leaves 17 - 10 - 5 = 2 bytes, "55".
    return QString::fromUtf8(xml.mid(start + open.size(), stop - start - open.size())).trimmed();
}

// Throws when the text is not a whole nfeProc with a key in infNFe. A missing protocol is no error
// here: the caller sees it as an empty nProt.
NfeProcFacts ReadNfeProcFacts(const QByteArray& xml)
{
    NfeProcFacts f;
    const QByteArray text = xml.trimmed();
    const qsizetype info = text.indexOf("<infNFe ");
    if (!text.contains("<nfeProc") || !text.endsWith("</nfeProc>") || info < 0)
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O XML não é de uma NF-e autorizada."));
    // The Id must sit inside the infNFe start tag; one found past that tag's end belongs to
    // another element and is rejected.
    const qsizetype id = text.indexOf("Id=\"NFe", info);
    const qsizetype tagEnd = text.indexOf('>', info);
    if (id < 0 || id > tagEnd)
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O XML não é de uma NF-e autorizada."));
    // The 7 characters of the marker found above are skipped; the 44 after them are the access
    // key.
    f.key = QString::fromLatin1(text.mid(id + 7, 44));
    f.model = ElementText(text, "mod", info);
    f.digest = ElementText(text, "DigestValue", info);
    const qsizetype protocol = text.indexOf("<infProt", info);
    if (protocol >= 0) {
        f.protocolKey = ElementText(text, "chNFe", protocol);
        f.nProt = ElementText(text, "nProt", protocol);
        f.digVal = ElementText(text, "digVal", protocol);
        f.cStat = ElementText(text, "cStat", protocol);
        f.xMotivo = ElementText(text, "xMotivo", protocol);
    }
    return f;
}

} // namespace

// The order of the tests decides the message. An absent protocol is caught by nProt before the key
// comparison, which would otherwise report another invoice with an empty key. The document's own
// key comes last, once the row agrees with itself.
OutcomeWith<QByteArray> AuthorisedNfeProcOf(const PrintSaleDocument& document)
{
    QString why;
    for (const PrintSaleDocument::XmlRow& row : document.xmlRows) {
        if (row.status.compare(QLatin1String("P"), Qt::CaseInsensitive) != 0)
            continue;
        try {
            const NfeProcFacts f = ReadNfeProcFacts(row.xml);
            if (f.model != QLatin1String("55"))
                why = QStringLiteral("O XML não é de uma NF-e (modelo 55).");
            else if (f.nProt.isEmpty())
                why = QStringLiteral("O XML da NF-e não traz o protocolo de autorização de uso.");
            else if (f.protocolKey != f.key)
                why = QStringLiteral("O protocolo do XML é de outra NF-e (chave %1).").arg(f.protocolKey);
            else if (f.digVal.isEmpty() || f.digVal != f.digest)
                why = QStringLiteral("O protocolo do XML não confere com a assinatura da NF-e.");
            else if (f.cStat != QLatin1String("100") && f.cStat != QLatin1String("150"))
                why = QStringLiteral("A NF-e não tem autorização de uso (%1 - %2).").arg(f.cStat, f.xMotivo);
            else if (f.key != document.key)
                why = QStringLiteral("O XML autorizado guardado é de outra NF-e (chave %1).").arg(f.key);
            else
                return {Outcome::Success(), row.xml};
        } catch (const FiscalError& e) {
            why = e.message();
        }
    }
    const QString none = QStringLiteral("NF-e sem XML autorizado para imprimir");
    return {Outcome::Refusal(QString(), why.isEmpty() ? none + QLatin1Char('.') : none + QStringLiteral(": ") + why)};
}

QString DocumentXmlName(const QString& key)
{
    return key + QStringLiteral(".XML");
}

QString DocumentPdfName(const QString& key)
{
    return key.trimmed() + QStringLiteral(".PDF");
}

// Example: number "1234", n 2 and extension "XML" give "12342_CCE.XML".
QString LetterFileName(const QString& number, int n, const QString& extension)
{
    return number.trimmed() + QString::number(n) + QStringLiteral("_CCE.") + extension;
}

Outcome RecordViewedAuthorisation(DbConnection& connection, const PrintSaleDocument& document, const QByteArray& xml)
{
    // The update below finds its row by DVS_ID in DRIVESALE, so a purchase or manifest with the
    // same id must not get that far.
    if (document.kind != QLatin1String("S") || document.status != QLatin1String("W"))
        return Outcome::NothingToDo();
    NfeDocument nfe;
    try {
        nfe = ReadAuthorisedNfe(xml);
    } catch (const FiscalError&) {
        return Outcome::NothingToDo();
    }
    if (nfe.accessKey().digits() != document.key)
        return Outcome::NothingToDo();
    // The status is tested again in the WHERE because the document is a copy read earlier: if the
    // row has left 'W' since, no row changes and the result is NothingToDo. A protocol number
    // already stored is kept; a null or blank one is filled.
    const qint64 rows = connection.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'P', DVS_NUMBERPROT = "
                                      "CASE WHEN COALESCE(TRIM(DVS_NUMBERPROT), '') = '' THEN :PROT ELSE DVS_NUMBERPROT END "
                                      "WHERE DVS_ID = :ID AND DVS_STATUS = 'W'"),
                       {{QStringLiteral("PROT"), nfe.protocol.nProt}, {QStringLiteral("ID"), document.documentId}});
    return rows > 0 ? Outcome::Success() : Outcome::NothingToDo();
}
