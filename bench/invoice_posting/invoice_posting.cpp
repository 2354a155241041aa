// Sales invoices on a large catalogue, two figures:
//  1. items added through the item's tax service (the product entered: the rule of
//     its figure and its fiscal data, the table price, the taxes; then the post's
//     checks, the stock among them, and the item posted) beside the bare fiscal-data
//     query that choice needs, prepared once and run as a plain query through
//     platform/db (aim: at most 1.3 times);
//  2. "Gravar" of a 100-item invoice paid in three instalments that covers a sales
//     order (the links checked, the header's checks and lookups, the totals, the
//     instalments, receivables and stock debits, every key in one draw, one apply with
//     the order's receivable moved to the invoice and the terminals' copies dropped)
//     beside plain prepared inserts of the same rows (the invoice, its items,
//     instalments, receivables, stock debits and link, every column that holds a
//     value) in one transaction through platform/db (aim: at most 2 times).
// 200,000 products over 2,000 fiscal figures with 20,000 rules are written first.
// Each pair runs in alternating rounds, so that other work on a shared machine weighs
// on both sides alike. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_invoice_posting [products] [invoices] [items]

#include "bench/support/StoredRows.h"
#include "bench/support/ShopBench.h"
#include "core/base/MessageRecorder.h"
#include "core/session/Session.h"
#include "invoicing/DriveSaleHeader.h"
#include "invoicing/DriveSalePosting.h"
#include "invoicing/ItemDriveSaleEntry.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "registrations/FiscalRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::CreateSchemaDatabase;
using ShopBench::Params;
using ShopBench::PlainPostings;
using ShopBench::StoredRows;

constexpr int kItems = 100;
constexpr int kRounds = 10;
constexpr int kFigures = 2000;
constexpr int kOrder = 1;
const char* const kStates[] = {"PR", "SP", "RJ", "SC", "MG"};

qint64 priceOf(int product)
{
    return 190 + (product % 50) * 10;
}
// Products spread over the catalogue, the same for both sides.
int soldProduct(int n, int products)
{
    return 1 + int((qint64(n) * 7919) % products);
}

