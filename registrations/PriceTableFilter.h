#pragma once
// What the price-table list of the product data module is narrowed to: the price
// table screen fills one from its filter boxes and TDmProduct::OpenSearchTablePrice
// turns it into the list's statement, every typed value bound as a parameter and
// every text searched for literally. Value type; BuildStatement is pure.

#include <QString>
#include <QVariantMap>

struct PriceTableFilter {
    enum class Order { Code, Barcode, Description };
    enum class Checked { All, Yes, No };

    int productId = 0;        // "Cód. Produto": that product only (0: any)
    QString description;      // contained in the description with reference
    QString fiscalCode;       // contained in PRD_CODFISCAL
    QString brand;            // contained in PRD_MARK
    bool weighedOnly = false; // "Pesado"
    Checked checked = Checked::All; // "Conferido"
    // The company the note and order numbers belong to.
    int companyId = 0;
    // Products on the company's purchase invoice of that number, or, when no invoice
    // number is given, on its purchase order of that number.
    QString invoiceNumber;
    QString orderNumber;
    // Equal bar code; a 12-digit code also finds its EAN-13 with a leading zero.
    QString barcode;
    QString saleUnit;         // "Embalgem": PRD_EMBSALE
    bool inStockOnly = false; // "Produto(s) em Estoque": ESTOQUE above 0
    Order order = Order::Description;
};

struct PriceTableStatement {
    QString sql;
    QVariantMap params;
};

// The list's statement for `filter`: labelled products that are not deleted, with
// their stock.
PriceTableStatement BuildPriceTableStatement(const PriceTableFilter& filter);
