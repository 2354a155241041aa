// bench_price_table: the price table screen's list and two of its outputs on a
// generated shop of 200,000 labelled products with a stock ledger of 2,000,000 rows
// (ten per product: credits and debits, one in five voided).
//   1. The list with its stock and "Produto(s) em Estoque" ticked, ordered by
//      description (TDmProduct::OpenSearchTablePrice into the client dataset),
//      beside the bare way: the same statement and values through platform/db,
//      every row read. Aim: at most 1.2 times.
//   2. A kind-2 scale file of 10,000 products (WriteScaleLoadFile) and the ZPL
//      commands of 10,000 labels of layout "002" (BuildShelfLabelJobs), beside a
//      bare loop formatting the same lines into the same file and the same bytes
//      (both checked equal). Aim: at most 1.5 times.
// The sides take turns three times; the best run of each counts.
//
// The list reads PRODUCT in natural order (its conditions are no key), each
// product's stock by a sub-select over the view PRODUCTXSTOCKACCOUNT along
// PRODUCTXSTOCK_IDX2 (PRD_ID, PRS_STATUS), the figure through PK_FIGUREAUDITING; the
// order is a sort of the selected rows. No index is added for it.
//     build/bench/bench_price_table [products]

#include "bench/support/ShopBench.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/db/DbConnection.h"
#include "platform/devices/label/LabelPrinter.h"
#include "purchasing/LabelSettingsStore.h"
#include "purchasing/ScaleLoadFile.h"
#include "purchasing/ShelfLabels.h"
#include "registrations/PriceTableFilter.h"
#include "registrations/TDmProduct.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::Params;

// Rounds in which the two sides take turns; bestOf keeps the fastest of them, so a round slowed by
// a cold cache or other work drops out.
constexpr int kRounds = 3;
// The loop in buildShop takes the first four rows of a product as credits and the rest as debits,
// so a change here shifts the share of products in stock.
constexpr int kLedgerRowsPerProduct = 10;
// Also the lower limit for the product count in main, so that each product of the scale file
// exists in the database.
constexpr int kFileProducts = 10000;
const QDate kToday(2026, 6, 1);

// Six digits from n, six zeros and the EAN-13 check digit. The codes differ for up to 800,000
// products; after that they repeat.
QString ean13(int n)
{
    const QString twelve = QString::number(100000 + n % 800000) + QStringLiteral("000000");
    int sum = 0;
    // Weights 1 and 3 alternate from the left. For n = 1 the twelve digits are 100001000000, the
    // sum is 1 + 3 = 4 and the check digit 6.
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i].unicode() - '0') * (i % 2 ? 3 : 1);
    // The outer modulo turns a 10 into 0: n = 3 gives the sum 10 and so the digit 0.
    return twelve + QString::number((10 - sum % 10) % 10);
}

// The zero-padded number makes the order by description follow the id up to 999,999. For the ids
// written to the files the text has at most 28 characters, so neither the 30 of a label nor the 50
// of a scale line is exceeded.
QString description(int p)
{
    return QStringLiteral("PRODUTO %1 MARCA %2 500G").arg(p, 6, 10, QLatin1Char('0')).arg(p % 97);
}

// Prices from 199 to 20198 cents, so they fit the six-digit price of the scale line; p = 1 gives
// 236.
qint64 priceCents(int p)
{
    return 199 + (qint64(p) * 37) % 20000;
}