QString buildShop(const QString& home, int products)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'CURITIBA', 'PR', 4106902)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, CIT_ID, COP_STATUS, COP_REGFED, COP_MODEEMISSION) "
             "VALUES (1, 'LOJA', 'LOJA', 1, 'A', 'LR', 'NORMAL')",
             "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, COP_ID) VALUES (1, '55', 'NFE', 1, 1)",
             "UPDATE COMPANY SET TNF_ID = 1",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA', 'MARIA', 'A', 1)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_OUTPUT) "
             "VALUES (2, 'BOLETO 3X', 'A', 3, 30, 'S')",
             "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS) VALUES (1, 'JOAO', 1, 'A')",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE, PEO_CEP, "
             "PEO_CONSCONT, PEO_OPTSIMPLES) VALUES (1, 'ANA', 'RUA A', '1', '12345678909', 1, 'A', 0, '80010000', 'N', 'N')",
             "INSERT INTO PEOPLEDELIVERY (PPD_ID, PEO_ID, PPD_ADDRESS, PPD_NUMBER, CIT_ID) VALUES (1, 1, 'RUA A', '1', 1)",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, "
             "TPT_FIELDPRICE, COP_ID) VALUES (1, 'VENDA', 'A', 'S', 'S', 2, 3, 1)",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_TYPEOPERATION, "
             "TPT_FIELDPRICE, COP_ID) VALUES (10, 'PEDIDO', 'A', 'S', 'S', 4, 3, 1)",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (2, '6102', 'VENDA FORA')",
             "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (1, 1, 'A')",
             "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (1, 10, 'GERAL')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
             "INSERT INTO ORDERSALE (ODS_ID, PEO_ID, PAY_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, ODS_STATUS, COP_ID, TPT_ID, "
             "ODS_VALUETOTGERAL) VALUES (1, 1, 2, 1, CURRENT_DATE, CURRENT_DATE, 'O', 1, 10, 100)",
             "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, ODS_ID, PEO_ID, ACR_VALUE, ACR_STATUS) "
             "VALUES (1, 1, 1, 1, 1, 100, 'O')",
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('ACR_ID', 10, 'A')",
             "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRS_ID', 1000000, 'A')",
         })
        db.execute(QString::fromLatin1(sql));
    for (const char* p : {"COMPANY=1", "PAYMENT=0", "FIRSTPAY=1", "NOTCHECKSTOCK=0", "CHECKLIMITPEOPLE=1",
                          "WARNTITLEPAY=0", "REPLICATELASTPRICE=0", "PISCOFINSLUCROBRUTO=0", "FORCETRANSP=0"}) {
        const QStringList kv = QString::fromLatin1(p).split(QLatin1Char('='));
        db.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                  "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :C, :V, 'A', CURRENT_DATE, 'ADM', 1)"),
                   {{QStringLiteral("C"), kv[0]}, {QStringLiteral("V"), kv[1]}});
    }
    // The figures with ten rules each (five destinations, two finalities; the shop's
    // own state and finality 2 is the one that prices), the catalogue with a stock
    // credit for every product, and the approximate taxes of a thousand NCMs, in one
    // transaction.
    DbTransaction tx = db.begin();
    DbStatement figure = db.prepare(QStringLiteral(
        "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (:ID, :D, 'A')"));
    DbStatement rule = db.prepare(QStringLiteral(
        "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, "
        "IFG_OPERATION, IFG_ALIQUOTA, IFG_STATUS) VALUES (:ID, :FGA, 1, 'PR', :DEST, :CFO, :FIN, '00', 18, 'A')"));
    int ruleId = 0;
    for (int f = 1; f <= kFigures; ++f) {
        figure.execute(tx, QVariantList{f, QStringLiteral("FIGURA %1").arg(f)});
        for (const char* state : kStates)
            for (const char* finality : {"2", "14"})
                rule.execute(tx, QVariantList{++ruleId, f, QString::fromLatin1(state),
                                              QLatin1String(state) == QLatin1String("PR") ? 1 : 2, QString::fromLatin1(finality)});
    }
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_NCM, PRD_STATUS, "
        "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_TYPEDISCOUNT, PRD_VALUEDISCOUNT, PRD_EMBSALE, PRD_ORIGEM, PRD_SERVICE, "
        "PRD_PSOLIQUIDO, PRD_PSOBRUTO, PRD_IPI) "
        "VALUES (:ID, 1, 1, :FGA, :D, :EAN, :NCM, 'A', 'S', :P, 'P', 10, 'UND', 'NC', 'N', 1, 1.1, 0)"));
    DbStatement stock = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) VALUES (:ID, :ID, 1000, 'A', 'C', 1)"));
    for (int p = 1; p <= products; ++p) {
        product.execute(tx, QVariantList{p, 1 + (p - 1) % kFigures, QStringLiteral("PRODUTO %1").arg(p),
                                         QStringLiteral("78%1").arg(p, 11, 10, QLatin1Char('0')),
                                         QStringLiteral("1006%1").arg(p % 1000, 4, 10, QLatin1Char('0')),
                                         QVariant::fromValue(Cents(priceOf(p)))});
        stock.execute(tx, QVariantList{p});
    }
    DbStatement tribute = db.prepare(QStringLiteral(
        "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (:ID, 'NCM', :NCM, 12)"));
    for (int n = 0; n < 1000; ++n)
        tribute.execute(tx, QVariantList{n + 1, QStringLiteral("1006%1").arg(n, 4, 10, QLatin1Char('0'))});
    tx.commit();
    db.close();
    return path;
}

// The invoice module on a connection of its own, as the window runs it.
class Modules
{
public:
    explicit Modules(const QString& path) : db(Params(path)), dm(db), entry(dm) {}

