// bench_sheet_import: a product sheet in the import's layout (written by
// libxlsxwriter; every row passes the product registration's checks, with a valid
// EAN-13 and a supplier reference) imported into a shop database through the
// product registration, beside the same rows sent as plain prepared inserts of
// the product and its reference, in one transaction, into a second copy of the
// same database. Prints both times, per row, and the ratio import / inserts
// (aim: at most 2).
//     build/bench/bench_sheet_import [rows]        (default 100000)
#include "bench/support/ShopBenchDatabase.h"
#include "registrations/SpreadsheetImport.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process with status 1, so callers need no return or error path after it.
void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// Builds a distinct, valid barcode for each row: 789, then i padded to nine digits, then the check
// digit. For i = 1 the twelve digits are 789000000001, the weighted sum is 7 + 24 + 9 + 3 = 43,
// and the check digit 7 gives 7890000000017.
QString ean13(int i)
{
    QString digits = QStringLiteral("789%1").arg(i, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += (digits.at(k).digitValue()) * (k % 2 ? 3 : 1);
    // The outer % 10 turns a check value of 10 into 0 when the sum is already a multiple of ten;
    // without it the code would get a fourteenth digit.
    return digits + QString::number((10 - sum % 10) % 10);
}

// Rows and columns count from 0 here. Row 0 carries only the description's heading, so product i
// sits in sheet row i and the data ends at row `rows`.
void writeSheet(const QString& path, int rows)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        fail("workbook_new");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Produtos");
    worksheet_write_string(ws, 0, 1, "DESCRICAO", nullptr);
    for (int i = 1; i <= rows; ++i) {
        const lxw_row_t r = lxw_row_t(i);
        // The library takes UTF-8 text. The byte arrays are named so that their constData()
        // pointers stay valid through the calls below.
        const QByteArray name = QStringLiteral("CAFÉ TORRADO %1").arg(i).toUtf8();
        const QByteArray ean = ean13(i).toUtf8();
        const QByteArray reference = QStringLiteral("REF-%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        worksheet_write_number(ws, r, 0, 1000 + i, nullptr);
        worksheet_write_string(ws, r, 1, name.constData(), nullptr);
        worksheet_write_string(ws, r, 3, "UN", nullptr);
        worksheet_write_number(ws, r, 5, 1, nullptr);
        worksheet_write_number(ws, r, 6, 1, nullptr);
        worksheet_write_number(ws, r, 7, 1, nullptr);
        worksheet_write_number(ws, r, 8, 1, nullptr);
        worksheet_write_number(ws, r, 9, 1, nullptr);
        worksheet_write_number(ws, r, 10, 22011000, nullptr);
        worksheet_write_string(ws, r, 11, "%", nullptr);
        worksheet_write_number(ws, r, 12, 0, nullptr);
        worksheet_write_string(ws, r, 13, ean.constData(), nullptr);
        worksheet_write_number(ws, r, 14, 40, nullptr);
        worksheet_write_number(ws, r, 15, 30, nullptr);
        // Prices run from 0.99 to 50.98 and repeat every 5000 rows: i = 1 gives 1.00, i = 5000
        // gives 0.99. plainInserts reaches the same amounts in hundredths, so a change here must
        // be made there too.
        worksheet_write_number(ws, r, 16, (i % 5000) / 100.0 + 0.99, nullptr);
        worksheet_write_string(ws, r, 17, "MARCA BOA", nullptr);
        worksheet_write_number(ws, r, 20, 1, nullptr);
        worksheet_write_string(ws, r, 25, reference.constData(), nullptr);
    }
    // Closing is what assembles and writes the file, so a full disk or a bad path shows up here
    // and not in the writes above.
    if (workbook_close(wb) != LXW_NO_ERROR)
        fail("workbook_close");
}

// Both databases get these same rows, so the two timings start from equal contents. The ids are
// all 1 because plainInserts names them as literals.
void seed(DbConnection& db)
{
    // Each row comes after the ones whose ids it carries: city before company and supplier,
    // section before group, group before subgroup.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED) VALUES (1, 'SAO PAULO', 'SP', 3550308, 7107)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_DOC, COP_REGFED, COP_STATUS) VALUES (1, 'LOJA', 1, '11222333000181', 'SI', 'A')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (1, 'MERCEARIA', 'A')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) VALUES (1, 'CAFES', 1, 'A')",
             "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (1, 'TORRADOS', 1, 1, 'A')",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')",
             "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION, PRG_STATUS) VALUES (1, 22, 'BEBIDAS', 'A')",
             "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (1, 'AGUAS', '22011000', 10)",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC, SUP_OPTSIMPLES, SUP_STATUS) "
             "VALUES (1, 'DISTRIBUIDORA', 1, '11444777000161', 'N', 'A')",
         })
        db.execute(QString::fromLatin1(sql));
    SeedSystemParameters(db);
}

