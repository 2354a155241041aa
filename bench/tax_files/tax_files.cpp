// The month's Sintegra file of a busy shop: 50,000 invoices (purchases and sales, five
// items each over two CFOPs and two rates) and 200 Z reductions of ten fiscal printers
// with their coupons' items, every record switched on. The file written by the run
// (WriteSintegraFile) beside the bare SELECT of the same rows through platform/db (the
// purchases' and sales' items with their parties and products, the reductions with
// their rate rows, the coupon items, the stock rows) plus writing the same bytes raw
// (aim: at most 1.5 times); the SPED Fiscal file of the month's purchases
// (GenerateSpedFiscal) likewise, beside the bare SELECT of the purchases' items with
// their suppliers and products and the company. The two sides take turns; the best
// round of each counts.
// Prints the figures and the ratio; asserts nothing. Given a folder, keeps a copy of
// each file written there (to compare two builds' files byte for byte).
//     build/bench/bench_tax_files [documents] [rounds] [folder]

#include "bench/support/ShopBench.h"
#include "core/base/MessageRecorder.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbResult.h"
#include "platform/taxfiles/SintegraLayout.h"
#include "taxfiles/SintegraInvoiceRecords.h"
#include "taxfiles/SintegraRunner.h"
#include "taxfiles/SpedFiscalFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

using ShopBench::Check;
using ShopBench::CreateSchemaDatabase;
using ShopBench::Params;

// Both the number of catalogue rows and the modulus that picks an item's product, so every product
// id an item gets lies in 1..2000 and finds its row in the inner joins below.
constexpr int kProducts = 2000;
constexpr int kTerminals = 10;
// The days run on from 2 November without gaps, so 20 of them end on 21 November. Above 29 the
// last reductions would fall after kEnd, and the period queries would leave them out.
constexpr int kDays = 20;          // 200 reductions
// Also sets the coupon numbers of a reduction: day DY covers DY * 40 - 39 to DY * 40, so day 3 has
// coupons 81 to 120. The coupons inserted for that day get the same numbers.
constexpr int kCoupons = 40;       // per reduction
constexpr int kCouponItems = 5;
// The seeding SQL spells its dates out as literals in November 2026, so moving these two bounds
// means changing those literals as well, or both sides would find an empty month.
const QDate kStart(2026, 11, 1);
const QDate kEnd(2026, 11, 30);

void run(DbConnection& db, const QString& sql)
{
    db.execute(sql);
}

