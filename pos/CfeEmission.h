#pragma once
// The CF-e of a counter sale on a SAT terminal: the sale data filled from the
// terminal, the sale, its buyer's document, items and payments (the discount
// declared on the items and the subtotal, never as a payment), the means code of a
// payment's description, the extract for the receipt printer, and the emission
// branch itself (EmitCfeSale, declared in pos/SaleEmission.h): sent by the SAT unit,
// an unknown outcome asked again by its session, the sale and its XML row stored,
// the unit's code judged, the extract printed. QtCore; UI thread.

#include "platform/base/Money.h"
#include "platform/devices/sat/CfeSale.h"
#include "platform/devices/sat/CfeXml.h"

#include <QString>
#include <QStringList>

class SaleEmission;
class TDmBasicEcf;

// cMP of a payment description (accents and case ignored): "DINHEIRO" 01,
// "CHEQUE..." 02, the credit-card names 03, the debit-card names 04, else 99.
QString CfePaymentMeans(const QString& description);

// The sale data of the sale the emission holds open, with the day log's totals.
struct FilledCfe {
    CfeSale sale;
    Money productsTotal; // the items' gross values
    Money discount;      // item discounts and the subtotal discount
    Money paymentsTotal;
};
FilledCfe FillCfeSale(const SaleEmission& emission);

// The shop's lines at the top of the extract.
struct CfeExtractShop {
    QString fantasy, name;
    QString address;  // street, number, district, city and state in one line
    QString document; // CNPJ digits
    QString stateRegistration, municipalRegistration;
    QString footer;   // the terminal's message
};
// Those lines from the terminal's settings row.
CfeExtractShop CfeExtractShopOf(const TDmBasicEcf& ecf);
// The extract of an emitted CF-e (48 columns): the shop, the number, the buyer, the
// items, the total with the discount, the payments and change, the approximate
// taxes, the unit's serial and date, the key, then its Code 128 and the QR code of
// the published content, and the line under them.
struct CfeExtractLine {
    QString text;
    bool centred = false;
    bool bold = false;
};
struct CfeExtract {
    QList<CfeExtractLine> lines;
    QString keyDigits; // the 44 digits of the key
    QString qrCode;    // CfeQrCodeText
    QString closing;   // the line under the codes
};
CfeExtract CfeExtractOf(const EmittedCfe& cfe, const CfeSale& sent, const CfeExtractShop& shop);
// The extract as receipt markup for the receipt printer.
QString CfeExtractMarkup(const CfeExtract& extract);
