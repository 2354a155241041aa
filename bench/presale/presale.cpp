// The pre-sale counter on a large catalogue, two figures:
//  1. a scanned bar code to the item on screen: 200,000 products (written with bulk
//     inserts in one transaction, each with its stock), bar codes keyed through the
//     counter's routine (lookup, stock check, the item posted into the order tree,
//     the grid's rows and totals, no painting) beside the bare indexed lookup of the
//     same bar codes through platform/db (aim: at most 1.3 times);
//  2. posting a 30-item pre-sale paid in two payments (F8: checks, promotions, the
//     payment rows, receivables, stock debits, key draws, one apply) beside plain
//     prepared inserts of the same rows in one transaction (aim: at most 2 times).
// Each pair runs in alternating rounds, so that other work on a shared machine weighs
// on both sides alike. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_presale [products] [pre-sales]

#include "bench/support/ShopBench.h"
#include "core/base/MessageRecorder.h"
#include "core/sql/Sequences.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/TDmOrderSale.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSalePayment.h"
#include "sales/presale/PreSalePosting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::CreateSchemaDatabase;
using ShopBench::Params;

constexpr int kItems = 30;
constexpr int kRounds = 10;

QString barcodeOf(int product)
{
    return QStringLiteral("78%1").arg(product, 11, 10, QLatin1Char('0'));
}
qint64 unitOf(int product)
{
    return 190 + (product % 50) * 10;
}
// Scans spread over the catalogue, the same for both sides.
int scannedProduct(int scan, int products)
{
    return 1 + int((qint64(scan) * 7919) % products);
}

QString buildShop(const QString& home, int products)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    // Commits are not forced to the disk: on a machine shared with other work the
    // figures would measure its disk queue, not the counter.
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'CURITIBA', 'PR')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, CIT_ID, COP_STATUS) VALUES (1, 'LOJA', 'LOJA', 1, 'A')",
             "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, COP_ID) VALUES (1, '55', 'NFE', 1, 1)",
             "UPDATE COMPANY SET TNF_ID = 1",
             "INSERT INTO COMPANYXBALANCE (CBL_ID, COP_ID, CBL_PREFIXBAL, CBL_STATUS) VALUES (1, 1, '2CCCC0TTTTTTX', 'A')",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA', 'MARIA', 'A', 1)",
             "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS) VALUES (1, 'JOAO', 'A')",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS, PEO_TYPE, SLM_ID) VALUES (1, 'ANA', 1, 'A', 0, 1)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_OUTPUT) "
             "VALUES (1, 'DINHEIRO', 'A', 1, 0, 'S')",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_OUTPUT) "
             "VALUES (2, 'BOLETO', 'A', 2, 30, 'S')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERECF, "
             "TPT_PRINTMAT, TPT_TYPEOPERATION, TPT_FIELDPRICE, COP_ID) VALUES (7, 'PRE VENDA', 'A', 'S', 'S', 'S', 'N', 9, 3, 1)",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
         })
        db.execute(QString::fromLatin1(sql));
    for (const char* p : {"COMPANY=1", "TYPEOPERATION=7", "PEOPLEPRESALE=1", "UPDATEPRICE=0", "NOTCHECKSTOCK=0",
                          "PRINTEAN=0"}) {
        const QStringList kv = QString::fromLatin1(p).split(QLatin1Char('='));
        db.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                  "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :C, :V, 'A', CURRENT_DATE, 'ADM', 1)"),
                   {{QStringLiteral("C"), kv[0]}, {QStringLiteral("V"), kv[1]}});
    }

    // The catalogue and its opening stock in one transaction.
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_STATUS, PRD_CONTROLSTOCK, "
        "PRD_PRICESALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_EMBSALE, PRD_PESADO) "
        "VALUES (:ID, 1, :D, :D, :EAN, 'A', 'S', :P, 'P', 10, 'UND', 'N')"));
    DbStatement stock = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID, SYS_DATE) "
        "VALUES (:ID, :ID, 100000, 'A', 'C', 1, CURRENT_DATE)"));
    for (int p = 1; p <= products; ++p) {
        product.execute(tx, QVariantList{p, QStringLiteral("PRODUTO %1").arg(p), barcodeOf(p),
                                         QVariant::fromValue(Cents(unitOf(p)))});
        stock.execute(tx, QVariantList{p});
    }
    tx.commit();
    bool ok = false;
    Check(NextSequenceBlock(db, QStringLiteral("PRS_ID"), products, &ok) > 0 && ok, "cannot draw keys");
    db.close();
    return path;
}