// The shop and its month, written by the server itself.
QString buildShop(const QString& home, int documents)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    // With forced writes off the server leaves flushing to the operating system, which shortens
    // the bulk inserts. A crash could cost the database its integrity, but it lives in a temporary
    // folder and is built anew by each run.
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    // Comes first because the rows below point at what it inserts: company 1, city 1, group 1,
    // user 1, payment 2, operation type 1 and CFOP row 1.
    ShopBench::SeedPurchaseShop(db);
    // City 2 puts half of the suppliers and customers in another state. With the seeded row 1,
    // CFOP rows 2 to 4 give purchases the pair 1 and 2, and sales the pair 3 and 4.
    for (const char* sql : {
             "UPDATE COMPANY SET COP_DOC = '12345678000195', COP_INSESTADUAL = '110042490114', COP_ADDRESS = 'RUA DAS FLORES', "
             "COP_NUMBER = '120', COP_NEIGHBOR = 'CENTRO', COP_CEP = '01010000', COP_TELEPHONE1 = '1132321000'",
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (2, 'CURITIBA', 'PR')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (2, '1403')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (3, '5102')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (4, '5405')",
             "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (1, 'CAIXA', 'CAIXA', 'A')",
         })
        run(db, QString::fromLatin1(sql));
    // The loops run inside the server as one statement, sparing a round trip per row; the names
    // with a colon are the block's own variables, not parameters to bind. Product 123 becomes
    // P000123 with cost 2 + 23 = 25 and stock 100 + 4 = 104. Odd party numbers land in city 2,
    // even ones in city 1.
    run(db, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
        "WHILE (I <= %1) DO BEGIN "
        "  INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_CODFISCAL, PRD_DESCRIPTION, PRD_EMBSALE, PRD_STATUS, PRD_NCM) "
        "  VALUES (:I, 1, 'P' || LPAD(:I, 6, '0'), 'PRODUTO ' || :I, 'UN', 'A', '96081000'); "
        "  INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, PRP_PRICECUST, PRP_STATUS) VALUES (:I, :I, 2 + MOD(:I, 50), 'A'); "
        "  INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_STATUS, PRS_QTDE, COP_ID) "
        "  VALUES ('2026-11-01', :I, :I, 'A', 100 + MOD(:I, 7), 1); "
        "  I = I + 1; END "
        "I = 1; WHILE (I <= 200) DO BEGIN "
        "  INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, SUP_TYPE, SUP_INSESTADUAL, CIT_ID) "
        "  VALUES (:I, 'FORNECEDOR ' || :I, LPAD(:I, 14, '1'), 1, '1100424901' || LPAD(:I, 4, '0'), 1 + MOD(:I, 2)); "
        "  INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_DOC, PEO_TYPE, PEO_INSESTADUAL, CIT_ID) "
        "  VALUES (:I, 'CLIENTE ' || :I, LPAD(:I, 11, '2'), 0, '', 1 + MOD(:I, 2)); "
        "  I = I + 1; END "
        "END").arg(kProducts));
    // Half purchases, half sales, over the month; items alternate two CFOPs and two rates.
    const int half = documents / 2;
    run(db, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE K INTEGER; DECLARE D DATE; BEGIN "
        "WHILE (I <= %1) DO BEGIN "
        "  D = DATEADD(MOD(:I, 30) DAY TO DATE '2026-11-01'); "
        "  INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, COP_ID, TPT_ID, "
        "   SUP_ID, DVB_MODELNFE, DVB_SERIE, DVB_THIRD, DVB_VALUEBCICMSST, DVB_VALUEFRETE, DVB_VALUESEG) "
        "  VALUES (:I, 2, 1, :D, :D, 'A', :I, 1, 1, 1 + MOD(:I, 200), IIF(MOD(:I, 100) = 0, '57', '55'), '1', 'T', "
        "   IIF(MOD(:I, 3) = 0, 60, 0), IIF(MOD(:I, 4) = 0, 10, 0), IIF(MOD(:I, 5) = 0, 2, 0)); "
        "  INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, DVS_STATUS, DVS_NUMBER, DVS_SERIE, COP_ID, TPT_ID, "
        "   DVS_VALUEFRETE, DVS_VALUEDESP, DVS_VALUEBCICMSST, DVS_VALUEICMSST) "
        "  VALUES (:I, 1 + MOD(:I, 200), 1, :D, IIF(MOD(:I, 50) = 0, 'C', 'A'), :I, '1', 1, 1, IIF(MOD(:I, 4) = 0, 10, 0), "
        "   IIF(MOD(:I, 6) = 0, 1.5, 0), IIF(MOD(:I, 3) = 0, 40, 0), IIF(MOD(:I, 3) = 0, 4.8, 0)); "
        "  K = 1; WHILE (K <= 5) DO BEGIN "
        "    INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_CST, IDB_QUANTIDY, IDB_VALUETOT, IDB_BCICMS, "
        "     IDB_ALIQICMS, IDB_VALUEICMS, IDB_BCST, IDB_VALUEUNITICMSFONT, IDB_VALUEUNITIPIENTR, IDB_NCM) "
        "    VALUES (:I, :K, 1 + MOD(:I * 7 + :K * 13, %2), IIF(:K < 4, 1, 2), IIF(:K < 4, '000', '010'), :K, 10.5 * :K, "
        "     IIF(:K < 4, 10.5 * :K, 0), IIF(MOD(:K, 2) = 0, 12, 18), IIF(:K < 4, 1.89 * :K, 0), IIF(:K < 4, 0, 12 * :K), "
        "     IIF(:K < 4, 0, 1.1 * :K), IIF(:K = 5, 0.5, 0), '96081000'); "
        "    INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IDS_CST, IDS_QUANTIDY, IDS_VALUETOT, IDS_BCICMS, "
        "     IDS_ALIQICMS, IDS_VALUEICMS, IDS_VALUEIPI, IDS_BCST, IDS_ICMSSTDEBIT, IDS_ICMSST, IDS_NCM) "
        "    VALUES (:I, :K, 1 + MOD(:I * 11 + :K * 17, %2), IIF(:K < 4, 3, 4), IIF(:K < 4, '000', '060'), :K, 8.25 * :K, "
        "     IIF(:K < 4, 8.25 * :K, 0), IIF(:K < 4, 18, 0), IIF(:K < 4, 1.485 * :K, 0), IIF(:K = 1, 0.3, 0), "
        "     IIF(:K < 4, 0, 9 * :K), IIF(:K < 4, 0, 12), IIF(:K < 4, 0, 0.9 * :K), '96081000'); "
        "    K = K + 1; END "
        "  I = I + 1; END "
        "END").arg(half).arg(kProducts));
    // Ten fiscal printers closing every working day, with their coupons of the day.
    run(db, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE T INTEGER = 1; DECLARE DY INTEGER; DECLARE C INTEGER; DECLARE K INTEGER; "
        "DECLARE Z INTEGER = 0; DECLARE P INTEGER = 0; DECLARE IT INTEGER = 0; DECLARE D DATE; BEGIN "
        "WHILE (T <= %1) DO BEGIN "
        "  INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID, PST_TYPEEQUIPAMENT) VALUES (:T, :T, 1, 'E'); "
        "  DY = 1; WHILE (DY <= %2) DO BEGIN "
        "    D = DATEADD(DY - 1 DAY TO DATE '2026-11-02'); Z = Z + 1; "
        "    INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_NUMECF, RDZ_NUMSERIE, RDZ_COOINI, RDZ_COO, RDZ_CRZ, "
        "     RDZ_CRO, RDZ_SALEBRT, RDZ_SALETOT, RDZ_CANCICMS, RDZ_STICMS) "
        "    VALUES (:Z, :T, 1, :D, LPAD(:T, 3, '0'), 'BE' || LPAD(:T, 8, '0'), :DY * %3 - %3 + 1, :DY * %3, :DY, 1, 1500, "
        "     100000 + :DY * 1500, 5, 10); "
        "    INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_ALIQUOTA, RDA_TOTALAQTA) VALUES (:Z * 2, :Z, :T, 18, 1000); "
        "    INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_ALIQUOTA, RDA_TOTALAQTA) VALUES (:Z * 2 + 1, :Z, :T, 7, 485); "
        "    C = 1; WHILE (C <= %3) DO BEGIN "
        "      P = P + 1; "
        "      INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, SYS_DATE, PEO_ID, UPS_ID, POS_COO, POS_NUMBERSERECF) "
        "      VALUES (:P, :T, 1, :D, 1, 1, :DY * %3 - %3 + :C, 'BE' || LPAD(:T, 8, '0')); "
        "      K = 1; WHILE (K <= %4) DO BEGIN "
        "        IT = IT + 1; "
        "        INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
        "         IPS_VALUEBC, IPS_ST, IPS_VALUEICMS) "
        "        VALUES (:IT, :P, :T, :K, 1 + MOD(:P * 3 + :K * 29, %5), :K, 2.5, 2.5 * :K, IIF(:K = 5, 0, 2.5 * :K), "
        "         IIF(:K = 5, 'F', IIF(MOD(:K, 2) = 0, '07', '18')), IIF(:K = 5, 0, 0.45 * :K)); "
        "        K = K + 1; END "
        "      C = C + 1; END "
        "    DY = DY + 1; END "
        "  T = T + 1; END "
        "END").arg(kTerminals).arg(kDays).arg(kCoupons).arg(kCouponItems).arg(kProducts));
    // The connection used for seeding closes on return; main opens another for the measurements.
    return path;
}

