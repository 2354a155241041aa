// The sale screen's item entry on 200,000 products (written with bulk inserts in one
// transaction), three figures:
//  1. a scanned bar code to the item row filled: CounterSale::FindSaleProduct and the
//     fields the screen then shows (no painting), beside the bare lookup of the same
//     bar codes through PRODUCT_IDXEAN on platform/db (aim: at most 1.3 times);
//  2. the save of one item (SaveSaleItem: item number, totals, taxes, key, counters,
//     the apply) beside the plain statements it needs in one transaction: the next
//     item number with the server's clock, the item's insert and the sale's update
//     (aim: at most 1.5 times);
//  3. the whole cycle of one item (the sale taken up again, the item row, the scan,
//     the save with its receipt line) of the 100th item of a sale beside the 1st
//     (aim: at most 1.2 times).
// Each pair runs in alternating rounds, so that other work on a shared machine weighs
// on both sides alike. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_pos_sale [products] [rounds]

#include "bench/support/ShopBench.h"
#include "core/system/SystemInfo.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"
#include "pos/CounterSale.h"
#include "pos/CounterStartup.h"
#include "pos/CounterTef.h"
#include "pos/TDmBasicEcf.h"
#include "pos/TefSaleEvents.h"
#include "pos/testsupport/QuietTefScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::Params;

// This must match the USERS row written by buildShop, and the plain side's sale row repeats the 5
// as a literal.
constexpr int kOperator = 5;
// It sets the length of a sale both where the saves are timed and where the 100th item is compared
// with the 1st.
constexpr int kSaleItems = 100;

// The code is 78 followed by the product number padded to eleven digits: product 1 becomes
// 7800000000001. Each product gets a code of its own, which the checks for exactly one row depend
// on. The last digit belongs to the number and is not a computed check digit.
QString barcodeOf(int product)
{
    return QStringLiteral("78%1").arg(product, 11, 10, QLatin1Char('0'));
}
// Scans spread over the catalogue, the same for both sides.
int scannedProduct(int scan, int products)
{
    // The product is taken in 64 bits because an int would overflow from scan 271,182 on. 7919
    // shares no factor with 200,000, so the first 200,000 scans meet different products: scan 0
    // gives 1, scan 1 gives 7920, scan 26 gives 5895.
    return 1 + int((qint64(scan) * 7919) % products);
}

QString buildShop(const QString& home, int products)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    // With Firebird's forced writes off, a commit does not wait for its pages to reach the disk.
    // The saves timed later, on both sides, then depend less on the disk.
    ShopBench::CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    // The fiscal rows are tied together: each product points to rule 1, whose item has finality
    // 17, status A and company 1, the values that main's joined statement filters on. The 18 and
    // 13.45 percent rates return in the plain side's save.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'SAO PAULO', 'SP', 3550308)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_INSESTADUAL, "
             "COP_INSMUNICIPAL, COP_REGEST) VALUES (1, 'LOJA', 'LOJA', 'A', 1, '11222333000181', '111111111111', '123', 'SI')",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (888888, 'CONSUMIDOR FINAL', 1, 'A')",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (5, 'CAIXA', 'CAIXA', 'A', 2)",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO 18', 'A')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA')",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_STATUS, "
             "IFG_FINALITY, IFG_CSOSN, IFG_ALIQUOTA) VALUES (1, 1, 1, 'SP', 'SP', 1, 'A', '17', '102', 18)",
             "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA, TBT_STATUS) "
             "VALUES (1, 'MERCADORIA', '10063021', 13.45, 'A')",
         })
        db.execute(QString::fromLatin1(sql));
    // The terminal row is keyed by this machine's volume serial, because Counter loads its
    // terminal by the same value.
    db.execute(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID, PEO_ID, PST_KEYHARDDISK, "
                              "PST_TYPEEQUIPAMENT, PST_SATDLL, PST_STATUS, PST_MODEL, PST_TYPPESPRODUCT, "
                              "PST_LOCKVALUEUNIT, PST_PREFIXBAL) VALUES (1, 1, 1, 888888, :K, 'S', 0, 'A', 0, 'S', 'S', "
                              "'2CCCC0TTTTTTX')"),
               {{"K", GetVolumeSerial()}});
    // This comes after the USERS rows, so user 5 is already there. No insert in this function
    // writes the point of sale's own operator row.
    MirrorPointSaleOperator(db, kOperator);

    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_BARCODE, PRD_NCM, "
        "PRD_STATUS, PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_EMBSALE, PRD_PESADO) "
        "VALUES (:ID, 1, 1, 1, :D, :D, :EAN, '10063021', 'A', 'S', :P, 'UN', 'N')"));
    // Prices depend on the product number alone, from 1.90 to 6.80 in steps of ten cents; product
    // 7 costs 2.60. The plain save repeats this formula instead of reading the price, so the two
    // must change together.
    for (int p = 1; p <= products; ++p)
        product.execute(tx, QVariantList{p, QStringLiteral("PRODUTO %1").arg(p), barcodeOf(p),
                                         QVariant::fromValue(Cents(190 + (p % 50) * 10))});
    tx.commit();
    return path;
}

