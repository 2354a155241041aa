#pragma once
// The browser of received and own entry documents (DRIVEBUY) without its window:
// the filter's checks, the list statement with every typed value bound, one row per
// document (its stored XML rows are not joined, so a document is listed and totalled
// once), the totals and the marked total's text, and the XML files of the marked
// documents for the mail. No boxes; UI thread.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TDmDriveBuy;

struct ReceivedFilter {
    bool own = false;      // "Própria" (DVB_THIRD 'P'), else "Terceiro" ('T')
    QString company;       // as typed
    QString supplier;
    QString typeOperation;
    QString nfeNumber;
    QDate issueFrom, issueTo;
    QDate entryFrom, entryTo;
};

// Dates in pairs and in order (fields "dtBuyIni", "dtBuyFin", "dtSaleIni",
// "dtSaleFin"), codes of digits ("COP_ID", "SUP_ID", "TPT_ID", "DVB_NUMBER"); no
// date is required.
Outcome CheckReceivedFilter(const ReceivedFilter& filter);

// The list's statement and its values.
QString ReceivedDocumentsSql(const ReceivedFilter& filter, QVariantMap& params);

struct ReceivedSummary {
    int rows = 0;
    Money total, products, icms, icmsSt, ipi;
};

// Opens `cdsConsultBuy` of the module with the filter and walks it; the current row
// is the first afterwards.
OutcomeWith<ReceivedSummary> SearchReceived(TDmDriveBuy& dm, const ReceivedFilter& filter);

// "ICMS: R$ 1,00 - ICMS ST: R$ ... - IPI: R$ ... - NF-E: R$ ...  - Produto(s): R$ ...".
QString ReceivedTotalsText(const ReceivedSummary& summary);
// "Total Marcado(s): R$ 100,00", the absolute value.
QString MarkedTotalText(Money total);
// "Notas Emitidas / Recebidas [ Terceiro ]" or "[ Própria ]".
QString ReceivedListTitle(bool own);

// The name of one stored XML row in the mail: the key + "_Processado.xml" for an
// authorised ('P') or received ('T') document, else + "_Cancelado.xml".
QString ReceivedXmlFileName(const QString& key, const QString& xmlStatus);
// "NFEENTRADA_ddmmyyyy.zip".
QString ReceivedZipName(const QDate& day);

// Writes every XML row of each marked document of the list into `folder` and, with
// `zip`, the archive of the folder's files; the files written (the archive last).
// Failed, naming the file, when one cannot be written.
OutcomeWith<QStringList> WriteMarkedXml(TDmDriveBuy& dm, const QString& folder, bool zip, const QDate& day);