// Shared by the timed runs and the section breakdown so that both describe the same work. Company
// and dates have to agree with those BareSelect binds, or the two sides would no longer cover the
// same rows.
SintegraRequest Request()
{
    SintegraRequest r;
    r.run.company = 1;
    r.run.start = kStart;
    r.run.end = kEnd;
    r.run.responsible = QStringLiteral("MARIA DA SILVA");
    r.run.inventoryStart = kStart;
    r.run.inventoryEnd = kEnd;
    return r;
}

// The rows each file is made of, read once each, as plain queries.
const char* const kCompanyRows =
    "SELECT E.COP_DOC, E.COP_INSESTADUAL, E.COP_NAME, C.CIT_NAME, C.CIT_UF, E.COP_TELEPHONE1, E.COP_ADDRESS, "
    "E.COP_NUMBER, E.COP_NEIGHBOR, E.COP_CEP FROM COMPANY E LEFT JOIN CITY C ON C.CIT_ID = E.CIT_ID WHERE E.COP_ID = :C";
// Yields one row per item, with the invoice, supplier and product repeated on each. The outer
// joins keep an item whose supplier has no city or which has no CFOP row; an inner join there
// would drop it and lighten the bare side. Both statement lists use this text, so an edit moves
// both ratios.
const char* const kPurchaseRows =
    "SELECT D.DVB_ID, D.DVB_NUMBER, D.DVB_STATUS, D.DVB_DATEDELIVERY, D.DVB_THIRD, D.DVB_MODELNFE, D.DVB_SERIE, "
    "D.DVB_VALUEBCICMSST, D.DVB_VALUEFCPST, D.DVB_VALUESEG, D.DVB_VALUEFRETE, D.DVB_VALUEDESP, D.DVB_PREPAID, "
    "S.SUP_DOC, S.SUP_INSESTADUAL, C.CIT_UF, F.CFO_CODE, I.IDB_CST, I.IDB_QUANTIDY, I.IDB_NCM, I.IDB_VALUETOT, "
    "I.IDB_VALUEUNITDISCOUNT, I.IDB_BCICMS, I.IDB_BCST, I.IDB_ALIQICMS, I.IDB_VALUEICMS, I.IDB_VALUEUNITICMSFONT, "
    "I.IDB_VALUEUNITIPIENTR, P.PRD_CODFISCAL, P.PRD_DESCRIPTION, P.PRD_EMBSALE "
    "FROM ITEMDRIVEBUY I JOIN DRIVEBUY D ON D.DVB_ID = I.DVB_ID JOIN SUPPLIER S ON S.SUP_ID = D.SUP_ID "
    "LEFT JOIN CITY C ON C.CIT_ID = S.CIT_ID JOIN PRODUCT P ON P.PRD_ID = I.PRD_ID "
    "LEFT JOIN CODEFISCOOPERATION F ON F.CFO_ID = I.CFO_ID "
    "WHERE D.COP_ID = :C AND D.DVB_DATEDELIVERY BETWEEN :S AND :E";
