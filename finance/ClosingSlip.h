#pragma once
// The closing slip of a cash day: the day's closed money by payment form with the
// goods exchanges and the movements, the closed money per salesman and the supply
// and withdrawal movements, read for the day, and the 48 columns of the receipt
// printer laid out from them. A title without its own payment form counts under its
// invoice's, order's or counter line's, as in the day list; a salesman's average
// ticket is his total over his count; amounts keep every digit.

#include "platform/base/Money.h"
#include "sales/OrderReceipt.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class DbConnection;

namespace finance {

struct SlipMoneyRow {       // cdsPrintCash
    QDate date;
    QString payment;        // the form, "TROCA", "REFORCO", "SANGRIA" or empty
    Money value;
    int count = 0;          // exchanges; 0 for money and movements
};

struct SlipSalesmanRow {    // cdsVendedor
    int id = 0;
    QString name;
    int count = 0;
    Money ticket;
    Money total;
};

struct SlipMovementRow {    // cdsDespesa
    QString description;
    QString type;           // "REFORCO", "SANGRIA" or empty
    Money value;
};

struct ClosingSlipData {
    QList<SlipMoneyRow> money;
    QList<SlipSalesmanRow> salesmen;
    QList<SlipMovementRow> movements;
    bool isEmpty() const { return money.isEmpty(); }
};

ClosingSlipData LoadClosingSlip(DbConnection& db, const QDate& day);
// The shop block of a company (COMPANY and its city).
ReceiptCompany LoadSlipCompany(DbConnection& db, int companyId);

struct ClosingSlipHeader {
    QDate day;
    ReceiptCompany company;
    QString login;          // the operator
    QString printedAt;      // the server's "dd/MM/yyyy hh:mm:ss"
};

QStringList ClosingSlipLines(const ClosingSlipData& data, const ClosingSlipHeader& header);

// "DINHEIRO - [ QTDE: 0,00 ]": a money row's description on the slip and the report.
QString SlipPaymentText(const SlipMoneyRow& row);

} // namespace finance
