// Purchase invoices on a large catalogue, two figures:
//  1. "Gravar" of a 100-item outside invoice paid in three instalments (the header's
//     checks, the duplicate check, the totals, the key draw, the payables, the price
//     rows the items left, the stock credits, one apply and the invoice loaded again)
//     beside plain prepared inserts of the same rows (the invoice, its items, price
//     rows, stock credits and payables as the posting stored them, every column that
//     holds a value) in one transaction through platform/db (aim: at most 2 times);
//  2. items through the item editor's rules as the XML import runs them, each item
//     appended beforehand (the fiscal data of the product's figure, the taxes, the
//     spread costs and the cost formation, the item and its price row posted) beside
//     the bare fiscal-data query those rules need, prepared once and run as a plain
//     query through platform/db (aim: at most 1.3 times).
// 200,000 products with their supplier references are written first. Each pair
// runs in alternating rounds, so that other work on a shared machine weighs on both
// sides alike. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_purchase_posting [products] [invoices] [items]

#include "bench/support/ShopBench.h"
#include "bench/support/StoredRows.h"
#include "core/base/MessageRecorder.h"
#include "core/session/Session.h"
#include "core/sql/Sequences.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "purchasing/DriveBuyEntry.h"
#include "purchasing/DriveBuyPosting.h"
#include "purchasing/ItemDriveBuyEntry.h"
#include "purchasing/TDmDriveBuy.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using ShopBench::BoughtProduct;
using ShopBench::CatalogueUnitCents;
using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::CreateSchemaDatabase;
using ShopBench::Params;
using ShopBench::PlainPostings;
using ShopBench::ReadInvoiceRows;
using ShopBench::SeedPurchaseShop;
using ShopBench::StoredRows;
using ShopBench::WritePurchaseCatalogue;

constexpr int kItems = 100;
constexpr int kRounds = 10;
constexpr int kSupplier = 10;

QString buildShop(const QString& home, int products)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    SeedPurchaseShop(db);
    db.execute(QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES) "
                              "VALUES (10, 'DISTRIBUIDORA', '11222333000181', 1, 'A', 'N')"));
    // The catalogue, each product with its reference of the supplier.
    WritePurchaseCatalogue(db, products, true);
    db.close();
    return path;
}

// The program's modules on a connection of their own, as the window runs them.
class Modules
{
public:
    explicit Modules(const QString& path)
        : db(Params(path)), dm(db), productData(db), products(productData), suppliers(db), entry(dm, suppliers),
          items(dm, products)
    {
    }

    // A new outside invoice whose header went through the lookups, as keyed.
    void newInvoice(int number)
    {
        Check(entry.NewInvoice(IssuerKind::Third).ok(), "cannot start an invoice");
        ClientDataSet* invoice = dm.cdsDriveBuy;
        const auto keyed = [&](const char* field, int code, HeaderKind kind) {
            invoice->FieldByName(QString::fromLatin1(field))->setAsInteger(code);
            Check(entry.HeaderEntered(kind).ok(), field);
        };
        keyed("TPT_ID", 1, HeaderKind::TypeOperation);
        keyed("SUP_ID", kSupplier, HeaderKind::Issuer);
        keyed("PAY_ID", 2, HeaderKind::Payment);
        invoice->FieldByName(QStringLiteral("DVB_MODELNFE"))->setAsString(QStringLiteral("01"));
        invoice->FieldByName(QStringLiteral("DVB_SERIE"))->setAsString(QStringLiteral("1"));
        invoice->FieldByName(QStringLiteral("DVB_NUMBER"))->setAsInteger(number);
    }

    // One item as the import appends it: product and reference known, quantity and
    // total from the file.
    void appendItem(int product)
    {
        Check(entry.StartItemInsert().ok(), "cannot start an item");
        ClientDataSet* item = dm.cdsItemDriveBuy;
        item->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(product);
        item->FieldByName(QStringLiteral("PDS_ID"))->setAsInteger(product);
        item->FieldByName(QStringLiteral("PDS_IDSUP"))->setAsString(QStringLiteral("R%1").arg(product));
        item->FieldByName(QStringLiteral("IDB_QUANTIDY"))->setAsMoney(Money::fromInt(3));
        item->FieldByName(QStringLiteral("IDB_VALUETOT"))->setAsMoney(Cents(CatalogueUnitCents(product) * 3));
    }
    // The item service on it: the fiscal data, the taxes and the cost formation, the
    // item and its price row posted.
    void runItemService()
    {
        Check(items.LoadItemFiscalData(1).ok(), "the product has no fiscal data");
        Check(items.PostItem(QStringLiteral("I")).ok(), "the item was not posted");
    }
    void importItem(int product)
    {
        appendItem(product);
        runItemService();
    }

    DbConnection db;
    TDmDriveBuy dm;
    TDmProduct productData;
    ProductService products;
    TDmSupplier suppliers;
    DriveBuyEntry entry;
    ItemDriveBuyEntry items;
};