// With the default 50,000 documents this reads 125,000 purchase items, 125,000 sale items, 400
// reduction rows (200 with two rates each), 40,000 coupon items and 2,000 stock rows, besides the
// company. The stock query has no lower date, so it takes no :S.
const char* const kSintegraRows[] = {
    kCompanyRows, kPurchaseRows,
    "SELECT D.DVS_ID, D.DVS_NUMBER, D.DVS_STATUS, D.DVS_DATE, D.DVS_SERIE, D.DVS_VALUEICMSST, D.DVS_VALUEBCICMSST, "
    "D.DVS_VALUEDESP, D.DVS_VALUEFRETE, D.DVS_VALUESEG, P.PEO_DOC, P.PEO_INSESTADUAL, C.CIT_UF, F.CFO_CODE, "
    "I.IDS_CST, I.IDS_QUANTIDY, I.IDS_NCM, I.IDS_VALUETOT, I.IDS_VALUEDISCOUNT, I.IDS_BCICMS, I.IDS_BCST, "
    "I.IDS_ALIQICMS, I.IDS_ICMSSTDEBIT, I.IDS_VALUEICMS, I.IDS_ICMSST, I.IDS_VALUEIPI, R.PRD_CODFISCAL, "
    "R.PRD_DESCRIPTION, R.PRD_EMBSALE "
    "FROM ITEMDRIVESALE I JOIN DRIVESALE D ON D.DVS_ID = I.DVS_ID JOIN PEOPLE P ON P.PEO_ID = D.PEO_ID "
    "LEFT JOIN CITY C ON C.CIT_ID = P.CIT_ID JOIN PRODUCT R ON R.PRD_ID = I.PRD_ID "
    "LEFT JOIN CODEFISCOOPERATION F ON F.CFO_ID = I.CFO_ID "
    "WHERE D.COP_ID = :C AND D.DVS_DATE BETWEEN :S AND :E",
    "SELECT Z.SYS_DATE, Z.RDZ_ID, Z.PST_ID, Z.RDZ_NUMECF, Z.RDZ_NUMSERIE, Z.RDZ_COOINI, Z.RDZ_COO, Z.RDZ_CRZ, "
    "Z.RDZ_CRO, Z.RDZ_SALEBRT, Z.RDZ_SALETOT, Z.RDZ_CANCICMS, Z.RDZ_DSCTICMS, Z.RDZ_STICMS, Z.RDZ_ISEICMS, "
    "A.RDA_ALIQUOTA, A.RDA_TOTALAQTA FROM READZDAY Z LEFT JOIN READZALQTA A ON A.RDZ_ID = Z.RDZ_ID "
    "WHERE Z.COP_ID = :C AND Z.SYS_DATE BETWEEN :S AND :E",
    "SELECT S.SYS_DATE, S.POS_NUMBERSERECF, S.POS_COO, I.IPS_ID, I.IPS_QUANTIDY, I.IPS_VALUETOT, I.IPS_VALUEBC, "
    "I.IPS_ST, I.IPS_VALUEICMS, P.PRD_CODFISCAL, P.PRD_DESCRIPTION, P.PRD_EMBSALE, P.PRD_NCM "
    "FROM POINTSALE S JOIN ITEMPOINTSALE I ON I.POS_ID = S.POS_ID AND I.PST_ID = S.PST_ID "
    "JOIN PRODUCT P ON P.PRD_ID = I.PRD_ID WHERE S.COP_ID = :C AND S.SYS_DATE BETWEEN :S AND :E",
    "SELECT P.PRD_CODFISCAL, X.PRS_QTDE, R.PRP_PRICECUST FROM PRODUCTXSTOCK X JOIN PRODUCT P ON P.PRD_ID = X.PRD_ID "
    "LEFT JOIN PRICEPRODUCT R ON R.PRD_ID = P.PRD_ID WHERE X.COP_ID = :C AND X.SYS_DATE <= :E",
};
// Matches a request with purchases alone. If main switches on more of the file, the queries for
// those rows belong here too, or the ratio would compare unequal work.
const char* const kSpedRows[] = {kCompanyRows, kPurchaseRows};

