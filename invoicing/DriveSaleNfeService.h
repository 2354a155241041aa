#pragma once
// Sending the NF-e of a sales invoice and recording what the authority decided.
//
// `SendDriveSaleNfe` numbers the invoice (the model's next number, drawn in a short
// transaction of its own and stored only when no active invoice of the company,
// model and series holds it; a clash draws again), checks bar codes and the
// recipient, builds the document (DriveSaleNfe.h), signs and validates it, stores
// the signed bytes as the invoice's waiting XML row with status 'W' and then sends
// it through the fiscal layer's `deliver`. What the document's own protocol says
// decides: authorised (100, 150) 'P' with the nfeProc; denied (110, 301-303) 'N'
// with the invoice's stock rows, links and receivables voided; any other code is a
// rejection: the invoice is open again ('O') with its number and key and nothing is
// stored as authorised. An answer that stays unknown leaves it 'W' (not editable):
// only a failure that certainly did not reach the authority (configuration,
// certificate, schema, a connection refused before the request left) opens it
// again. A 'W' invoice is never rebuilt: its stored bytes are asked for (`recover`)
// and sent again only when the authority does not hold them.
//
// Mode "" asks the service status first; "S" sends without asking; both act only
// on 'O' and 'W' invoices. QtCore only; UI thread; the modules are borrowed.

#include "core/base/Outcome.h"
#include "core/nfe/NfeIssueRules.h"
#include "invoicing/DriveSaleNfe.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QString>

#include <functional>

class TDmConexao;
class TDmDriveSale;

// The document's values from the loaded invoice tree and the company's row of the
// connection module (current record): header, company, customer, carrier,
// instalments, items, referenced keys. `now` stands for the issue time when the
// invoice's date is today.
DriveSaleNfeInput ReadDriveSaleNfeInput(TDmDriveSale& dm, TDmConexao& conexao, const QDateTime& now);

// The checks the layout makes of the recipient and texts, as the user's messages
// naming the field: CNPJ/CPF, IBGE city code, lengths of names and descriptions.
Outcome CheckDriveSaleNfeInput(const DriveSaleNfeInput& input);

// The web-service client's settings of a company (its NF-e settings of the
// connection module; `uf` names another state's authority), `adjust` applied after.
// Throws FiscalServiceError (Configuration) when the settings cannot be loaded.
NfeServiceConfig DriveSaleNfeConfig(TDmConexao& conexao, int companyId, const QString& uf = {},
                                    const std::function<void(NfeServiceConfig&)>& adjust = {});

class DriveSaleNfeService final
{
public:
    DriveSaleNfeService(TDmDriveSale& dm, TDmConexao& conexao);

    // After the company's client settings are made (tests shorten the time-out).
    void SetConfigAdjust(std::function<void(NfeServiceConfig&)> adjust) { m_adjust = std::move(adjust); }
    // Called with true before the authority is reached and with false after.
    void SetBusy(std::function<void(bool)> busy) { m_busy = std::move(busy); }

    // Sends the invoice (opened by key and company unless it is the one loaded);
    // `justification` is the contingency reason in the "SVCAN" mode. Done when
    // authorised; a Notice for a denial (recorded); Refused for bad input; Failed
    // with the code and reason for a rejection or an unknown outcome.
    Outcome SendDriveSaleNfe(int invoiceId, int companyId, const QString& justification = {},
                             const QString& mode = {});
    // Asks for the protocol of the loaded invoice's stored document and records it;
    // the protocol, or empty (the day log says why).
    QString RecoverNfeProtocol(const QString& key);
    // "WebServer Ativo", or the service's answer; Failed without a certificate.
    Outcome TestNfeService(int companyId);
    // Replaces the loaded invoice's authorised XML by `xml` (tab "XML"): only for an
    // authorised invoice ('P' with its protocol), and only with a well-formed nfeProc
    // of the invoice's key whose signatures verify against the trusted authorities
    // ([SETTING] NFECAFILE) and whose protocol is about that document (its digest).
    // The status and the other XML rows (cancellation, correction letters) stay.
    Outcome ReplaceNfeXml(const QByteArray& xml);

private:
    // What a send decided written through SaveNfeResult for the invoice's key.
    StoreNfeOutcome storeFor(const QString& key);
    // Stores the outcome in one transaction (the denial's clean-up with it) and
    // reopens the invoice unless `reload` is false.
    bool SaveNfeResult(const QString& key, const QString& protocol, char status, const QByteArray& xml,
                       const QString& noteText, bool reload = true);
    struct DrawnNumber {
        qint64 number = 0;
        QString series;
        QString code;
    };
    // The stored number and code, or new ones drawn and stored.
    Outcome number(int invoiceId, int companyId, DrawnNumber& drawn);
    NfeServiceConfig config(int companyId);
    void reopen();

    TDmDriveSale& m_dm;
    TDmConexao& m_conexao;
    std::function<void(NfeServiceConfig&)> m_adjust;
    std::function<void(bool)> m_busy;
    int m_invoice = 0;
    int m_company = 0;
    QString m_noteText;
    Money m_approxTax;
};
