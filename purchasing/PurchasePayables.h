#pragma once
// The payables a purchase document raises: its total split by the payment method's
// terms (SplitInstalments: centavos, the last instalment taking what is left, so
// they add up to the total with its interest), one ACCOUNTPAYABLE row per
// instalment in the document's nested dataset, an instalment due on the day it is
// written born paid. UI thread; dataset calls throw DataSetError.

#include "core/helpers/Instalments.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class ClientDataSet;
class DbResult;

// PAY_QTDEPARCEL, PAY_INTBILLET and PAY_PERCJROS of the payment method, in this order.
inline constexpr const char* kPaymentTermsSql =
    "SELECT PAY_QTDEPARCEL, PAY_INTBILLET, PAY_PERCJROS FROM PAYMENT WHERE PAY_ID = :PAY_ID";
// The terms of a row of kPaymentTermsSql.
InstalmentTerms PaymentTerms(const DbResult& payment);

// What every payable row of one document repeats.
struct PayableHeader {
    QVariant companyId;
    QVariant supplierId;
    QVariant typeOperationId;
    QVariant paymentId;
    QVariant costCenterId;   // written only when the rows carry OCC_ID
    QVariant userId;
    QDate issued;            // ACP_DATEEMITION: the document's delivery date
    QDate today;             // SYS_DATE, the server's day
    QString documentColumn;  // DVB_ID or ODB_ID
    QVariant documentId;
    bool zeroFines = false;  // ACP_VALUEJURO and ACP_VALUEMULTA 0 as well
};

// Appends and posts one open row per instalment to `rows`, keys from `nextKey` on
// (ACP_NUMBERTIT is the key as text), surcharge and discount 0; an instalment due
// `today` is paid on creation
// (ACP_DATEPAYMENT today, ACP_VALUEDOWNLOADED its value).
void AppendPayables(ClientDataSet& rows, const QList<Instalment>& parts, const PayableHeader& header, int& nextKey);