// Figure 1, the counter's side: every scan through EnterCode, a new pre-sale every
// kItems scans (outside the clock). Scans continue where the last round stopped.
// The counter on a connection of its own, as the screen runs it.
class CounterSide
{
protected:
    explicit CounterSide(const QString& path)
        : m_db(Params(path)), m_sale(m_db), m_buy(m_db), m_counter(m_sale, m_buy, {1, QStringLiteral("MARIA")})
    {
    }

    DbConnection m_db;
    TDmOrderSale m_sale;
    TDmOrderBuy m_buy;
    PreSaleCounter m_counter;
};

class CounterScans : CounterSide
{
public:
    explicit CounterScans(const QString& path) : CounterSide(path) {}

    qint64 run(int scans, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int n = 0; n < scans; ++n, ++m_scan) {
            if (m_scan % kItems == 0) {
                if (m_counter.Keying()) {
                    Confirmations yes;
                    yes.add(m_counter.CancelPreSale().message);
                    m_counter.CancelPreSale(yes);
                }
                Check(m_counter.NewPreSale().ok(), "cannot start a pre-sale");
            }
            const QString code = barcodeOf(scannedProduct(m_scan, products));
            t.start();
            const OutcomeWith<PreSaleEntry> step = m_counter.EnterCode(code);
            // What the screen shows of it: the item's grid row and the totals.
            const PreSaleGridRow row = m_counter.GridRow(m_counter.PostedRow());
            const PreSaleTotals totals = m_counter.Totals();
            elapsed += t.nsecsElapsed();
            Check(row.item > 0 && totals.products > Money(), "the item is not shown");
            Check(step.value.posted, "a scan was not posted");
        }
        return elapsed;
    }

private:
    int m_scan = 0;
};

// Figure 1, the bare side: the indexed lookup of the same bar codes, each in its
// own transaction as a plain query through platform/db runs.
class BareLookups
{
public:
    explicit BareLookups(const QString& path)
        : m_db(Params(path))
        , m_lookup(m_db.prepare(QStringLiteral("SELECT PRD_ID, PRD_DESCRIPTION, PRD_PRICESALE FROM PRODUCT WHERE PRD_BARCODE = :CODE")))
    {
    }

    qint64 run(int scans, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int n = 0; n < scans; ++n, ++m_scan) {
            const QString code = barcodeOf(scannedProduct(m_scan, products));
            t.start();
            const DbResult r = m_lookup.query({{QStringLiteral("CODE"), code}});
            elapsed += t.nsecsElapsed();
            Check(r.rowCount() == 1, "a bar code was not found");
        }
        return elapsed;
    }

private:
    DbConnection m_db;
    DbStatement m_lookup;
    int m_scan = 0;
};

// Figure 2, the routine: F8 of pre-sales of kItems items keyed beforehand (outside
// the clock), paid half in cash and the rest in two instalments.
class RoutinePostings : CounterSide
{
public:
    explicit RoutinePostings(const QString& path) : CounterSide(path) {}

    qint64 run(int sales, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int s = 0; s < sales; ++s, ++m_done) {
            Check(m_counter.NewPreSale().ok(), "cannot start a pre-sale");
            for (int k = 0; k < kItems; ++k)
                Check(m_counter.EnterCode(barcodeOf(scannedProduct(m_done * kItems + k, products))).value.posted,
                      "an item was not keyed");
            t.start();
            PreSalePosting posting(m_counter);
            const OutcomeWith<PreSaleCheckout> p = posting.Prepare();
            Check(p.value.needsPayment, "the pre-sale asks no payment");
            PreSalePayment dialog(m_sale);
            dialog.SaleTotal = p.value.saleTotal;
            dialog.Show();
            const Money half = p.value.saleTotal.div(2).rounded(2);
            dialog.PaymentCode = QStringLiteral("1");
            dialog.Received = half;
            dialog.Post();
            dialog.PaymentCode = QStringLiteral("2");
            dialog.Received = p.value.saleTotal - half;
            Check(dialog.Post().value, "the payments do not close the dialog");
            Check(posting.Complete(&dialog).ok(), "the pre-sale was not saved");
            elapsed += t.nsecsElapsed();
        }
        return elapsed;
    }