// Runs the statements one after another and returns how many values came back in all. N is deduced
// from the array, so a list can grow without a separate count.
template <size_t N>
qint64 BareSelect(DbConnection& db, const char* const (&statements)[N])
{
    // The only names a statement may use: C for the company, S and E for the first and last day.
    const QVariantMap period{{QStringLiteral("C"), 1}, {QStringLiteral("S"), kStart}, {QStringLiteral("E"), kEnd}};
    qint64 values = 0;
    for (const char* sql : statements) {
        const QString text = QString::fromLatin1(sql);
        QVariantMap params;
        // Binds just the names that occur in the text: the company query gets C alone, the stock
        // query C and E. The test is a plain substring search, so a marker such as :CODE would
        // count as :C as well; new statements should keep to the three names.
        for (auto it = period.cbegin(); it != period.cend(); ++it)
            if (text.contains(QLatin1Char(':') + it.key()))
                params.insert(it.key(), it.value());
        const DbResult r = db.query(text, params);
        values += qint64(r.values().size());
    }
    return values;
}

// Taken from nanoseconds, so fractions of a millisecond survive where elapsed() would round to
// whole ones.
double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Where the writer's time goes: each section of the run on its own.
void PrintSections(DbConnection& db)
{
    // One file and one set of records serve all the sections, so each section finds the state the
    // earlier ones left. The order of the list below is therefore part of the measurement.
    sintegra::SintegraFile file;
    const SintegraRequest request = Request();
    SintegraInvoiceRecords records(db, file, request.run);
    // Refers into `request`, which has to outlive the lambdas that use it.
    const SintegraRun& r = request.run;
    // Building the list only stores the lambdas; nothing runs until the loop below. The rows are
    // processed ahead of the records, and build() stands last so that its time covers the layout
    // of what the run has gathered.
    const std::pair<const char*, std::function<void()>> sections[] = {
        {"company, 10, 11", [&] { records.LoadCompany(); records.FillRecord10(); records.FillRecord11(); }},
        {"purchase rows", [&] { records.ProcessBuy(r.company, r.start, 0, r.end); }},
        {"sale rows", [&] { records.ProcessSale(r.company, r.start, 0, r.end); }},
        {"50", [&] { records.AddRecord50Buy(); records.AddRecord50Sale(); }},
        {"51", [&] { records.AddRecord51Buy(); records.AddRecord51Sale(); }},
        {"53", [&] { records.AddRecord53Buy(); records.AddRecord53Sale(); }},
        {"54 purchases", [&] { records.AddRecord54Buy(); }},
        {"54 sales", [&] { records.AddRecord54Sale(); }},
        {"60M, 60A", [&] { records.AddRecord60M(); }},
        {"serials", [&] { records.UpdateCounterSerials(); }},
        {"60D", [&] { records.AddRecord60D(); }},
        {"60I", [&] { records.AddRecord60I(); }},
        {"60R", [&] { records.AddRecord60R(); }},
        {"70", [&] { records.AddRecord70(); }},
        {"74", [&] { records.AddRecord74(); }},
        {"ordering and layout", [&] { (void)file.build(); }},
    };
    std::printf("the run's sections:\n");
    // Every section runs once, so these times are rougher than the best-of-rounds figures. Ms(t)
    // is evaluated before printf is entered, which keeps the printing out of the time.
    for (const auto& [name, section] : sections) {
        QElapsedTimer t;
        t.start();
        section();
        std::printf("  %-22s : %9.1f ms\n", name, Ms(t));
    }
}