    // A new invoice whose header went through the lookups, as keyed, covering the order.
    void newInvoice()
    {
        dm.StartNewInvoice(1, QStringLiteral("MARIA"));
        ClientDataSet* sale = dm.cdsDriveSale;
        Check(LoadDriveSaleHeader(dm, DriveSaleKey::Company).ok(), "company");
        const auto keyed = [&](const char* field, int code, DriveSaleKey kind) {
            sale->FieldByName(QString::fromLatin1(field))->setAsInteger(code);
            Check(LoadDriveSaleHeader(dm, kind).ok(), field);
        };
        keyed("TPT_ID", 1, DriveSaleKey::TypeOperation);
        keyed("PEO_ID", 1, DriveSaleKey::Customer);
        keyed("PAY_ID", 2, DriveSaleKey::Payment);
        keyed("SLM_ID", 1, DriveSaleKey::Salesman);
        ClientDataSet* links = dm.cdsDrivexOrderxPoint;
        links->Append();
        links->FieldByName(QStringLiteral("DOP_ID"))->setAsInteger(-1);
        links->FieldByName(QStringLiteral("DOP_STATUS"))->setAsString(QStringLiteral("A"));
        links->FieldByName(QStringLiteral("ODS_ID"))->setAsInteger(kOrder);
        links->FieldByName(QStringLiteral("PGTO_ODS"))->setAsInteger(2);
        links->Post();
    }
    // "Incluir": the row the editor works on.
    void appendItem() { dm.AppendItemRow(); }
    // The product entered, three units, "Gravar".
    void runItemService(int product)
    {
        dm.cdsItemDriveSale->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(product);
        Check(entry.ProductEntered().ok(), "the product has no fiscal data");
        dm.cdsItemDriveSale->FieldByName(QStringLiteral("IDS_QUANTIDY"))->setAsMoney(Money::fromInt(3));
        const Outcome posted = entry.PostItem();
        Check(posted.ok(), qPrintable(posted.text()));
    }

    DbConnection db;
    TDmDriveSale dm;
    ItemDriveSaleEntry entry;
    DriveSaleFormState form;
};

const char* const kInvoiceTables[][2] = {
    {"DRIVESALE", "DVS_ID"},         {"ITEMDRIVESALE", "DVS_ID"},   {"DRIVESALEXPAYMENT", "DVS_ID"},
    {"ACCOUNTRECEIVABLE", "DVS_ID"}, {"PRODUCTXSTOCK", "DVS_ID"},   {"DRIVESALEXORDERXPOINT", "DVS_ID"},
};

// Figure 2, the routine: "Gravar" of invoices keyed beforehand (outside the clock);
// what each stored is read back afterwards for the plain side to write again.
class RoutinePostings
{
public:
    explicit RoutinePostings(const QString& path) : m(path) { m.form.userId = 1; }

    QList<StoredRows> stored;

    qint64 run(int invoices, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int i = 0; i < invoices; ++i, ++m_done) {
            m.newInvoice();
            for (int k = 0; k < kItems; ++k) {
                m.appendItem();
                m.runItemService(soldProduct(m_done * kItems + k, products));
            }
            t.start();
            DriveSalePosting posting(m.dm, m.form);
            const OutcomeWith<int> r = posting.Post({});
            elapsed += t.nsecsElapsed();
            Check(r.ok(), qPrintable(r.text()));
            StoredRows rows;
            for (const auto& table : kInvoiceTables) {
                // The order's own receivable moved to the invoice; the plain side
                // writes the invoice's own rows.
                const QString own = QLatin1String(table[0]) == QLatin1String("ACCOUNTRECEIVABLE")
                                        ? QStringLiteral(" AND ODS_ID IS NULL")
                                        : QString();
                rows.append({QString::fromLatin1(table[0]),
                                    m.db.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = :ID%3")
                                                   .arg(QLatin1String(table[0]), QLatin1String(table[1]), own),
                                               {{QStringLiteral("ID"), r.value}})});
            }
            stored.append(rows);
        }
        return elapsed;
    }

private:
    Modules m;
    int m_done = 0;
};

// Figure 1, the routine: items through the tax service, each row appended outside the
// clock, a new invoice every kItems items.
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
                m.dm.Discard();
                m.newInvoice();
            }
            m.appendItem();
            t.start();
            m.runItemService(soldProduct(m_done, products));
            elapsed += t.nsecsElapsed();
        }
        return elapsed;
    }