private:
    int m_done = 0;
};

// Figure 2, the same rows with plain prepared inserts, one transaction per sale.
class PlainPostings
{
public:
    explicit PlainPostings(const QString& path)
        : m_db(Params(path))
        , m_order(m_db.prepare(QStringLiteral(
              "INSERT INTO ORDERSALE (ODS_ID, ODS_NUMBER, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, SYS_DATE, ODS_STATUS, "
              "COP_ID, TPT_ID, SLM_ID, ODS_PREPAID, ODS_VALUEDESP, ODS_VALUEDISCOUNT, ODS_EXPORTED, ODS_QUANTIDY, "
              "ODS_VALUETOTUNIT, ODS_VALUETOTGERAL, ODS_VLRTROCO, ODS_OPEN, ODS_TIMEPRINT) VALUES (:ID, :ID, 1, 1, :D, :D, :D, "
              "'O', 1, 7, 1, 'N', 0, 0, 'N', :Q, :T, :T, 0, '10:00:00', '10:05:00')")))
        , m_item(m_db.prepare(QStringLiteral(
              "INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT, IOS_VALUEDISCOUNT, "
              "IOS_VALUEACRESCIMO, IOS_VALUETOT, IOS_EMBSALE, IOS_LASTPRICE, IOS_OFFER, IOS_TYPEDISCOUNT) "
              "VALUES (:ID, :ODS, :PRD, 1, :U, 0, 0, :T, 'UND', 'N', 'N', 'P')")))
        , m_payment(m_db.prepare(QStringLiteral(
              "INSERT INTO ORDERSALEXPAYMENT (OSP_ID, ODS_ID, PAY_ID, OSP_VALUEBUY, OSP_STATUS, SYS_DATE) "
              "VALUES (:ID, :ODS, :PAY, :V, 'A', :D)")))
        , m_receivable(m_db.prepare(QStringLiteral(
              "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, ODS_ID, COP_ID, TPT_ID, PAY_ID, PEO_ID, SLM_ID, ACR_VALUE, "
              "ACR_SYSDATE, USU_ID, ACR_DATEVENCTO, ACR_VALUEDISCOUNT, ACR_NUMBERPARC, ACR_STATUS, ACR_VALUEJURO, "
              "ACR_VALUEMULTA, ACR_VALUEACRESCIMO) VALUES (:ID, :ID, :ODS, 1, 7, :PAY, 1, 1, :V, :D, 1, :DUE, 0, :N, 'O', 0, 0, 0)")))
        , m_stock(m_db.prepare(QStringLiteral(
              "INSERT INTO PRODUCTXSTOCK (PRS_ID, ODS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, SYS_DATE, COP_ID) "
              "VALUES (:ID, :ODS, :PRD, -1, 'A', 'D', :D, 1)")))
    {
    }