// One file against the bare reads of its rows plus writing its bytes raw, in turns.
template <size_t N>
void Compare(DbConnection& db, int rounds, const char* file, const char* routine, const QString& raw,
             const char* const (&rows)[N], const std::function<OutcomeWith<QString>()>& write, const QString& keep)
{
    // Larger than any real round, so the first one replaces it. At least one round is needed for
    // meaningful figures, which main ensures.
    double writer = 1e18, bare = 1e18;
    QByteArray content;
    qint64 values = 0;
    // The writer has to go first in a round: the bare side writes the bytes of the writer's file,
    // and these are known only after its first run.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        const OutcomeWith<QString> written = write();
        // Read at once, before the outcome is checked and the file read back, so neither is
        // charged to the writer.
        const double w = Ms(t);
        if (!written.ok()) {
            std::fprintf(stderr, "%s: %s\n", file, qPrintable(written.message));
            std::exit(1);
        }
        writer = std::min(writer, w);
        // Done in the first round only, as long as the file isn't empty; later rounds reuse these
        // bytes.
        if (content.isEmpty()) {
            QFile f(written.value);
            Check(f.open(QIODevice::ReadOnly), "cannot read the file back");
            content = f.readAll();
            if (!keep.isEmpty()) {
                // The copy keeps the written file's own name. The folder must exist already,
                // because opening a QFile doesn't create one, and a copy of the same name is
                // overwritten.
                QFile copy(keep + QLatin1Char('/') + QFileInfo(written.value).fileName());
                Check(copy.open(QIODevice::WriteOnly | QIODevice::Truncate) && copy.write(content) == content.size(),
                      "cannot keep the file");
            }
        }
        // From here to close() everything counts for the bare side: the queries, opening the file,
        // and writing it.
        t.restart();
        // Assigned, not added up, so the printed figure is that of one round.
        values = BareSelect(db, rows);
        // The same path serves every round and both files; truncating it keeps a shorter file from
        // retaining the tail of a longer one.
        QFile f(raw);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the raw file");
        f.write(content);
        // Closed inside the clock, since buffered bytes are handed to the system only then.
        f.close();
        bare = std::min(bare, Ms(t));
    }
    std::printf("%s file: %lld lines, %lld bytes; bare side read %lld values\n", file, qlonglong(content.count('\n')),
                qlonglong(content.size()), qlonglong(values));
    std::printf("  %-30s : %9.1f ms\n", routine, writer);
    std::printf("  %-30s : %9.1f ms\n", "bare SELECT + raw write", bare);
    // A writer at 1500 ms against 1200 ms prints 1.25 x. The floor of 0.001 ms avoids a division
    // by zero, and the joined label lives until printf returns.
    std::printf("  %-30s : %9.2f x  (aim <= 1.5)\n", (QByteArray(file) + " / bare").constData(), writer / std::max(bare, 0.001));
}

} // namespace