private:
    Modules m;
    int m_done = 0;
};

// Figure 1, the bare side: the fiscal-data question of the same products, prepared
// once, each run as a plain query through platform/db.
class BareFiscalData
{
public:
    explicit BareFiscalData(const QString& path) : m_db(Params(path))
    {
        FiscalRuleCriteria c;
        c.companyId = 1;
        c.origin = QStringLiteral("PR");
        c.destination = QStringLiteral("PR");
        c.operationTypeId = 1;
        c.excludedFinalities = {14, 16, 17, 19};
        m_params = {{QStringLiteral("COP_ID"), 1}, {QStringLiteral("FIELD_PRICE"), 3}};
        m_query = std::make_unique<DbStatement>(m_db.prepare(ItemDriveSaleEntry::FiscalDataSql(c, m_params)));
    }

    qint64 run(int count, int products)
    {
        qint64 elapsed = 0;
        QElapsedTimer t;
        for (int n = 0; n < count; ++n, ++m_done) {
            m_params.insert(QStringLiteral("PRD_ID"), soldProduct(m_done, products));
            t.start();
            const DbResult r = m_query->query(m_params);
            elapsed += t.nsecsElapsed();
            Check(r.rowCount() == 1 && !r.isNull(0, 22), "no fiscal data");
        }
        return elapsed;
    }

private:
    DbConnection m_db;
    QVariantMap m_params;
    std::unique_ptr<DbStatement> m_query;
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
    const int products = std::max(kFigures, app.arguments().value(1, QStringLiteral("200000")).toInt());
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
    std::printf("catalogue of %d products and %d fiscal-figure rules written in %.1f s\n", products, kFigures * 10,
                double(build.elapsed()) / 1000.0);
    const QString viaRoutine = home.path() + QStringLiteral("/routine.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    Check(QFile::copy(shop, viaRoutine) && QFile::copy(shop, viaPlain), "cannot copy the database");
    CurrentSession().logOn(viaRoutine, {1, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1}, {1, QString()});
    try {
        qint64 routine = 0;
        qint64 bare = 0;
        {
            RoutineItems routineSide(viaRoutine);
            BareFiscalData bareSide(viaPlain);
            routineSide.run(kItems, products);
            bareSide.run(kItems, products);
            for (int round = 0; round < kRounds; ++round) {
                routine += routineSide.run(items / kRounds, products);
                bare += bareSide.run(items / kRounds, products);
            }
        }
        std::printf("%d items through the item's tax service, in %d alternating rounds\n", items, kRounds);
        std::printf("  tax service            : %8.1f us per item\n", ms(routine) * 1000.0 / items);
        std::printf("  bare fiscal-data query : %8.1f us per item\n", ms(bare) * 1000.0 / items);
        std::printf("  service / query        : %8.2f x  (aim <= 1.3)\n", double(routine) / double(std::max<qint64>(bare, 1)));

        qint64 posting = 0;
        qint64 plain = 0;
        {
            RoutinePostings routineSide(viaRoutine);
            PlainPostings plainSide(Params(viaPlain));
            routineSide.run(1, products);
            plainSide.run(routineSide.stored);
            const int perRound = std::max(1, invoices / kRounds);
            for (int done = 0; done < invoices; done += perRound) {
                const int n = std::min(perRound, invoices - done);
                routineSide.stored.clear();
                posting += routineSide.run(n, products);
                plain += plainSide.run(routineSide.stored);
            }
        }
        std::printf("saving %d invoices of %d items in three instalments, in alternating rounds\n", invoices, kItems);
        std::printf("  save chain             : %8.2f ms per invoice\n", ms(posting) / invoices);
        std::printf("  plain prepared inserts : %8.2f ms per invoice\n", ms(plain) / invoices);
        std::printf("  save / plain           : %8.2f x  (aim <= 2)\n", double(posting) / double(std::max<qint64>(plain, 1)));
        if (boxes.count() > 0)
            std::printf("  (%d boxes answered; last: %s)\n", boxes.count(), qPrintable(boxes.last().text));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    CurrentSession().clear();
    return 0;
}