    qint64 run(int sales, int products)
    {
        const QDate today = QDate::currentDate();
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int s = 0; s < sales; ++s, ++m_done) {
            const int n = m_done;
            qint64 total = 0;
            for (int k = 0; k < kItems; ++k)
                total += unitOf(scannedProduct(n * kItems + k, products));
            const qint64 half = total / 2;
            t.start();
            const int id = ++m_key;
            DbTransaction tx = m_db.begin();
            m_order.execute(tx, QVariantList{id, today, QVariant::fromValue(Money::fromInt(kItems)),
                                             QVariant::fromValue(Cents(total))});
            for (int k = 0; k < kItems; ++k) {
                const int p = scannedProduct(n * kItems + k, products);
                m_item.execute(tx, QVariantList{++m_key, id, p, double(unitOf(p)) / 100.0, QVariant::fromValue(Cents(unitOf(p)))});
            }
            m_payment.execute(tx, QVariantList{++m_key, id, 1, QVariant::fromValue(Cents(half)), today});
            m_payment.execute(tx, QVariantList{++m_key, id, 2, QVariant::fromValue(Cents(total - half)), today});
            m_receivable.execute(tx, QVariantList{++m_key, id, 1, QVariant::fromValue(Cents(half)), today, today,
                                                  QStringLiteral("1/1")});
            const qint64 first = (total - half) / 2;
            m_receivable.execute(tx, QVariantList{++m_key, id, 2, QVariant::fromValue(Cents(first)), today, today.addDays(30),
                                                  QStringLiteral("1/2")});
            m_receivable.execute(tx, QVariantList{++m_key, id, 2, QVariant::fromValue(Cents(total - half - first)), today,
                                                  today.addDays(60), QStringLiteral("2/2")});
            for (int k = 0; k < kItems; ++k)
                m_stock.execute(tx, QVariantList{++m_key, id, scannedProduct(n * kItems + k, products), today});
            tx.commit();
            elapsed += t.nsecsElapsed();
        }
        return elapsed;
    }

private:
    DbConnection m_db;
    DbStatement m_order;
    DbStatement m_item;
    DbStatement m_payment;
    DbStatement m_receivable;
    DbStatement m_stock;
    int m_key = 900000;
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
    const int sales = std::max(1, app.arguments().value(2, QStringLiteral("100")).toInt());
    const int scans = 3000;
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    // Questions (the cancel of a pre-sale between batches) are answered Yes; any
    // other box would mean a refusal, which the checks below report.
    MessageRecorder boxes;

    QElapsedTimer build;
    build.start();
    const QString shop = buildShop(home.path(), products);
    std::printf("catalogue of %d products written in %.1f s\n", products, double(build.elapsed()) / 1000.0);
    const QString viaRoutine = home.path() + QStringLiteral("/routine.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    Check(QFile::copy(shop, viaRoutine) && QFile::copy(shop, viaPlain), "cannot copy the database");
    try {
        // Warm both sides once (page cache, prepared statements), then measure them in
        // alternating rounds, so that a machine busy with other work weighs on both
        // alike.
        qint64 bare = 0;
        qint64 routine = 0;
        {
            BareLookups lookups(shop);
            CounterScans counter(viaRoutine);
            lookups.run(200, products);
            counter.run(60, products);
            for (int round = 0; round < kRounds; ++round) {
                bare += lookups.run(scans / kRounds, products);
                routine += counter.run(scans / kRounds, products);
            }
        }
        std::printf("scanned bar code to the item on screen, %d scans in %d alternating rounds\n", scans, kRounds);
        std::printf("  counter routine        : %8.1f us per scan\n", ms(routine) * 1000.0 / scans);
        std::printf("  bare indexed lookup    : %8.1f us per scan\n", ms(bare) * 1000.0 / scans);
        std::printf("  routine / lookup       : %8.2f x  (aim <= 1.3)\n", double(routine) / double(std::max<qint64>(bare, 1)));

        qint64 posting = 0;
        qint64 plain = 0;
        {
            RoutinePostings routineSide(viaRoutine);
            PlainPostings plainSide(viaPlain);
            const int perRound = std::max(1, sales / kRounds);
            for (int done = 0; done < sales; done += perRound) {
                const int n = std::min(perRound, sales - done);
                posting += routineSide.run(n, products);
                plain += plainSide.run(n, products);
            }
        }
        std::printf("posting %d pre-sales of %d items paid in two payments, in alternating rounds\n", sales, kItems);
        std::printf("  posting routine        : %8.2f ms per pre-sale\n", ms(posting) / sales);
        std::printf("  plain prepared inserts : %8.2f ms per pre-sale\n", ms(plain) / sales);
        std::printf("  routine / plain        : %8.2f x  (aim <= 2)\n", double(posting) / double(std::max<qint64>(plain, 1)));
        if (boxes.count() > 0)
            std::printf("  (%d boxes answered; last: %s)\n", boxes.count(), qPrintable(boxes.last().text));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
