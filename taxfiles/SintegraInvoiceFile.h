#pragma once
// The Sintegra file of a period's invoices alone (records 10, 11, 50, 51, 53, 54, 70, 75
// and 90), built in memory for the screen that shows it and saves it on request. The
// records come from the same builders as the full run (SintegraInvoiceRecords), so a
// document carries its totals once per CFOP and rate, 51 and 53 are summed from its
// items, and a record that cannot be laid out is logged, left out and named.
//
//   InvoiceSintegraRequest request;
//   request.run.company = 1; request.run.start = ...; request.run.responsible = "ANA";
//   request.side = InvoiceSintegraRequest::Purchases;
//   const OutcomeWith<sintegra::SintegraFile::Built> built = BuildInvoiceSintegra(db, request);
//   ... SaveInvoiceSintegra(built.value.content, path);

#include "core/base/Outcome.h"
#include "platform/taxfiles/SintegraLayout.h"
#include "taxfiles/SintegraInvoiceRecords.h"

#include <QByteArray>
#include <QString>

class DbConnection;

struct InvoiceSintegraRequest {
    enum Side { Purchases, Sales, Both }; // "Entrada", "Saída", "Todos"
    SintegraRun run;
    Side side = Purchases;
    // The records asked for; 51, 53 and 54 go with their documents' 50. 70 only
    // for purchases.
    bool r50 = true, r51 = false, r53 = false, r54 = false, r70 = false;
};

// Period and records asked for, in the screen's order: START_DATE "O Periodo deve ser
// preenchido!" (either date empty) or a start after the end, RECORDS "Selecione o tipo
// do registro a ser gerado!".
Outcome CheckInvoiceSintegra(const InvoiceSintegraRequest& request);

// The checks above, then RESPONSIBLE (empty) and COMPANY (no such company); the file's
// lines with the records left out named in the message (Done with a notice).
OutcomeWith<sintegra::SintegraFile::Built> BuildInvoiceSintegra(DbConnection& connection,
                                                                 const InvoiceSintegraRequest& request);

// Writes the built lines to `path`, whole or not at all (an earlier file stays).
Outcome SaveInvoiceSintegra(const QByteArray& content, const QString& path);