// Builds the shop once, then measures Sintegra, its sections and SPED Fiscal in turn over one
// connection.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that isn't a number converts to 0 and is raised to 2, the least that gives one purchase
    // and one sale.
    const int documents = std::max(2, app.arguments().value(1, QStringLiteral("50000")).toInt());
    const int rounds = std::max(1, app.arguments().value(2, QStringLiteral("3")).toInt());
    // Empty when no third argument is given, which turns the copying off.
    const QString keep = app.arguments().value(3);
    // Declared ahead of all that works inside it, so on a normal return the folder is removed only
    // after the connection has closed.
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    MessageRecorder boxes;

    QElapsedTimer build;
    build.start();
    const QString shop = buildShop(home.path(), documents);
    // The reductions come to 10 * 20 = 200 and the coupon items to 200 * 40 * 5 = 40,000, whatever
    // the document count.
    std::printf("%d invoices of 5 items, %d Z reductions with %d coupon items written in %.1f s\n", documents,
                kTerminals * kDays, kTerminals * kDays * kCoupons * kCouponItems, double(build.elapsed()) / 1000.0);

    try {
        DbConnection db(Params(shop));
        const QString out = home.path() + QStringLiteral("/out");
        // Kept apart from the writers' output folder, so the raw writes never touch a file that is
        // being measured.
        const QString raw = home.path() + QStringLiteral("/raw.txt");
        Compare(db, rounds, "Sintegra", "WriteSintegraFile", raw, kSintegraRows, [&] {
            // Made afresh in each round, so no change to a request can carry over into the next.
            SintegraRequest request = Request();
            return WriteSintegraFile(db, request, out);
        }, keep);
        // Placed after the timed rounds, so the breakdown can't disturb the Sintegra comparison.
        PrintSections(db);
        Compare(db, rounds, "SPED Fiscal", "GenerateSpedFiscal", raw, kSpedRows, [&] {
            // Only purchases are asked for, in step with the two queries of kSpedRows.
            SpedFiscalRequest request;
            request.company = 1;
            request.start = kStart;
            request.end = kEnd;
            request.purchases = true;
            return GenerateSpedFiscal(db, request, out);
        }, keep);
    } catch (const TivraError& e) {
        // Returning, instead of calling exit, lets the destructors run, so the temporary folder
        // goes away after a failed query too.
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
