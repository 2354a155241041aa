#pragma once
// The checks a Z reduction passes before it is saved from the adjustment window, in
// the order the user meets them: the required identification fields (each refusal
// names its column, so that the window focuses it), then the three balances of the
// day's totals, compared exactly on Money.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

struct ZReductionEntry {
    QDate movementDate;    // SYS_DATE
    QString ecfDate;       // the printer's date as typed, dd/mm/yyyy
    QString ecfNumber;     // RDZ_NUMECF
    QString storeNumber;   // RDZ_NUMLOJA
    std::optional<qint64> cooStart; // RDZ_COOINI
    std::optional<qint64> cooEnd;   // RDZ_COOFIM
    std::optional<qint64> coo;      // RDZ_COO
    QString cro;           // RDZ_CRO
    QString crz;           // RDZ_CRZ
    Money grossSale;       // RDZ_SALEBRT
    Money netSale;         // RDZ_SALELIQ
    Money icmsDiscount;    // RDZ_DSCTICMS
    Money icmsCancelled;   // RDZ_CANCICMS
    Money icmsAddition;    // RDZ_ACRICMS
    Money icmsSt;          // RDZ_STICMS
    Money icmsExempt;      // RDZ_ISEICMS
    Money icmsNotTaxed;    // RDZ_NTRICMS
    Money icmsTotal;       // RDZ_TOTICMS
    QList<Money> rateTotals; // RDA_TOTALAQTA of its rate rows
};

// Done, or the first check that fails as a refusal with its message and column.
Outcome CheckZReduction(const ZReductionEntry& entry);
