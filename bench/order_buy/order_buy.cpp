// Purchase orders, two figures:
//  1. "Gravar" of 1,000 orders of 10 items paid in three instalments (the header's
//     checks, the totals, the key draw, the payables, the stock credits, one apply
//     and the order loaded again), each keyed beforehand through the window's rules,
//     beside plain prepared inserts of the same rows (the order, its items, price
//     rows, stock credits and payables as the posting stored them) in one
//     transaction per order through platform/db (aim: at most 2 times);
//  2. reading an order file of 100,000 records (fields cut to their widths, the
//     numbers read) beside a bare split of the same file into lines and fields with
//     QFile and a Windows-1252 decoder (aim: at most 1.5 times).
// Each pair runs in alternating rounds, so that other work on a shared machine weighs
// on both sides alike. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_order_buy [orders] [records] [products]

#include "bench/support/ShopBench.h"
#include "bench/support/StoredRows.h"
#include "core/base/MessageRecorder.h"
#include "core/session/Session.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/TextDecoding.h"
#include "platform/db/DbConnection.h"
#include "purchasing/ItemOrderBuyEntry.h"
#include "purchasing/OrderBuyEntry.h"
#include "purchasing/OrderBuyPosting.h"
#include "purchasing/OrderFileReader.h"
#include "purchasing/TDmOrderBuy.h"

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
using ShopBench::ReadDocumentRows;
using ShopBench::SeedPurchaseShop;
using ShopBench::StoredRows;
using ShopBench::WritePurchaseCatalogue;

constexpr int kItems = 10;
constexpr int kRounds = 10;

QString buildShop(const QString& home, int products)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    SeedPurchaseShop(db);
    for (const char* sql : {
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS) VALUES (10, 'DISTRIBUIDORA', '11222333000181', 1, 'A')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, "
             "TPT_TYPEOPERATION, TPT_FIELDPRICE, OCC_ID, COP_ID) VALUES (20, 'PEDIDO DE COMPRA', 'A', 'S', 'S', 3, 0, 1, 1)",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, "
             "IFG_OPERATION, IFG_ALIQUOTA, IFG_STATUS) VALUES (3, 1, 1, 'SP', 'SP', 1, '15', '00', 18, 'A')",
         })
        db.execute(QString::fromLatin1(sql));
    WritePurchaseCatalogue(db, products, false);
    db.close();
    return path;
}

// Figure 1, the routine: orders keyed through the window's rules outside the clock,
// "Gravar" timed; what each stored is read back for the plain side to write again.
class RoutinePostings
{
public:
    explicit RoutinePostings(const QString& path) : db(Params(path)), dm(db), entry(dm), items(dm) {}

    QList<StoredRows> stored;

    qint64 run(int orders, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int o = 0; o < orders; ++o, ++m_done) {
            keyOrder(products);
            t.start();
            OrderBuyPosting posting(entry);
            const Outcome r = posting.Post();
            elapsed += t.nsecsElapsed();
            Check(r.ok(), qPrintable(r.text()));
            stored.append(ReadDocumentRows(db, {"ORDERBUY", "ITEMORDERBUY", "PRICEPRODUCT", "PRODUCTXSTOCK", "ACCOUNTPAYABLE"},
                                           "ODB_ID", posting.OrderId()));
        }
        return elapsed;
    }

private:
    void keyOrder(int products)
    {
        Check(entry.NewOrder().ok(), "cannot start an order");
        ClientDataSet* order = dm.cdsOrderBuy;
        const auto keyed = [&](const char* field, int code, OrderReference kind) {
            order->FieldByName(QString::fromLatin1(field))->setAsInteger(code);
            Check(entry.ReferenceEntered(kind).ok(), field);
        };
        keyed("TPT_ID", 20, OrderReference::TypeOperation);
        keyed("SUP_ID", 10, OrderReference::Supplier);
        keyed("PAY_ID", 2, OrderReference::Payment);
        ClientDataSet* item = dm.cdsItemOrderBuy;
        for (int k = 0; k < kItems; ++k) {
            const int product = BoughtProduct(m_done * kItems + k, products);
            Check(entry.StartItemInsert().ok(), "cannot start an item");
            item->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(product);
            Check(items.ProductEntered().ok(), "no such product");
            item->FieldByName(QStringLiteral("IOB_QUANTIDY"))->setAsMoney(Money::fromInt(3));
            item->FieldByName(QStringLiteral("IOB_VALUEUNIT"))->setAsMoney(Cents(CatalogueUnitCents(product)));
            Check(items.PostItem().ok(), "the item was not posted");
            entry.ItemDialogClosed(true);
        }
    }

    DbConnection db;
    TDmOrderBuy dm;
    OrderBuyEntry entry;
    ItemOrderBuyEntry items;
    int m_done = 0;
};

