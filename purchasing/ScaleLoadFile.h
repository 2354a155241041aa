#pragma once
// The product file price-computing scales load, from the price table's ticked rows
// and the company's scale settings (COMPANYXBALANCE). Kinds 2 and 3 are fixed-width
// lines of 146 and 156 characters (longer when a price of 10,000.00 or more or a
// description over 50 characters needs it), Windows-1252, each ended by CR LF.
// Kind 1, the scale maker's own format, is not written here.
//
// The item code is the first six characters of the bar code, or of the fiscal code
// for a product without one, which then becomes its bar code (and the terminals'
// copies of the product are dropped so they take it again). Two products with the
// same item code would sell at each other's price: such a run stops before writing
// and names them. The file is written under a temporary name and moved into place
// only when complete.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>

#include <vector>

class DbConnection;

struct ScaleProduct {
    int id = 0;
    QString barcode;
    QString fiscalCode;
    QString description;
    QString unit; // "KLG" is weighed
    Money salePrice;
    Money promotionPrice;
    QDate promotionDate;
    QString validityDays; // empty when the product has none
};

struct ScaleFileSettings {
    QString folder;
    QString fileName;
    int kind = 0;
};

// NotFound with "Arquivo não parametrizado no cadastro da Empresa!" when the company
// has no row, or its folder, name or kind is missing.
OutcomeWith<ScaleFileSettings> LoadScaleFileSettings(DbConnection& db, int companyId);

QString ScaleItemCode(const ScaleProduct& p);
// The promotion price while its date is not before today, else the sale price.
Money ScalePrice(const ScaleProduct& p, const QDate& today);
// One line of kind 2 or 3, without its line end.
QString ScaleLine(int kind, const ScaleProduct& p, const QDate& today);

// Writes the file and the bar codes given from fiscal codes. Done with
// "Arquivo gerado no diretório [folder] com sucesso!".
Outcome WriteScaleLoadFile(DbConnection& db, const ScaleFileSettings& settings, const std::vector<ScaleProduct>& products, const QDate& today);
