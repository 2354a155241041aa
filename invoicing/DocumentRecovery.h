#pragma once
// What the document browsers ask the tax authority about documents already stored:
// the re-send of marked sales invoices, the download of an issued invoice from the
// national distribution by its key, and the recovery of a purchase invoice's
// authorised XML by its key. Each answers an Outcome for the window to show; a
// returned document is stored only when it is the authorised nfeProc of that very
// key (and, for an issued invoice, of the bytes the shop signed). QtCore only; UI
// thread; the modules are borrowed.

#include "core/base/Outcome.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class ClientDataSet;
class DbConnection;
class TDmConexao;
class TDmDriveBuy;
class TDmDriveSale;
struct NfeDocument;

// Why `xml` is not the authorised nfeProc of `key` (well formed, authorised 100 or
// 150, its protocol about the signed document inside it by key and digest; with
// `verifySignature` the document's signature verified against the trusted
// authorities of [SETTING] NFECAFILE); empty when it is. `read` gets the document.
QString NfeProcProblem(const QByteArray& xml, const QString& key, bool verifySignature, NfeDocument* read = nullptr);

// The log line of every marked row when nothing was marked.
QString ResendNothingMarkedLine();

class DocumentRecovery final
{
public:
    explicit DocumentRecovery(TDmConexao& conexao);

    // After the company's client settings are made (tests shorten the time-out).
    void SetConfigAdjust(std::function<void(NfeServiceConfig&)> adjust) { m_adjust = std::move(adjust); }

    // "Rec. &XML": every marked row of the issued list (`dm.cdsConsultSale`), in list
    // order, sent again without a status query; only open ('O') and waiting ('W')
    // invoices go, the others are named with the reason. The log lines, one per
    // marked row ("NF-e[number] => what happened"). Failed, with nothing sent, when
    // the current row's company has no usable settings.
    OutcomeWith<QStringList> ResendMarked(TDmDriveSale& dm);

    // "Baixar XML": the distribution asked for `key` with the company's state as
    // cUFAutor and `interestedDoc`; the value is the answer as text. A returned
    // nfeProc is stored as the invoice's authorised XML when the invoice has none,
    // it passes NfeProcProblem and its digest is that of the document the shop
    // stored for the key ('W' row), and a waiting invoice becomes authorised.
    OutcomeWith<QString> DownloadNfe(DbConnection& db, int invoiceId, int companyId, const QString& key,
                                     const QString& interestedDoc);

    // "Recuperar XML": the purchase invoice (`invoiceId`, `companyId`) with a key and
    // not cancelled, and without any XML row, asks the distribution for its document
    // in the name of the company of `configCompany`. Only an nfeProc of that key is
    // stored ('P', the server's date); a summary says the manifestation "Ciência da
    // Operação" is needed first. Nothing when there is nothing to ask.
    Outcome RecoverPurchaseXml(TDmDriveBuy& dm, int invoiceId, int companyId, int configCompany);

private:
    NfeServiceConfig config(int companyId);

    TDmConexao& m_conexao;
    std::function<void(NfeServiceConfig&)> m_adjust;
};
