#pragma once
// The two lookups' neighbours that write in bulk: a company's default PIS and COFINS
// rows per product, and the stock catch-up of counter sales. Both run one statement
// on the connection given; neither throws or shows anything. UI thread (or the
// caller's one thread) per connection.

#include <QString>

class DbConnection;

// For tax regime "LR" (real profit) or "LP" (presumed profit): one PRODUCTXIMPOST row
// for company `companyId` per product that has an NCM row in TRIBUTEXPRODUCT and no
// row yet for the company, its rates taken from that NCM's active row (inactive rows
// give nothing). Any other regime writes nothing. A failure writes
// "Erro ao executar UpdateImpost( " + message + ")" and answers false (true when the
// statement ran or the regime writes nothing).
bool UpdateImpost(DbConnection& connection, const QString& taxRegime, int companyId);

// Posts the stock of the counter sales of the days before today that the point of sale
// has not posted yet. False when the statement failed; the callers write their own
// day-log line.
bool UpdatePointSaleStock(DbConnection& connection);
