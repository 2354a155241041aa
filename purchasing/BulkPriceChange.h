#pragma once
// The bulk change of the price table's ticked products: sale price (five kinds),
// discount, promotion, fiscal figure and NCM. Validate checks the dialog's values in
// the order the dialog asks them; Apply writes every ticked product in one
// transaction, one bound UPDATE per product, and writes nothing when any product
// would end with a negative sale price or the database refuses a row.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>

#include <vector>

class DbConnection;

// The dialog's " Alteração de Preço " items, in their order.
enum class PriceChangeKind { AddPercent = 0, SubtractPercent = 1, AddValue = 2, SubtractValue = 3, Fixed = 4 };
// " Desconto ": "Fixo" (stored 'F') or "Porcentagem" ('P').
enum class DiscountChangeKind { Fixed = 0, Percent = 1 };

struct BulkPriceChange {
    PriceChangeKind kind = PriceChangeKind::Fixed;
    Money price;    // 0: the sale price stays
    DiscountChangeKind discountKind = DiscountChangeKind::Percent;
    Money discount; // 0: the discount stays
    Money promotionPrice; // written when above 0
    QDate promotionDate;  // written when set
    QString figure;       // FGA_ID, written when set
    QString ncm;          // written when set
};

struct TickedProduct {
    int id = 0;
    Money listedPrice; // the list's sale price, kept as the prior price
};

// The new sale price from the stored one.
Money ChangedPrice(PriceChangeKind kind, Money stored, Money value);

// Refused with the field at fault: "PRD_DTPROMOTION", "FGA_ID", "PRD_NCM". The
// figure is looked up on the connection.
Outcome ValidateBulkPriceChange(DbConnection& db, const BulkPriceChange& change);

// The warnings the run shows before its confirmation (price, discount), in order.
QStringList BulkPriceChangeNotices(const BulkPriceChange& change);
QString BulkPriceChangeQuestion();

// Done with the number of products changed in the message's place left empty.
Outcome ApplyBulkPriceChange(DbConnection& db, const std::vector<TickedProduct>& products, const BulkPriceChange& change);