// The counter's rules on a connection of their own, as the screen runs them.
class Counter
{
public:
    // The terminal is loaded here, before any sale can be started; without a row for this
    // machine's serial the run stops at once.
    explicit Counter(const QString& path)
        : m_db(Params(path)), m_ecf(m_db), m_events(QLatin1Char('S'), m_ecf.Devices, m_screen), m_tef(m_events),
          m_sale(m_ecf, m_tef)
    {
        Check(m_ecf.LoadTerminal(GetVolumeSerial()).ok(), "no terminal row");
    }

    // The code field's entry: the sale opened (or taken up again) with a new item row.
    void enter()
    {
        // A row still being edited is kept as it is. One call therefore serves a whole series of
        // scans, while after a save the next call takes the sale up again with a fresh row.
        if (m_sale.SaleEditing())
            return;
        Check(m_sale.StartSaleRecord(kOperator).ok(), "the sale was not opened");
        Check(m_sale.InsertMaster(), "no item row");
    }
    // What the screen shows once the item row is filled.
    void show()
    {
        ClientDataSet* items = m_ecf.cdsItemPosSale;
        // The lengths are added up and kept in a member so that the fields are really read and the
        // item's total is formatted as for display. The sum itself has no meaning.
        m_shown = items->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->asString().size() +
                  items->FieldByName(QStringLiteral("IPS_EMBSALE"))->asString().size() +
                  items->FieldByName(QStringLiteral("VALUETOTITEM"))->displayText().size() +
                  int(m_sale.ItemQuantity().isZero()) + int(m_sale.ItemPrice().isZero());
    }
    void scan(const QString& code)
    {
        // The check precedes show, so a code that is not found stops the run instead of timing an
        // unfilled row.
        Check(m_sale.FindSaleProduct(code, true).found, "a bar code was not found");
        show();
    }
    // This is the save by itself, handing the sale its own current coupon numbers; add is the
    // longer path that also yields receipt lines.
    bool save() { return m_sale.SaveSaleItem(m_sale.CouponCcf, m_sale.CouponCoo); }
    void add()
    {
        const OutcomeWith<AddedSaleItem> added = m_sale.AddSaleItem(QString());
        // Success alone is not enough here: an item without a receipt line would leave part of the
        // cycle unmeasured.
        Check(added.ok() && !added.value.receiptLines.isEmpty(), "the item was not added");
    }
    void newSale() { m_sale.ResetSale(); }
    int saleId() const { return m_sale.CurrentSaleId; }

private:
    // The order of these members matters. Each object takes references to ones declared above it,
    // and C++ builds members in this order and destroys them in reverse, so the connection comes
    // first and the sale last.
    DbConnection m_db;
    TDmBasicEcf m_ecf;
    QuietTefScreen m_screen;
    TefSaleEvents m_events;
    CounterTef m_tef;
    CounterSale m_sale;
    int m_shown = 0;
};

