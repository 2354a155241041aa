#pragma once
// How a simulated tax authority behaves: its TLS files, the certificate it signs
// its answers with, the taxpayers it denies, the time rules it applies and the
// faults it injects. Plain value type; the tests fill it before start().

#include "platform/fiscal/SigningCertificate.h"
#include "platform/fiscal/sim/SimHttpsServer.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

// One injected fault, for one service (by its address-table name: "status",
// "authorisation", ..., or the MDF-e's service name: "MDFeRecepcaoSinc", ...) or
// for every service when `service` is empty.
struct SimFault {
    enum class Kind {
        Delay,     // processed, then no answer until the client gives up (time-out)
        Drop,      // processed, then the connection closed without an answer
        Refuse,    // the connection closed once the request was read, unprocessed
        Pause108,  // not processed: "Serviço Paralisado Momentaneamente"
        Pause109,  // not processed: "Serviço Paralisado sem Previsão"
        Malformed, // processed, then an answer that is not XML
        Status,    // MDF-e services: not processed, answered with `cStat`
        CorruptDocZip, // processed, then every docZip of the answer not a gzip stream
    };
    Kind kind = Kind::Drop;
    QString service;
    int times = 1; // how many requests it strikes; -1: every one until cleared
    int cStat = 0; // Status: the code answered (any, also one the status list lacks)
};

struct SimAuthorityConfig {
    SimTlsFiles tls;
    // Signs protocols, event answers and voiding answers; none: answers go unsigned.
    std::shared_ptr<const SigningCertificate> signer;
    QString verAplic = QStringLiteral("SIM_4.00");

    // Issuers (CNPJ) whose documents are denied with 301, recipients (CNPJ or CPF)
    // with 302, and recipients not enabled in their state with 303.
    QSet<QString> irregularIssuers;
    QSet<QString> irregularRecipients;
    QSet<QString> disabledRecipients;
    // MDF-e issuers (CNPJ) denied with the code given (301, 302 or 303); the
    // irregular issuers above are denied 301 too.
    QMap<QString, int> deniedManifestIssuers;

    // Receipt queries of an asynchronous batch answered 105 before it is processed.
    int processingRounds = 0;
    // NFC-e issued normally (tpEmis 1) longer ago than this is refused (704).
    int nfceLateMinutes = 5;
    // Cancellations within this many hours of the authorisation are 135; later, up
    // to cancellationLimitDays, 155; later still refused (501).
    int cancellationHours = 24;
    int cancellationLimitDays = 7;
    // A status query answered 656 once more than this many came within one minute
    // from one certificate; 0: never.
    int statusQueriesPerMinute = 0;

    // The published rules on the issuer's regime (590: a CST under CRT 1, 591: a
    // CSOSN under another CRT) and on the totals against their items (531-538, 564,
    // 604, 610).
    bool regimeRules = true;
    bool totalRules = true;

    // The distribution hands the recipient of an NF-e only its summary (resNFe)
    // until the recipient registers a manifestation of it; then the whole nfeProc.
    // Off: the recipient gets the nfeProc at once.
    bool summaryUntilManifested = false;

    QList<SimFault> faults;

    // The authority's clock; none: the system's.
    std::function<QDateTime()> now;
};
