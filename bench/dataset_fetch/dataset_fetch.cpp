// bench_dataset_fetch: the client dataset against hand-written loops on the vendor
// interfaces, on one embedded database in a scratch folder:
//   - opening a client dataset on 100,000 rows of ten mixed columns (all rows
//     fetched into its records), against a prepared cursor that copies every value
//     into plain structs;
//   - applying 10,000 inserted records of a client dataset (one transaction, one
//     prepared INSERT reused), against a prepared IStatement with a hand-filled
//     message in one transaction.
// Prints the best of three runs of each and the ratio to the raw loop.
#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <firebird/Interface.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Firebird;

namespace {

constexpr int FetchRows = 100000;
constexpr int InsertRows = 10000;

const char* const selectSql =
    "SELECT ID, QTY, CODE, PRICE, COST, SOLD, DUE, NAME, UNIT, STATUS FROM ITEMS ORDER BY ID";

double bestOf3(const std::function<void()>& run)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Everything a raw loop needs of one attachment.
struct Raw {
    IMaster* master = fb_get_master_interface();
    IStatus* st0 = master->getStatus();
    ThrowStatusWrapper st{st0};
    IAttachment* att = nullptr;

    explicit Raw(const QString& path)
    {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        IProvider* prov = master->getDispatcher();
        att = prov->attachDatabase(&st, path.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        prov->release();
        dpb->dispose();
    }
    ~Raw()
    {
        att->detach(&st);
        st0->dispose();
    }
    ITransaction* begin()
    {
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
        return att->startTransaction(&st, sizeof tpb, tpb);
    }
};

// The plain row a hand-written loop fills.
struct PlainRow {
    int id, qty;
    long long code, price, cost;
    int sold, due;
    std::string name, unit, status;
    bool nullPrice;
};

void rawFetch(Raw& raw, std::vector<PlainRow>& out)
{
    out.clear();
    ITransaction* tra = raw.begin();
    IStatement* stmt = raw.att->prepare(&raw.st, tra, 0, selectSql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&raw.st);
    std::vector<unsigned> off(10), nul(10);
    for (unsigned i = 0; i < 10; ++i) {
        off[i] = meta->getOffset(&raw.st, i);
        nul[i] = meta->getNullOffset(&raw.st, i);
    }
    std::vector<unsigned char> buf(meta->getMessageLength(&raw.st));
    IResultSet* rs = stmt->openCursor(&raw.st, tra, nullptr, nullptr, meta, 0);
    auto get = [&](auto& v, int i) { std::memcpy(&v, buf.data() + off[i], sizeof v); };
    auto text = [&](int i, bool varying, unsigned len) {
        const unsigned char* p = buf.data() + off[i];
        if (varying) {
            unsigned short n;
            std::memcpy(&n, p, 2);
            return std::string(reinterpret_cast<const char*>(p + 2), n);
        }
        return std::string(reinterpret_cast<const char*>(p), len);
    };
    const unsigned unitLen = meta->getLength(&raw.st, 8), statusLen = meta->getLength(&raw.st, 9);
    while (rs->fetchNext(&raw.st, buf.data()) == IStatus::RESULT_OK) {
        PlainRow r;
        get(r.id, 0);
        get(r.qty, 1);
        get(r.code, 2);
        int price32;
        get(price32, 3);
        r.price = price32;
        short n;
        std::memcpy(&n, buf.data() + nul[3], 2);
        r.nullPrice = n != 0;
        get(r.cost, 4);
        get(r.sold, 5);
        get(r.due, 6);
        r.name = text(7, true, 0);
        r.unit = text(8, false, unitLen);
        r.status = text(9, false, statusLen);
        out.push_back(std::move(r));
    }
    rs->close(&raw.st);
    meta->release();
    stmt->free(&raw.st);
    tra->commit(&raw.st);
}

void rawInsert(Raw& raw, int firstId)
{
    ITransaction* tra = raw.begin();
    IStatement* stmt = raw.att->prepare(&raw.st, tra, 0,
                                        "INSERT INTO TARGET (ID, QTY, CODE, PRICE, COST, SOLD, DUE, NAME, UNIT, STATUS) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                        3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* raw0 = stmt->getInputMetadata(&raw.st);
    IMetadataBuilder* b = raw0->getBuilder(&raw.st);
    b->setType(&raw.st, 8, SQL_VARYING);
    b->setType(&raw.st, 9, SQL_VARYING);
    IMessageMetadata* meta = b->getMetadata(&raw.st);
    b->release();
    raw0->release();
    std::vector<unsigned> off(10), nul(10);
    for (unsigned i = 0; i < 10; ++i) {
        off[i] = meta->getOffset(&raw.st, i);
        nul[i] = meta->getNullOffset(&raw.st, i);
    }
    std::vector<unsigned char> buf(meta->getMessageLength(&raw.st), 0);
    auto put = [&](int i, const auto& v) { std::memcpy(buf.data() + off[i], &v, sizeof v); };
    auto putText = [&](int i, const std::string& s) {
        const unsigned short n = (unsigned short)s.size();
        std::memcpy(buf.data() + off[i], &n, 2);
        std::memcpy(buf.data() + off[i] + 2, s.data(), n);
    };
    const int today = int(QDate::currentDate().toJulianDay() - 2400001);
    for (int k = 0; k < InsertRows; ++k) {
        const int id = firstId + k;
        put(0, id);
        put(1, int(k % 50));
        put(2, (long long)id * 1000);
        put(3, int(1990 + k));
        put(4, (long long)(123456 + k));
        put(5, today);
        put(6, today + 30);
        putText(7, "Produto " + std::to_string(k));
        putText(8, "UN");
        putText(9, "A");
        for (unsigned i = 0; i < 10; ++i)
            std::memset(buf.data() + nul[i], 0, 2);
        stmt->execute(&raw.st, tra, meta, buf.data(), nullptr, nullptr);
    }
    meta->release();
    stmt->free(&raw.st);
    tra->commit(&raw.st);
}

// Appends InsertRows records to an open (empty) dataset over TARGET.
void appendRecords(ClientDataSet& cds, int firstId)
{
    const QDate today = QDate::currentDate();
    const QDate due = today.addDays(30);
    DataField* f[10];
    const char* names[] = {"ID", "QTY", "CODE", "PRICE", "COST", "SOLD", "DUE", "NAME", "UNIT", "STATUS"};
    for (int i = 0; i < 10; ++i)
        f[i] = cds.FieldByName(QLatin1String(names[i]));
    for (int k = 0; k < InsertRows; ++k) {
        const int id = firstId + k;
        cds.Append();
        f[0]->setAsInteger(id);
        f[1]->setAsInteger(k % 50);
        f[2]->setAsLargeInt(qlonglong(id) * 1000);
        f[3]->setAsMoney(Money::fromScaled(1990 + k, 2));
        f[4]->setAsMoney(Money::fromUnits(123456 + k));
        f[5]->setAsDate(today);
        f[6]->setAsDate(due);
        f[7]->setAsString(QStringLiteral("Produto %1").arg(k));
        f[8]->setAsString(QStringLiteral("UN"));
        f[9]->setAsString(QStringLiteral("A"));
        cds.Post();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TIVRA_HOME", QFile::encodeName(dir.path()));
    QString error;
    if (!EnsureEmbeddedFirebird(&error)) {
        std::fprintf(stderr, "Firebird root: %s\n", qPrintable(error));
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    if (!CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error)) {
        std::fprintf(stderr, "create: %s\n", qPrintable(error));
        return 1;
    }
    try {
        DbConnectionParams p;
        p.database = path;
        p.user = QStringLiteral("SYSDBA");
        DbConnection db(p);
        const char* columns = "(ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, CODE BIGINT, PRICE DECIMAL(9,2), "
                              "COST NUMERIC(18,4), SOLD DATE, DUE DATE, NAME VARCHAR(40), UNIT CHAR(2), STATUS CHAR(1))";
        db.execute(QStringLiteral("CREATE TABLE ITEMS ") + QLatin1String(columns));
        db.execute(QStringLiteral("CREATE TABLE TARGET ") + QLatin1String(columns));
        db.execute(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "INSERT INTO ITEMS VALUES (:I, MOD(:I, 97), :I * 1000, IIF(MOD(:I, 10) = 0, NULL, MOD(:I, 5000) / 100.0), "
            ":I / 7.0, DATEADD(MOD(:I, 365) DAY TO DATE '2025-01-01'), DATEADD(MOD(:I, 365) + 30 DAY TO DATE '2025-01-01'), "
            "'Produto ' || :I, 'UN', 'A'); I = I + 1; END END").arg(FetchRows));

        Raw raw(path);
        std::vector<PlainRow> plain;
        plain.reserve(FetchRows);
        const double tRaw = bestOf3([&] { rawFetch(raw, plain); });

        SqlQuery query;
        query.SetConnection(&db);
        query.SetSQL(QString::fromLatin1(selectSql));
        SqlProvider provider;
        provider.SetDataSet(&query);
        ClientDataSet cds;
        cds.SetProvider(&provider);
        int rows = 0;
        const double tOpen = bestOf3([&] {
            cds.Close();
            cds.Open();
            rows = cds.RecordCount();
        });
        cds.Close();

        // The first raw run warms the engine's page cache for everyone; measured again
        // last so neither side profits from going second.
        const double tRawAgain = bestOf3([&] { rawFetch(raw, plain); });
        const double tRawBest = std::min(tRaw, tRawAgain);

        int nextId = 1;
        const double tRawIns = bestOf3([&] {
            rawInsert(raw, nextId);
            nextId += InsertRows;
        });

        SqlQuery target;
        target.SetConnection(&db);
        target.SetSQL(QStringLiteral("SELECT ID, QTY, CODE, PRICE, COST, SOLD, DUE, NAME, UNIT, STATUS FROM TARGET WHERE ID = :ID"));
        SqlProvider targetProvider;
        targetProvider.SetDataSet(&target);
        ClientDataSet out;
        out.SetProvider(&targetProvider);
        out.SetParam(QStringLiteral("ID"), -1);
        double tAppend = 1e18;
        double tApply = 1e18;
        for (int run = 0; run < 3; ++run) {
            out.Close();
            out.Open();
            QElapsedTimer t;
            t.start();
            appendRecords(out, nextId);
            tAppend = std::min(tAppend, double(t.nsecsElapsed()) / 1e6);
            t.restart();
            if (out.ApplyUpdates(0) != 0)
                std::printf("  apply failed\n");
            tApply = std::min(tApply, double(t.nsecsElapsed()) / 1e6);
            nextId += InsertRows;
        }

        std::printf("bench_dataset_fetch: embedded Firebird, %d rows of 10 columns (int, int, bigint, decimal(9,2), "
                    "numeric(18,4), date, date, varchar(40), char(2), char(1)); best of 3\n",
                    FetchRows);
        std::printf("  fetch raw API (plain structs)          %9.1f ms  (%zu rows)\n", tRawBest, plain.size());
        std::printf("  open ClientDataSet (all rows fetched)  %9.1f ms  (%d rows)  ratio %.2f\n", tOpen, rows, tOpen / tRawBest);
        std::printf("  insert raw API prepared, one tx        %9.1f ms  (%d rows)\n", tRawIns, InsertRows);
        std::printf("  ClientDataSet ApplyUpdates of inserts  %9.1f ms  (%d rows)  ratio %.2f\n", tApply, InsertRows, tApply / tRawIns);
        std::printf("  (appending them in memory first        %9.1f ms)\n", tAppend);
        const qlonglong total = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM TARGET")).toLongLong();
        if (total != qlonglong(6) * InsertRows)
            std::printf("  unexpected TARGET row count %lld\n", total);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const DataSetError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const FbException& e) {
        char buf[512];
        fb_get_master_interface()->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
        std::fprintf(stderr, "%s\n", buf);
        return 1;
    }
    return 0;
}
