#pragma once
// The SPED Fiscal file (EFD ICMS/IPI) of a company's purchases in one whole month,
// laid out by platform/taxfiles: block 0 with the company (0000, 0005), its accountant
// (0100), the suppliers (0150), units (0190) and products (0200) that the month's
// documents use; block C with one C100 per purchase document and under it one C190
// per CST, CFOP and rate summed from its items; block E with the month's assessment
// (E100, E110: the purchases' ICMS as credits); block 1 with its 1010 answers; the
// empty blocks and block 9 as the layout requires. The layout version (COD_VER)
// follows the period. Every value reaches the statements as a bound parameter.
//
//   SpedFiscalRequest request;
//   request.company = 1; request.start = ...; request.end = ...; request.purchases = true;
//   const OutcomeWith<QString> written = GenerateSpedFiscal(connection, request, programFolder);
//
// The file is "SpedFiscal" + the server's date ("ddmmyyyy") + ".txt" in the folder
// `SpedFiscal` under the given folder; a second file of the same day replaces the
// first, older files stay. Nothing is written when the request is refused or the
// generation fails, and the earlier file of that name stays whole.

#include "core/base/Outcome.h"

#include <QDate>
#include <QString>

class DbConnection;

struct SpedFiscalRequest {
    int company = 0;
    QDate start, end;
    QString profile = QStringLiteral("A"); // "A" or "B"
    bool fiscalCode = true;                // item code: the fiscal code, else the bar code
    bool purchases = false;                // "Entrada": the file is made of the purchases
};

// Refusals name their field: COMPANY, START_DATE or PURCHASES. A failure is also
// written to the day log. Done carries the written file's path; its message, when
// there is one, names the suppliers whose document is neither a CNPJ nor a CPF.
OutcomeWith<QString> GenerateSpedFiscal(DbConnection& connection, const SpedFiscalRequest& request,
                                        const QString& baseFolder);
