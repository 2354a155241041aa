#pragma once
// The NFC-e (model 65) settings of the counter, made from the terminal's row of
// TDmBasicEcf (POSXSETTIGNS joined with its company, city and certificate), not
// from the company's NF-e settings of the back office: the web-service client of
// the terminal's company (MakeNfeServiceConfig on the row's libraries, certificate,
// proxy, time-out and environment), the consumer security code (CSC) and its id,
// the emission form of the mode, the DANFE's printer and type. Refused, with the
// text the operator is shown, when the CSC is missing or the certificate cannot
// sign for the company (expired, another CNPJ, not opened). QtCore only; the CSC
// and the passwords travel only inside the result, never into a message or the
// day log.
//
//     OutcomeWith<ConsumerNfeSetup> s = ConfigureConsumerNfe(ecf, QString(), QString(), QString());
//     if (!s.ok()) ...   // "Certificado com Validade Expirada [ 31/01/2026 ]"

#include "core/base/Outcome.h"
#include "platform/fiscal/ws/NfeServiceConfig.h"

#include <QDate>
#include <QString>

class TDmBasicEcf;

// The mode text of an emission signed at the counter and sent later.
inline const QString kOffLineMode = QStringLiteral("OFF LINE");

struct ConsumerNfeSetup {
    enum class Danfe { ReceiptPrinter, ReportForm };

    NfeServiceConfig service;
    QString cscId; // PST_IDKEYCERTIFY
    QString csc;   // PST_KEYCERTIFY, clear, in memory only
    QString mode;  // the emission mode text this setup follows
    QString tpEmis = QStringLiteral("1"); // "1" normal, "9" off line, ...
    QString tpImp = QStringLiteral("4");  // DANFE type (PST_MFEDANFE)
    Danfe danfe = Danfe::ReportForm;
    int receiptPrinterModel = 0; // PST_SATMODELPRINT
    int attempts = 5;
    bool saveXml = false;        // the ini's XML setting
    QString xmlFolder;           // COP_PATHXML
    QDate certificateExpiry;

    bool offLine() const { return tpEmis == QLatin1String("9"); }
    int environment() const { return service.environment == TaxEnvironment::Production ? 1 : 2; }
};

// The layout's tpEmis of a mode text: "NORMAL" 1, "CONTINGÊNCIA" 2, "SVCAN" 6,
// "DPEC" 4, "FSDA" 5, "OFF LINE" 9; empty for another text.
QString EmissionTypeOfMode(const QString& mode);
// The DANFE type of PST_MFEDANFE: "SEM GERACAO" 0 ... "MSG ELETRONICA" 5; empty
// for another text.
QString DanfeTypeOfSetting(const QString& text);

// CompanyId is accepted and not used (the terminal's company is the row's). An
// empty Uf is the company's CIT_UF, an empty Mode the terminal's
// PST_MFEMODEEMISSION. Failed when the row cannot be read or the client not made
// (the day log gets "Erro ao carregar configurações Nfe[...]").
OutcomeWith<ConsumerNfeSetup> ConfigureConsumerNfe(const TDmBasicEcf& ecf, const QString& companyId, const QString& uf,
                                                   const QString& mode, const QDate& today = QDate::currentDate());

// The idle screen's web-service test: the terminal configured, then the authority's
// service status. A Notice either way, "WebServer Ativo" when the service is in
// operation, else the answer's message; the configuration's refusal as it came.
Outcome TestConsumerNfeService(const TDmBasicEcf& ecf);
