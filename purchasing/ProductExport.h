#pragma once
// The price table's list as an order file another shop imports as a purchase order:
// CSV/00ddmmyyyy.TXT under the program folder, twelve ";"-ended columns, a heading
// line, Windows-1252, CR LF. The folder's .xml, .pdf, .TXT, .zip and .fbk files are
// deleted first, which the confirmation says.
//
// Quantidade is the stock cut to a whole number (toward zero: a fraction of a box is
// not offered); ValorTotal is the stock times the sale price. Amounts keep the
// thousands point (",0.00"). The layout has no quoting, so a ";", tab or line break
// in a text is written as a blank.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>

#include <vector>

class DbConnection;

struct ExportProduct {
    int id = 0;
    QString description;
    QString barcode;
    QString ncm;
    QString unit;
    Money stock;
    Money salePrice;
};

QString ProductExportFolder(const QString& programDir);
QString ProductExportFileName(const QDate& serverDate);
QString ProductExportQuestion(const QString& folder);

// Confirm with ProductExportQuestion until `confirmed`; Done with the file's path as
// the message. Nothing to do for an empty list.
Outcome ExportProductList(DbConnection& db, const QString& programDir, const std::vector<ExportProduct>& products, const QDate& serverDate,
                          bool confirmed);