// Figure 1, the routine: "Gravar" of invoices keyed beforehand (outside the clock);
// what each stored is read back afterwards for the plain side to write again.
class RoutinePostings
{
public:
    explicit RoutinePostings(const QString& path) : m(path) {}

    QList<StoredRows> stored;

    qint64 run(int invoices, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int i = 0; i < invoices; ++i, ++m_done) {
            m.newInvoice(1000 + m_done);
            for (int k = 0; k < kItems; ++k)
                m.importItem(BoughtProduct(m_done * kItems + k, products));
            t.start();
            DriveBuyPosting posting(m.dm);
            const Outcome r = posting.Post({});
            elapsed += t.nsecsElapsed();
            Check(r.ok(), qPrintable(r.text()));
            stored.append(ReadInvoiceRows(m.db, {"DRIVEBUY", "ITEMDRIVEBUY", "PRICEPRODUCT", "PRODUCTXSTOCK", "ACCOUNTPAYABLE"},
                                          posting.InvoiceId()));
        }
        return elapsed;
    }

private:
    Modules m;
    int m_done = 0;
};

// Figure 2, the routine: items through the editor's rules, each appended outside the
// clock, a new invoice every kItems items, as one import after another.
class RoutineItems
{
public:
    explicit RoutineItems(const QString& path) : m(path) {}

    qint64 run(int count, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int n = 0; n < count; ++n, ++m_done) {
            if (m_done % kItems == 0) {
                if (m.dm.Editing())
                    m.entry.CancelEdit();
                m.newInvoice(m_done);
            }
            m.appendItem(BoughtProduct(m_done, products));
            t.start();
            m.runItemService();
            elapsed += t.nsecsElapsed();
        }
        return elapsed;
    }

private:
    Modules m;
    int m_done = 0;
};

// Figure 2, the bare side: the fiscal-data query of the same products, prepared once,
// each run as a plain query through platform/db runs.
class BareFiscalData
{
public:
    BareFiscalData(const QString& path, const QString& sql) : m_db(Params(path)), m_query(m_db.prepare(sql)) {}

    qint64 run(int count, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int n = 0; n < count; ++n, ++m_done) {
            const int product = BoughtProduct(m_done, products);
            t.start();
            const DbResult r = m_query.query({{QStringLiteral("PRD_ID"), product},
                                                     {QStringLiteral("UF_HOME"), QStringLiteral("SP")},
                                                     {QStringLiteral("UF_DEST"), QStringLiteral("SP")},
                                                     {QStringLiteral("TPT_ID"), 1},
                                                     {QStringLiteral("COP_ID"), 1}});
            elapsed += t.nsecsElapsed();
            Check(r.rowCount() == 1, "no fiscal data");
        }
        return elapsed;
    }

private:
    DbConnection m_db;
    DbStatement m_query;
    int m_done = 0;
};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int products = std::max(1000, app.arguments().value(1, QStringLiteral("200000")).toInt());
    const int invoices = std::max(1, app.arguments().value(2, QStringLiteral("30")).toInt());
    const int items = std::max(kRounds, app.arguments().value(3, QStringLiteral("10000")).toInt());
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    MessageRecorder boxes;

    QElapsedTimer build;
    build.start();
    const QString shop = buildShop(home.path(), products);
    std::printf("catalogue of %d products written in %.1f s\n", products, double(build.elapsed()) / 1000.0);
    const QString viaRoutine = home.path() + QStringLiteral("/routine.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    Check(QFile::copy(shop, viaRoutine) && QFile::copy(shop, viaPlain), "cannot copy the database");
    CurrentSession().logOn(viaRoutine, {1, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1}, {1, QString()});
    try {
        ShopBench::PostingFigure posting;
        {
            RoutinePostings routineSide(viaRoutine);
            PlainPostings plainSide(Params(viaPlain));
            posting = ShopBench::AlternatePostings(routineSide, plainSide, invoices, kRounds, products);
        }
        ShopBench::PrintPostingFigure(posting, invoices, kItems, "invoices", "invoice");

        qint64 routine = 0;
        qint64 bare = 0;
        {
            RoutineItems routineSide(viaRoutine);
            BareFiscalData bareSide(viaPlain, ItemDriveBuyEntry::FiscalDataSql(false));
            routineSide.run(kItems, products);
            bareSide.run(kItems, products);
            for (int round = 0; round < kRounds; ++round) {
                routine += routineSide.run(items / kRounds, products);
                bare += bareSide.run(items / kRounds, products);
            }
        }
        std::printf("%d items through the item editor's rules, in %d alternating rounds\n", items, kRounds);
        std::printf("  item rules             : %8.1f us per item\n", ms(routine) * 1000.0 / items);
        std::printf("  bare fiscal-data query : %8.1f us per item\n", ms(bare) * 1000.0 / items);
        std::printf("  rules / query          : %8.2f x  (aim <= 1.3)\n", double(routine) / double(std::max<qint64>(bare, 1)));
        if (boxes.count() > 0)
            std::printf("  (%d boxes answered; last: %s)\n", boxes.count(), qPrintable(boxes.last().text));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    CurrentSession().clear();
    return 0;
}