void buildShop(const QString& path, int products)
{
    // Without forced writes the long build does not wait for the disk at each write; the file
    // lives only for this run unless it is kept on purpose.
    ShopBench::CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    const char* const masters[] = {
        "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')",
        "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (1, 'GERAL', 'A')",
        "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) VALUES (1, 'GERAL', 1, 'A')",
    };
    // The products refer to these rows by id 1, so they go in first.
    ShopBench::ExecuteAll(db, masters);
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCREFERENCE, PRD_BARCODE, PRD_EMBSALE, PRD_STATUS, PRD_TIKET, "
        "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CODFISCAL, PRD_NCM) "
        "VALUES (:ID, 1, 1, 1, :D, :D, :EAN, 'UND', 'A', 'S', 'S', :P, 'P', 5, :ID, '10063021')"));
    // A debit carries its sign in PRS_QTDE as well as the 'D' in PRS_DC.
    DbStatement stock = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) VALUES (:ID, :P, 1, :Q, :DC, :S)"));
    // Key of the ledger, running on across products.
    int row = 0;
    for (int p = 1; p <= products; ++p) {
        product.execute(tx, {{QStringLiteral("ID"), p}, {QStringLiteral("D"), description(p)}, {QStringLiteral("EAN"), ean13(p)},
                             {QStringLiteral("P"), QVariant::fromValue(Cents(priceCents(p)))}});
        // Four credits and six debits: most products keep stock, some none or less.
        for (int k = 0; k < kLedgerRowsPerProduct; ++k) {
            const bool credit = k < 4;
            // Credits are 3 to 7 and the six debits always sum to -21; two rows of each product
            // are voided. Leaving those out, p = 1 has credits 4 + 5 + 6 + 7 = 22 and debits of
            // -10, so 12 remain, while p = 5 has 15 and -16, which leaves -1 and keeps it off the
            // in-stock list.
            const int qty = credit ? 3 + (p + k) % 5 : -(1 + (p * 7 + k) % 6);
            stock.execute(tx, {{QStringLiteral("ID"), ++row}, {QStringLiteral("P"), p}, {QStringLiteral("Q"), qty},
                               {QStringLiteral("DC"), credit ? QStringLiteral("C") : QStringLiteral("D")},
                               {QStringLiteral("S"), (p + k) % 5 == 0 ? QStringLiteral("I") : QStringLiteral("A")}});
        }
    }
    tx.commit();
}

// Lowers best to this run's milliseconds if it was faster. The caller starts best at a huge value
// and passes the same variable each round; a run that throws leaves it unchanged.
double bestOf(const std::function<void()>& run, double& best)
{
    QElapsedTimer t;
    t.start();
    run();
    best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    return best;
}

// The scale line of kind 2 and the ZPL of layout "002", formatted by hand.
QByteArray bareScaleFile(const std::vector<ScaleProduct>& rows)
{
    QString text;
    // One line is 3 + 6 + 6 + 3 + 50 + 16 + 2 + 60 + 2 = 148 characters, so the text never grows
    // while it is filled.
    text.reserve(int(rows.size()) * 148);
    for (const ScaleProduct& p : rows) {
        text += QLatin1String("011");
        // The first six digits are the part of ean13 that varies, 100001 for p = 1.
        text += p.barcode.left(6);
        // Whole cents padded to six digits: 236 becomes 000236. The width is a minimum, so a
        // larger price would lengthen the line instead of being cut.
        text += QStringLiteral("%1").arg(p.salePrice.toScaled(2), 6, 10, QLatin1Char('0'));
        text += QLatin1String("000");
        text += p.description.leftJustified(50, QLatin1Char(' '));
        text += QLatin1String("0000000000000000");
        text += QLatin1String("01");
        text += QString(60, QLatin1Char('0'));
        text += QLatin1String("\r\n");
    }
    QStringEncoder cp1252("windows-1252");
    return cp1252.encode(text);
}

void zplText(QByteArray& out, int h, int v, char font, int height, int width, const QString& data)
{
    // After ^FH an underscore in the data starts a hex escape; the generated texts contain none.
    out += "^FO" + QByteArray::number(h) + ',' + QByteArray::number(v) + "^A" + font + "N," + QByteArray::number(height) + ','
           + QByteArray::number(width) + "^FH^FD" + data.toLatin1() + "^FS\n";
}

