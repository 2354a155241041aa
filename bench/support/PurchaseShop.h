#pragma once
// The shop the purchasing benchmarks post into: one company in São Paulo (presumed
// profit, with its document model), the user MARIA (1), supplier 10, payment 2 in
// three instalments 30 days apart, cost centre 1, tax figure 1 with its São Paulo
// rules for the finalities given and for 2, the shop's parameters, and a catalogue
// of stock-controlled products 1..n, each sold at twice its purchase value. Part of
// tivra_bench_shop.

#include <QString>
#include <QStringList>

struct PurchaseShop {
    int products = 20000;
    // IFG_FINALITY of the figure's first rule ("1" for invoices, "15" for orders).
    QString finality = QStringLiteral("1");
    // Each product with the supplier's reference "R<key>" and its description with it.
    bool supplierReferences = false;
    // The operation types (and whatever else) the benchmark adds.
    QStringList rows;
};

// The database at `home`/shop.fdb; its path.
QString CreatePurchaseShop(const QString& home, const PurchaseShop& shop);

// The purchase value of a product in centavos, and the product the n-th line bought
// takes (spread over the catalogue, the same for every side of a benchmark).
qint64 PurchaseUnitCents(int product);
int BoughtProduct(int n, int products);