double msOf(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // The directory is declared before everything that opens the database, so it is removed after
    // the counters and connections are gone.
    QTemporaryDir home;
    // The variable is set before the Firebird set-up and before the first connection.
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    EnsureEmbeddedFirebird();
    const int products = argc > 1 ? std::atoi(argv[1]) : 200000;
    // This counts the measured rounds; each loop runs one more, round 0, as warm-up.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const QString path = buildShop(home.path(), products);
    // With the default seven rounds and the warm-up this makes 4,000 scans, so no product comes up
    // twice on 200,000.
    constexpr int kScans = 500;

    // 1. scan to item row, beside the bare indexed lookup.
    {
        Counter counter(path);
        DbConnection bareDb(Params(path));
        DbStatement lookup = bareDb.prepare(QStringLiteral(
            "SELECT PRD_ID, PRD_DESCRIPTION, PRD_PRICESALE FROM PRODUCT WHERE PRD_BARCODE = :CODE"));
        // Where the time goes: the sale's product statement (the product with its fiscal
        // rule and taxes) run bare.
        DbStatement joined = bareDb.prepare(QStringLiteral(
            "SELECT PRD.PRD_ID, PRD.PRD_BARCODE, PRD.PRD_NCM, PRD.PRD_DESCRIPTION, PRD.PRD_DESCRIPRED, PRD.PRD_EMBSALE, "
            "CASE WHEN PRD.PRD_DTPROMOTION >= CURRENT_DATE AND PRD.PRD_PRPROMOTION > 0 THEN PRD.PRD_PRPROMOTION "
            "ELSE PRD.PRD_PRICESALE END AS PRICE, IFG.IFG_ALIQUOTA AS PRD_ALQTA, IFG.IFG_CSOSN, PRD.PRD_PESADO, "
            "CFO.CFO_ID, CFO.CFO_CODE, PRI.PRI_PISENTRADA, PRI.PRI_COFINSENTRADA, PRI.PRI_CSTPISENTRADA, "
            "PRI.PRI_CSTCOFINSENTRADA, PRI.PRI_PISSAIDA, PRI.PRI_COFINSSAIDA, PRI.PRI_PISSAIDAPRE, "
            "PRI.PRI_CSTCOFINSSAIDA, PRI.PRI_CSTPISSAIDA, PRI.PRI_TYPEITEM FROM PRODUCT PRD "
            "LEFT JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = PRD.FGA_ID AND FGA.FGA_STATUS = 'A' "
            "LEFT JOIN ITEMFIGUREAUDITING IFG ON IFG.FGA_ID = FGA.FGA_ID AND IFG.IFG_FINALITY = '17' "
            "AND IFG.IFG_STATUS = 'A' AND IFG.COP_ID = 1 LEFT JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
            "LEFT JOIN PRODUCTXIMPOST PRI ON PRI.PRD_ID = PRD.PRD_ID AND PRI.COP_ID = 1 "
            "WHERE PRD.PRD_STATUS = 'A' AND PRD.PRD_BARCODE = :CODE"));
        // The sale and its item row are opened once, outside the timer. Nothing is saved in this
        // part, so each scan fills the same row again.
        counter.enter();
        std::vector<double> screen, bare, statement;
        // The three loops of a round start from the same position and so ask for the same codes;
        // the position moves on by kScans between rounds to reach other products.
        int next = 0;
        QElapsedTimer t;
        for (int r = 0; r <= rounds; ++r) {
            qint64 a = 0, b = 0;
            for (int n = 0; n < kScans; ++n) {
                const QString code = barcodeOf(scannedProduct(next + n, products));
                // Starting the timer again for each scan leaves the building of the code text out
                // of the figure.
                t.start();
                counter.scan(code);
                a += t.nsecsElapsed();
            }
            for (int n = 0; n < kScans; ++n) {
                const QString code = barcodeOf(scannedProduct(next + n, products));
                t.start();
                const DbResult row = lookup.query({{QStringLiteral("CODE"), code}});
                b += t.nsecsElapsed();
                // The check stands after the time is added, so it is not measured. It also shows
                // that the bare side found its product and did not time an empty answer.
                Check(row.rowCount() == 1, "a bar code was not found");
            }
            // This third total does not enter the main ratio. It shows how much of the screen's
            // time the product statement would take by itself.
            qint64 c = 0;
            for (int n = 0; n < kScans; ++n) {
                const QString code = barcodeOf(scannedProduct(next + n, products));
                t.start();
                const DbResult row = joined.query({{QStringLiteral("CODE"), code}});
                c += t.nsecsElapsed();
                Check(row.rowCount() == 1, "a bar code was not found");
            }
            next += kScans;
            if (r == 0)
                continue; // warm-up
            // Each round gives one average per scan, and the median is later taken over the
            // rounds, so a single disturbed round hardly moves the result.
            screen.push_back(msOf(a) / kScans);
            bare.push_back(msOf(b) / kScans);
            statement.push_back(msOf(c) / kScans);
        }
        std::printf("scan to the item row: %.3f ms, bare PRODUCT_IDXEAN lookup %.3f ms, ratio %.2f (aim 1.3)\n",
                    ShopBench::Median(screen), ShopBench::Median(bare), ShopBench::Median(screen) / ShopBench::Median(bare));
        std::printf("  of which the product statement with its fiscal rule and taxes, run bare: %.3f ms, ratio %.2f "
                    "to the bare lookup\n",
                    ShopBench::Median(statement), ShopBench::Median(statement) / ShopBench::Median(bare));
    }

    // 2. the save of one item, beside its plain statements.
    {
        Counter counter(path);
        DbConnection plainDb(Params(path));
        // MAX over a sale without items is null, and null plus 1 stays null; the code that reads
        // the number has to allow for that.
        DbStatement number = plainDb.prepare(QStringLiteral(
            "SELECT MAX(IPS_ID) + 1 AS IPS_ID, CURRENT_DATE AS TODAY, CURRENT_TIME AS NOW FROM ITEMPOINTSALE "
            "WHERE POS_ID = :POS_ID AND PST_ID = 1"));
        // V stands for the unit value, the total and the tax base at once, which holds because the
        // quantity is fixed at 1 and the discount at 0.
        DbStatement insert = plainDb.prepare(QStringLiteral(
            "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
            "IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_VALUEBC, IPS_VALUEICMS, IPS_VALTRI, IPS_ST, IPS_EMBSALE, IPS_CANCEL) "
            "VALUES (:IPT, :POS, 1, :IPS, :PRD, 1, :V, 0, :V, :V, :ICMS, :TRI, '18', 'UN', 'N')"));
        DbStatement update = plainDb.prepare(QStringLiteral(
            "UPDATE POINTSALE SET POS_STATUS = 'O', POS_QUANTIDY = POS_QUANTIDY + 1, "
            "POS_VALUETOTGERAL = POS_VALUETOTGERAL + :V, POS_CCF = :POS, POS_COO = :POS, POS_DATEHOUR = :H "
            "WHERE POS_ID = :POS AND PST_ID = 1"));
        // The plain side's sale row, written once.
        const int plainSale = 900000000;
        // Quantity and total must start at 0, not null, because the update adds to them and null
        // plus a value stays null. The high sale number keeps this row apart from the low numbers
        // of the counter's own sales.
        plainDb.execute(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, PEO_ID, UPS_ID, SYS_DATE, POS_STATUS, "
                                       "POS_QUANTIDY, POS_VALUETOTGERAL) VALUES (:P, 1, 1, 888888, 5, CURRENT_DATE, 'O', 0, 0)"),
                        {{"P", plainSale}});
        std::vector<double> module, plain;
        // scan and plainItem both start at 0 and advance by kSaves a round, so the two sides save
        // the same products in the same order.
        int scan = 0, plainItem = 0, plainKey = 800000000;
        QElapsedTimer t;
        constexpr int kSaves = 50;
        for (int r = 0; r <= rounds; ++r) {
            qint64 a = 0, b = 0;
            for (int n = 0; n < kSaves; ++n, ++scan) {
                // A sale spans two rounds: the warm-up saves items 1 to 50, round 1 items 51 to
                // 100, and round 2 begins a new sale. The timed saves therefore cover short and
                // long sales alike.
                if (scan % kSaleItems == 0)
                    counter.newSale();
                // Opening the row and scanning happen before the timer starts, because this figure
                // is about the save alone.
                counter.enter();
                counter.scan(barcodeOf(scannedProduct(scan, products)));
                t.start();
                Check(counter.save(), "the item was not saved");
                a += t.nsecsElapsed();
            }
            for (int n = 0; n < kSaves; ++n) {
                // The value is worked out before the timer starts. The first product is 1, so its
                // price is 190 + 10 = 200 cents, the same as in the catalogue.
                const Money value = Cents(190 + (scannedProduct(plainItem, products) % 50) * 10);
                t.start();
                DbTransaction tx = plainDb.begin();
                const DbResult next = number.query(tx, QVariantMap{{QStringLiteral("POS_ID"), plainSale}});
                // For the first item the number comes back null, which converts to 0 and is raised
                // to 1; after that the query's own value stands.
                const int item = std::max(1, next.value(0, "IPS_ID").toInt());
                // The taxes are percentages of the value: on 2.00, ICMS is 2.00 * 18 / 100 = 0.36,
                // and the other tax is 2.00 * 13.45 / 100 = 0.269, rounded to 0.27. Cents(1345) is
                // the rate 13.45, not an amount of money.
                insert.execute(tx, QVariantMap{{"IPT", ++plainKey}, {"POS", plainSale}, {"IPS", item},
                                               {"PRD", scannedProduct(plainItem, products)},
                                               {"V", QVariant::fromValue(value)},
                                               {"ICMS", QVariant::fromValue(value.mul(Money::fromInt(18)).div(100))},
                                               {"TRI", QVariant::fromValue(value.mul(Cents(1345)).div(100).rounded(2))}});
                update.execute(tx, QVariantMap{{"V", QVariant::fromValue(value)}, {"POS", plainSale},
                                               {"H", QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))}});
                // Begin and commit are inside the timed stretch, so the plain side pays for a
                // whole transaction per item.
                tx.commit();
                b += t.nsecsElapsed();
                ++plainItem;
            }
            if (r == 0)
                continue;
            module.push_back(msOf(a) / kSaves);
            plain.push_back(msOf(b) / kSaves);
        }
        std::printf("save of one item: %.3f ms, plain statements %.3f ms, ratio %.2f (aim 1.5)\n", ShopBench::Median(module),
                    ShopBench::Median(plain), ShopBench::Median(module) / ShopBench::Median(plain));
    }

    // 3. the whole cycle of the 100th item of a sale beside the 1st.
    {
        Counter counter(path);
        std::vector<double> first, hundredth;
        int scan = 0;
        QElapsedTimer t;
        for (int r = 0; r <= rounds; ++r) {
            // Each round fills one new sale from empty, so the loop's item number is also the
            // item's place in the sale.
            counter.newSale();
            for (int item = 1; item <= kSaleItems; ++item, ++scan) {
                const QString code = barcodeOf(scannedProduct(scan, products));
                // Unlike the save figure, the timer here starts before enter, so opening the sale
                // counts for the 1st item and taking it up again counts for the 100th.
                t.start();
                counter.enter();
                counter.scan(code);
                counter.add();
                const double ms = msOf(t.nsecsElapsed());
                // Warm-up items are still added and scan still advances; just their times are
                // dropped.
                if (r == 0)
                    continue;
                // Items 2 to 99 serve to make the sale long. Each measured round yields one sample
                // for each end, seven by default.
                if (item == 1)
                    first.push_back(ms);
                else if (item == kSaleItems)
                    hundredth.push_back(ms);
            }
        }
        // A ratio near 1 means that the cost of an item does not grow with the items already in
        // the sale.
        std::printf("item cycle: 1st %.3f ms, 100th %.3f ms, ratio %.2f (aim 1.2)\n", ShopBench::Median(first), ShopBench::Median(hundredth),
                    ShopBench::Median(hundredth) / ShopBench::Median(first));
    }
    return 0;
}