// Must match the output of BuildShelfLabelJobs byte for byte, spaces and line ends included, or
// main stops at the comparison.
QByteArray bareZpl(const std::vector<ShelfLabel>& labels)
{
    QByteArray out;
    out.reserve(int(labels.size()) * 260);
    // Each format prints two labels side by side, hence the step of two.
    for (size_t i = 0; i < labels.size(); i += 2) {
        out += "~SD10\n^XA\n^CI13\n^MCY\n^LH80,0\n";
        for (size_t k = 0; k < 2; ++k) {
            // With an odd count the last label fills both halves: of three labels, i = 2 and k = 1
            // gives min(3, 2) = 2.
            const ShelfLabel& l = labels[std::min(i + k, labels.size() - 1)];
            // Left edge in dots: 16 for the first label, 432 for the second.
            const int h = (2 + int(k) * 52) * 8;
            const QString desc = l.description.trimmed().left(30);
            // The cut at 15 takes effect here: the trade name has 17 characters and prints as
            // MERCADO BOA VIS.
            zplText(out, h, 16, 'B', 11, 7, l.tradeName.left(15));
            zplText(out, h, 48, 'A', 9, 5, desc);
            zplText(out, h, 80, 'A', 9, 5, l.barcode);
            // The same bar code twice, 72 dots apart and 56 high. Only twelve digits are sent
            // because the printer works out the EAN-13 check digit itself.
            for (int v : {112, 184})
                out += "^FO" + QByteArray::number(h) + ',' + QByteArray::number(v) + "^BY2,2.0,56^BEN,56,N,N^FD" + l.barcode.left(12).toLatin1()
                       + "^FS\n";
            zplText(out, h, 256, 'D', 18, 10, l.price);
        }
        out += "^PQ1\n^XZ\n";
    }
    return out;
}

