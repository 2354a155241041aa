#pragma once
// The 48-column non-fiscal receipt of an order, a pre-sale or a goods-exchange
// voucher, built as text lines from plain values: the data module fills a
// ReceiptOrder from its datasets, the callers show the lines, send them to the
// receipt printer and throw them away. Pure functions; only the column layout of
// AlignPrintText can throw (HelperError), which reaches the caller as it is.

#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The shop block of the header.
struct ReceiptCompany {
    QString fantasy;
    QString address;
    QString number;
    QString neighbour;
    QString cep;
    QString telephone;
    QString city;
    QString state;
};

// The lines above the items: an order's kind, date, time and number, or a voucher's.
struct ReceiptHeader {
    QString title;        // TPT_DESCNF of an order, "TROCA DE MERCADORIA" of a voucher
    QDate date;
    QString time;         // ODS_OPEN; an empty one is left out of the date line
    int number = 0;       // ODS_ID, or the voucher's ODB_ID
    ReceiptCompany company;
};

struct ReceiptItem {
    int productId = 0;
    QString barcode;
    QString description;
    QString reducedDescription;
    Money quantity;
    Money unitPrice;
    Money total;
};

// One payment row of a pre-sale: its method and the amount received in it.
struct ReceiptPayment {
    QString description; // PAY_DESCRIPTION
    Money value;         // OSP_VALUEBUY
};

struct ReceiptOrder {
    ReceiptHeader header;
    QList<ReceiptItem> items;
    QList<ReceiptItem> returnedGoods;   // the exchange voucher's items, already negated
    QString orderPayment;               // PAY_DESCRIPTION of the order
    QList<ReceiptPayment> payments;     // the payment rows, in the order paid
    Money quantity;                     // ODS_QUANTIDY
    Money productsTotal;                // ODS_VALUETOTUNIT
    Money discount;                     // ODS_VALUEDISCOUNT
    Money exchangeValue;                // ODB_VALUETOTGERAL
    Money total;                        // ODS_VALUETOTGERAL
    Money change;                       // ODS_VLRTROCO
    std::optional<QString> observation; // ODS_OBS; nullopt when NULL
    int salesmanId = 0;
    QString salesmanName;
    int customerId = 0;
    QString customerName;
    QString customerDocument;
};

// The system parameters the receipt reads.
struct ReceiptSettings {
    QString printEan;      // PRINTEAN: "0" or empty the bar-code layout, else the product-code one
    QString productEcf;    // PRODUTOECF: "0" the reduced description
    QString preSaleCustomer; // PEOPLEPRESALE: the pre-sale's default customer
};

inline constexpr int kReceiptColumns = 48;

QStringList& PrintReceiptHeader(QStringList& lines, const ReceiptHeader& header);
// The complete receipt of an order: header, items (or the cancellation mark when
// `cancelMark` is not empty), returned goods, totals, payments, observation, footer.
QStringList& PrintReceiptItems(QStringList& lines, const ReceiptOrder& order, const ReceiptSettings& settings,
                               const QString& cancelMark = QString());
QStringList& PrintReceiptFooter(QStringList& lines, const ReceiptOrder& order, const ReceiptSettings& settings);