// The same rows as the sheet, straight into the two tables.
double plainInserts(DbConnection& db, int rows)
{
    // The clock covers the start of the transaction, preparing both statements and the commit, not
    // just the row loop.
    QElapsedTimer t;
    t.start();
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, PRD_CODFISCAL, PRD_DESCRIPTION, PRD_DESCRIPRED, PRD_EMBBUY, PRD_EMBSALE, SSP_ID, GRP_ID, "
        "SBG_ID, FGA_ID, PRG_ID, PRD_NCM, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_CONTROLSTOCK, PRD_BARCODE, PRD_MRGLUCRO, "
        "PRD_MARKUP, PRD_TIKET, PRD_STATUS, PRD_ORIGEM, PRD_PESADO, PRD_PRICESALE, PRD_MARK) VALUES (:ID, :CODE, :DESCRIPTION, "
        ":REDUCED, 'UND', 'UND', 1, 1, 1, 1, 1, '22011000', 'P', 0, 'S', :EAN, 40, 30, 'S', 'A', 'NC', 'N', :PRICE, 'MARCA BOA')"));
    DbStatement reference = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, PDS_IDSUP, SUP_ID, PDS_STATUS) VALUES (:ID, :PRODUCT, :REFERENCE, 1, 'A')"));
    for (int i = 1; i <= rows; ++i) {
        // The fixed text is 13 characters, so the reduced description's limit of 19 leaves room
        // for six digits: row 100000 fits exactly, row 1000000 loses its last digit.
        const QString description = QStringLiteral("CAFE TORRADO %1").arg(i);
        product.execute(tx, QVariantMap{{QStringLiteral("ID"), i},
                                        {QStringLiteral("CODE"), QString::number(1000 + i)},
                                        {QStringLiteral("DESCRIPTION"), description},
                                        {QStringLiteral("REDUCED"), description.left(19)},
                                        {QStringLiteral("EAN"), ean13(i)},
                                        {QStringLiteral("PRICE"), QVariant::fromValue(Money::fromScaled(i % 5000 + 99, 2))}});
        // The reference row points at the product just inserted, so it goes second. Both tables
        // use i as their key, which works because the database starts without products.
        reference.execute(tx, QVariantMap{{QStringLiteral("ID"), i},
                                          {QStringLiteral("PRODUCT"), i},
                                          {QStringLiteral("REFERENCE"), QStringLiteral("REF-%1").arg(i, 6, 10, QLatin1Char('0'))}});
    }
    // The commit stays inside the measured time, since it is part of what storing the rows costs.
    tx.commit();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

// Writes the sheet, times the plain inserts in one database, then times the import in another.
// Building the sheet, creating the databases and seeding them stay outside both timings.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        fail("no scratch folder");
    // Set before the application object and the engine start, so that anything reading the
    // variable from then on finds the scratch folder.
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument is turned away by the same
    // check as zero or a negative count.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (rows <= 0)
        fail("rows must be a positive number");
    StartBenchEngine(home.path());

    const QString sheet = home.filePath(QStringLiteral("produtos.xlsx"));
    writeSheet(sheet, rows);

    const QString plainPath = CreateShopBenchDatabase(home.path(), QStringLiteral("insercoes.fdb"));
    double insertMs = 0;
    {
        // The block closes this connection before the second database is created, so the import
        // does not run beside an open plain side.
        DbConnection db(DbConnectionParams{plainPath, QStringLiteral("SYSDBA")});
        seed(db);
        insertMs = plainInserts(db, rows);
    }

    const QString path = CreateShopBenchDatabase(home.path(), QStringLiteral("importacao.fdb"));
    // The shop has to be connected before SqlConection() is asked for its connection, which the
    // seeding and the registrations then share.
    ConnectBenchShop(path);
    DbConnection& db = SqlConection();
    seed(db);
    // The session is logged on before the registrations are built. Company 1 and its document are
    // those of the COMPANY row that seed inserted.
    CurrentSession().logOn(QStringLiteral("bench"), SessionUser{1, QStringLiteral("ADMIN"), QStringLiteral("ADMIN"), 1},
                           SessionCompany{1, QStringLiteral("11222333000181")});
    TDmBasic basic(db);
    TDmProduct product(db);
    TDmSupplier supplier(db);
    // The import works through these three objects, so they are declared first and are destroyed
    // after it.
    SpreadsheetImport import(basic, product, supplier);
    QElapsedTimer t;
    t.start();
    // Only Run is timed, and that includes reading the sheet; the plain inserts make their values
    // in memory and have no file to read.
    const ImportReport report = import.Run(ImportLayout::Products, sheet);
    const double importMs = double(t.nsecsElapsed()) / 1e6;
    // One row refused makes the comparison meaningless, as the time is divided by all rows. The
    // summary and at most five failure lines are printed before the run ends.
    if (!report.allImported()) {
        std::fprintf(stderr, "%s\n", report.Summary().toUtf8().constData());
        for (const QString& line : report.FailureLines().mid(0, 5))
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        fail("the import did not take every row");
    }

    std::printf("rows: %d\n", rows);
    std::printf("import through the product registration: %.0f ms (%.3f ms per row)\n", importMs, importMs / rows);
    std::printf("plain prepared inserts, one transaction: %.0f ms (%.3f ms per row)\n", insertMs, insertMs / rows);
    std::printf("ratio import / inserts: %.1f (aim: at most 2)\n", importMs / insertMs);
    return 0;
}
