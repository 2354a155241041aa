#pragma once
// The texts of a counter sale as the sale screen shows and prints them, as pure
// builders: the on-screen receipt's header (45 columns, the rules 61), the item line
// (number 3, code 4 and 52 columns of description, quantity, unit, rate, price and
// total), the summary written with the first payment, a payment's line, the lines
// of a completed sale, the signature slip of a term sale, the receipt printer's
// markup of the on-screen receipt, the buyer's document as the header shows it and
// the NCM refusals. Money is laid out from its exact digits (",0.00": decimal
// comma, thousands point). Pure functions; none throws.

#include "platform/base/Money.h"

#include <QString>
#include <QStringList>

// The shop's block of the header (the terminal row's company columns).
struct ReceiptShop {
    QString name;              // COP_NAME
    QString address, number;   // COP_ADDRESS, COP_NUMBER
    QString neighbour;         // COP_NEIGHBOR
    QString city, state;       // CIT_NAME, CIT_UF
    QString document;          // COP_DOC, digits
    QString stateRegistration; // COP_INSESTADUAL
};

// The ten header lines: the shop, 61 dashes, the date and the counters (not cut),
// the buyer's document and name, 61 dashes.
QStringList ReceiptHeaderLines(const ReceiptShop& shop, const QString& dateHour, const QString& ccf, const QString& coo,
                               const QString& buyerName, const QString& buyerDocument);

// One item as it is sold or reversed (a reversal carries a negative price and total).
struct ReceiptItem {
    int number = 0;       // IPS_ID, or the cancelled item's number
    int productId = 0;    // PRD_ID
    QString description;  // PRD_DESCRIPTION
    Money quantity;       // IPS_QUANTIDY
    QString unit;         // IPS_EMBSALE
    QString rate;         // IPS_ST
    Money unitPrice;      // IPS_VALUEUNIT
    Money total;          // IPS_VALUETOT
};
QString ReceiptItemLine(const ReceiptItem& item);

// With the sale's first payment: a rule, the total, the discount when there is one
// and an empty line.
QStringList ReceiptSummaryLines(Money total, Money discount);
// One payment: the method (31 columns), its instalments ("3x", none for 0; 12
// columns) and the amount (18 columns, right-aligned).
QString ReceiptPaymentLine(const QString& description, const QString& instalments, Money amount);
// Once the payments cover the sale: the sum of the payments, the change when there
// is one, the terminal's footer message when it has one, and two blank lines.
QStringList CompletedSaleLines(Money paid, Money change, const QString& footer);

// The signature slip of a term sale (40 columns; the counters and the customer laid
// in by AlignReceiptText).
QStringList TermSaleSlipLines(const QString& ccf, const QString& coo, const QString& customer, Money total, int terminal);

// The on-screen receipt for the receipt printer: the first five lines bold, the
// others condensed and bold.
QString TicketMemoMarkup(const QStringList& lines);

// A document laid into its mask: 14 digits as a CNPJ, anything else as a CPF.
QString MaskedDocument(const QString& digits);
// What the header shows as the buyer's document: the buyer-document row's document
// when there is one, else the customer's CNPJ, else the final consumer's
// "111.111.111-11".
QString ReceiptBuyerDocument(const QString& buyerDocument, const QString& customerDocument);
inline const QString kFinalConsumerDocument = QStringLiteral("111.111.111-11");

// The description of a cancelled item's reversal row: "Item (03) Canc.".
QString CancelledItemDescription(int itemNumber);

// The NCM refusals of the items check before a payment.
QString ItemWithoutNcmText(int itemNumber, int productId, const QString& description);
QString ItemWithInvalidNcmText(int itemNumber, int productId, const QString& description);