// The aim is printed beside the ratio and not enforced.
void print(const char* what, double framework, double bare, double aim)
{
    std::printf("%-58s %9.1f ms  bare %9.1f ms  ratio %.2f (aim %.1f)\n", what, framework, bare, framework / bare, aim);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument means 200,000; text that is no number reads as 0 and is raised to the
    // minimum of 10,000.
    const int products = std::max(kFileProducts, app.arguments().value(1, QStringLiteral("200000")).toInt());
    QTemporaryDir home;
    // Setting BENCH_KEEP to any non-empty value leaves the database and the output files in place
    // after the run.
    home.setAutoRemove(qEnvironmentVariableIsEmpty("BENCH_KEEP"));
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    const QString path = home.path() + QStringLiteral("/pricetable.fdb");
    std::printf("building %d products, %d ledger rows...\n", products, products * kLedgerRowsPerProduct);
    // Shows the line before the long build even when the output goes to a pipe.
    std::fflush(stdout);
    buildShop(path, products);

    try {
        // Both sides read through this one connection, so neither has a database cache of its own.
        DbConnection db(Params(path));
        TDmProduct module(db);
        PriceTableFilter filter;
        filter.inStockOnly = true;
        filter.order = PriceTableFilter::Order::Description;
        // Built from the same filter the module gets, so the bare side runs the same conditions
        // and order.
        const PriceTableStatement st = BuildPriceTableStatement(filter);
        double layered = 1e18;
        double bare = 1e18;
        int listed = 0;
        int bareRows = 0;
        for (int round = 0; round < kRounds; ++round) {
            bestOf([&] {
                module.OpenSearchTablePrice(filter);
                listed = module.cdsSearchTablePrice->RecordCount();
            }, layered);
            // Outside the clock, and before the bare side runs, so that the two row sets are not
            // held together.
            module.cdsSearchTablePrice->Close();
            bestOf([&] {
                // The result is local to the run, so releasing its rows is timed too.
                const DbResult rows = db.query(st.sql, st.params);
                bareRows = rows.rowCount();
            }, bare);
        }
        // Compares the number of rows, not their contents; the second condition rejects an empty
        // list, whose times would say nothing.
        Check(listed == bareRows && listed > 0, "the two sides listed different rows");
        std::printf("price list: %d of %d products in stock\n", listed, products);
        print("price-table search with stock, in stock only", layered, bare, 1.2);

        // The first products of the list, as the actions take them.
        std::vector<ScaleProduct> scale;
        std::vector<ShelfLabel> labels;
        for (int p = 1; p <= kFileProducts; ++p) {
            ScaleProduct s;
            s.id = p;
            s.barcode = ean13(p);
            s.fiscalCode = QString::number(p);
            s.description = description(p);
            s.unit = QStringLiteral("UND");
            s.salePrice = Cents(priceCents(p));
            scale.push_back(s);
            ShelfLabel l;
            l.productId = p;
            l.description = description(p);
            l.barcode = ean13(p);
            // Formatted before the clocks start, so the price text costs neither side anything.
            l.price = DisplayFormat::FormatMoney(QStringLiteral(",0.00"), Cents(priceCents(p)));
            l.tradeName = QStringLiteral("MERCADO BOA VISTA");
            labels.push_back(l);
        }
        // The file name must agree with the one read back below.
        const ScaleFileSettings settings{home.path(), QStringLiteral("ITENS.TXT"), 2};
        StoredLabelSettings stored;
        stored.model = LabelLanguage::Zpl;
        stored.layout = ShelfLayout::Two;
        const LabelSettings printer = PrinterSettingsFor(stored);
        const ShelfLabelOptions options{ShelfLayout::Two, true, false, 1};
        QByteArray layeredBytes;
        QByteArray bareBytes;
        QByteArray layeredFile;
        QByteArray bareFile;
        const QString barePath = home.path() + QStringLiteral("/BARE.TXT");
        double layeredScale = 1e18;
        double layeredLabels = 1e18;
        double bareScale = 1e18;
        double bareLabels = 1e18;
        for (int round = 0; round < kRounds; ++round) {
            bestOf([&] {
                const Outcome written = WriteScaleLoadFile(db, settings, scale, kToday);
                Check(written.ok(), "the scale file was not written");
            }, layeredScale);
            bestOf([&] {
                auto jobs = BuildShelfLabelJobs(printer, options, labels);
                Check(jobs.ok(), "the labels were refused");
                // Without this the rounds would pile up and the comparison with the bare bytes
                // would fail.
                layeredBytes.clear();
                for (const LabelPrintJob& j : jobs.value)
                    layeredBytes += j.bytes;
            }, layeredLabels);
            bestOf([&] {
                // Written the same safe way: a temporary file moved into place.
                QSaveFile out(barePath);
                Check(out.open(QIODevice::WriteOnly), "cannot write the bare file");
                // A failed write needs no test of its own, since commit then returns false.
                out.write(bareScaleFile(scale));
                Check(out.commit(), "cannot write the bare file");
            }, bareScale);
            bestOf([&] { bareBytes = bareZpl(labels); }, bareLabels);
        }
        // Sums of separate bests, which may come from different rounds.
        layered = layeredScale + layeredLabels;
        bare = bareScale + bareLabels;
        QFile a(home.path() + QStringLiteral("/ITENS.TXT"));
        QFile b(barePath);
        Check(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly), "cannot read the files back");
        layeredFile = a.readAll();
        bareFile = b.readAll();
        // Each round overwrites the files, so this compares those of the last one.
        Check(layeredFile == bareFile, "the scale files differ");
        if (layeredBytes != bareBytes) {
            // Finds the first differing byte, or the end of the shorter text, and prints up to 120
            // bytes from 40 before it.
            int at = 0;
            while (at < layeredBytes.size() && at < bareBytes.size() && layeredBytes[at] == bareBytes[at])
                ++at;
            std::fprintf(stderr, "layer: %s\nbare:  %s\n", layeredBytes.mid(std::max(0, at - 40), 120).constData(),
                         bareBytes.mid(std::max(0, at - 40), 120).constData());
            Check(false, "the label bytes differ");
        }
        std::printf("scale file %lld bytes, ZPL %lld bytes\n", qint64(layeredFile.size()), qint64(layeredBytes.size()));
        print("  kind-2 scale file of 10,000 products", layeredScale, bareScale, 1.5);
        print("  ZPL commands of 10,000 labels (layout 002)", layeredLabels, bareLabels, 1.5);
        print("kind-2 scale file of 10,000 products + ZPL of 10,000 labels", layered, bare, 1.5);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    // Reached when both sides agreed, even if a ratio misses its aim.
    return 0;
}