QByteArray orderFile(int records)
{
    QByteArray bytes = "Pedido;Data;Codigo;Descricao;EAN;NCM;Quantidade;Und;ValorCompra;ValorVenda;ValorDesconto;ValorTotal\r\n";
    bytes.reserve(qsizetype(records + 1) * 120);
    for (int i = 0; i < records; ++i)
        bytes += "PC-1;09/03/2026;C" + QByteArray::number(i) + ";P\xC3O DE A\xC7\xDA" "CAR " + QByteArray::number(i) + ";" +
                 QByteArray::number(7890000000000LL + i) + ";22021000;" + QByteArray::number(1 + i % 9) + ",000;UN;1.234,56;" +
                 QByteArray::number(2 + i % 7) + ",90;0,00;1.234,56\r\n";
    return bytes;
}

// Figure 2, the bare side: the file split into lines and fields, nothing else.
qint64 bareSplit(const QString& path, qsizetype& fields)
{
    QElapsedTimer t;
    t.start();
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly), "cannot open the file");
    const QString text = DecodeWindows1252(file.readAll());
    fields = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        fields += line.split(u';').size();
    return t.nsecsElapsed();
}

qint64 readerRun(const QString& path, qsizetype& records)
{
    QElapsedTimer t;
    t.start();
    const OrderFile f = ReadOrderFile(path);
    const qint64 elapsed = t.nsecsElapsed();
    Check(f.ok(), "the file was refused");
    records = qsizetype(f.records.size());
    return elapsed;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int orders = std::max(kRounds, app.arguments().value(1, QStringLiteral("1000")).toInt());
    const int records = std::max(1000, app.arguments().value(2, QStringLiteral("100000")).toInt());
    const int products = std::max(1000, app.arguments().value(3, QStringLiteral("20000")).toInt());
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    MessageRecorder boxes;

    const QString shop = buildShop(home.path(), products);
    const QString viaRoutine = home.path() + QStringLiteral("/routine.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    Check(QFile::copy(shop, viaRoutine) && QFile::copy(shop, viaPlain), "cannot copy the database");
    CurrentSession().logOn(viaRoutine, {1, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1}, {1, QString()});
    try {
        ShopBench::PostingFigure posting;
        {
            RoutinePostings routineSide(viaRoutine);
            PlainPostings plainSide(Params(viaPlain));
            posting = ShopBench::AlternatePostings(routineSide, plainSide, orders, kRounds, products);
        }
        ShopBench::PrintPostingFigure(posting, orders, kItems, "orders", "order");

        const QString file = home.path() + QStringLiteral("/pedido.txt");
        {
            QFile out(file);
            Check(out.open(QIODevice::WriteOnly), "cannot write the file");
            out.write(orderFile(records));
        }
        qint64 reading = 0;
        qint64 splitting = 0;
        qsizetype read = 0;
        qsizetype fields = 0;
        readerRun(file, read);
        bareSplit(file, fields);
        for (int round = 0; round < kRounds; ++round) {
            reading += readerRun(file, read);
            splitting += bareSplit(file, fields);
        }
        Check(read == records, "not every record was read");
        std::printf("reading a file of %d records (%lld fields), %d alternating rounds\n", records,
                    static_cast<long long>(fields), kRounds);
        std::printf("  order-file reader      : %8.2f ms per file\n", ms(reading) / kRounds);
        std::printf("  bare split             : %8.2f ms per file\n", ms(splitting) / kRounds);
        std::printf("  reader / split         : %8.2f x  (aim <= 1.5)\n", double(reading) / double(std::max<qint64>(splitting, 1)));
        if (boxes.count() > 0)
            std::printf("  (%d boxes answered; last: %s)\n", boxes.count(), qPrintable(boxes.last().text));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    CurrentSession().clear();
    return 0;
}
