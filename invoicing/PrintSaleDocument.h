#pragma once
// What the document print and e-mail dialog reads of one issued NF-e, whichever
// data module holds it (a sales invoice of TDmDriveSale, a purchase-side invoice the
// shop issued of TDmDriveBuy), or of one transport manifest (read by its window),
// and the rules it follows: the authorised nfeProc or mdfeProc row to print and mail, the names of the mailed files, and the authorisation a view
// may record. QtCore; the dialog shows the outcomes.
#include "core/base/Outcome.h"
#include <QByteArray>
#include <QList>
#include <QString>

class ClientDataSet;
class DbConnection;
class TDmDriveBuy;
class TDmDriveSale;

struct PrintSaleDocument {
    struct XmlRow {
        QByteArray xml;
        QString status;
    };
    struct Letter {
        QByteArray xml;   // procEventoNFe
        QString number;   // the invoice's DVS_NUMBER
    };
    QString kind;         // "S", "E" or "M" (the manifest)
    int documentId = 0;
    int companyId = 0;
    QString status;       // the invoice's own
    QString key;
    QList<XmlRow> xmlRows;
    QList<Letter> letters;
    QString recipient;    // the addresses the mail starts with
};

// The loaded sales invoice: its XML rows, correction letters and the customer's e-mail.
PrintSaleDocument ReadSaleDocument(TDmDriveSale& dm);
// The loaded purchase invoice; the mail starts at the supplier's e-mail, which the
// clerk may change in the mail dialog.
PrintSaleDocument ReadBuyDocument(TDmDriveBuy& dm);
// A transport manifest from its window's datasets (the manifest with the customer's
// e-mail, and its XML rows): kind "M", no letters.
PrintSaleDocument ReadManifestDocument(ClientDataSet& manifest, ClientDataSet& xmlRows);

// The authorised nfeProc of the document (the mdfeProc of a manifest): the 'P' row
// whose protocol authorises this very document (its key; for an NF-e also the
// signature's digest). Never an event or a row set aside. Refused, naming why, when
// there is none.
OutcomeWith<QByteArray> AuthorisedXmlOf(const PrintSaleDocument& document);
// The same choice for a sales or purchase-side NF-e, each row read in one pass
// without building the document (for the export of many invoices): a model 55
// nfeProc whose protocol carries a number and authorises (100, 150) this key and
// this signature's digest.
OutcomeWith<QByteArray> AuthorisedNfeProcOf(const PrintSaleDocument& document);

// The mailed files: "<key>.XML", "<key>.PDF", "<number><n>_CCE.XML" / ".PDF".
QString DocumentXmlName(const QString& key);
QString DocumentPdfName(const QString& key);
QString LetterFileName(const QString& number, int n, const QString& extension);

// A waiting sales invoice ('W') shown with `xml` becomes authorised ('P', its
// protocol number filled when empty) only when `xml` is the authorised nfeProc of
// its key; anything else changes nothing. Nothing when there was nothing to record.
Outcome RecordViewedAuthorisation(DbConnection& connection, const PrintSaleDocument& document, const QByteArray& xml);
