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

QString Text(const ClientDataSet& ds, const char* field)
{
    return ds.IsEmpty() ? QString() : ds.FieldByName(QString::fromLatin1(field))->asString().trimmed();
}

QList<PrintSaleDocument::XmlRow> XmlRows(ClientDataSet& ds, const char* xmlField, const char* statusField)
{
    QList<PrintSaleDocument::XmlRow> rows;
    if (ds.IsEmpty())
        return rows;
    const ClientDataSet::Bookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        rows.append({ds.FieldByName(QString::fromLatin1(xmlField))->asBytes(), Text(ds, statusField)});
    if (ds.BookmarkValid(here))
        ds.GotoBookmark(here);
    return rows;
}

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
    const char* kind;
    const char* id;
    const char* status;
    const char* key;
    const char* xml;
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
    PrintSaleDocument d = ReadDocument({"S", "DVS_ID", "DVS_STATUS", "DVS_KEYACCESS", "DVL_XML", "DVL_STATUS"}, *dm.cdsDriveSale,
                                       *dm.cdsXmlSale, *dm.cdsLetterCorretion);
    d.recipient = Text(*dm.cdsDriveSale, "PEO_EMAIL");
    return d;
}

PrintSaleDocument ReadBuyDocument(TDmDriveBuy& dm)
{
    PrintSaleDocument d = ReadDocument({"E", "DVB_ID", "DVB_STATUS", "DVB_KEYACCESS", "DVB_XML", "DVB_STATUS"}, *dm.cdsDriveBuy,
                                       *dm.cdsXmlBuy, *dm.cdsLetterCorretion);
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
    d.documentId = Text(manifest, "DVM_ID").toInt();
    d.companyId = Text(manifest, "COP_ID").toInt();
    d.status = Text(manifest, "DVM_STATUS");
    d.key = Text(manifest, "DVM_KEYACCESS");
    d.xmlRows = XmlRows(xmlRows, "DMX_XML", "DMX_STATUS");
    d.recipient = Text(manifest, "PEO_EMAIL");
    return d;
}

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

QString DocumentXmlName(const QString& key)
{
    return key + QStringLiteral(".XML");
}

QString DocumentPdfName(const QString& key)
{
    return key.trimmed() + QStringLiteral(".PDF");
}

QString LetterFileName(const QString& number, int n, const QString& extension)
{
    return number.trimmed() + QString::number(n) + QStringLiteral("_CCE.") + extension;
}

Outcome RecordViewedAuthorisation(DbConnection& connection, const PrintSaleDocument& document, const QByteArray& xml)
{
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
    const qint64 rows = connection.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'P', DVS_NUMBERPROT = "
                                      "CASE WHEN COALESCE(TRIM(DVS_NUMBERPROT), '') = '' THEN :PROT ELSE DVS_NUMBERPROT END "
                                      "WHERE DVS_ID = :ID AND DVS_STATUS = 'W'"),
                       {{QStringLiteral("PROT"), nfe.protocol.nProt}, {QStringLiteral("ID"), document.documentId}});
    return rows > 0 ? Outcome::Success() : Outcome::NothingToDo();
}
