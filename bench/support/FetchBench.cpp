/*
 * Prepares a scratch Firebird database and runs hand-written loops on it through the client's own
 * interface. A caller creates the database, connects, and calls CreateTables before either loop.
 * RawFetch and RawInsert each learn the column offsets from the statement's metadata once, then
 * only copy bytes per row, in one transaction that they commit themselves.
 */
#include "bench/support/FetchBench.h"

#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Firebird;

namespace FetchBench {

// RawFetch addresses these columns by position, from ID at 0 to STATUS at 9, so a change of order
// here must be made there too.
const char* const SelectSql =
    "SELECT ID, QTY, CODE, PRICE, COST, SOLD, DUE, NAME, UNIT, STATUS FROM ITEMS ORDER BY ID";

double TimeMs(const std::function<void()>& run)
{
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

double BestOf3(const std::function<void()>& run)
{
    // Starts above any real time so that the first run replaces it; runs of 12.0, 10.5 and 11.0 ms
    // give 10.5. The work is called three times and must bear repeating.
    double best = 1e18;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, TimeMs(run));
    return best;
}

QString CreateScratchDatabase(const QTemporaryDir& dir)
{
    // This changes the environment of the whole process and stays set after the return.
    qputenv("TIVRA_HOME", QFile::encodeName(dir.path()));
    QString error;
    if (!EnsureEmbeddedFirebird(&error)) {
        std::fprintf(stderr, "Firebird root: %s\n", qPrintable(error));
        return QString();
    }
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    if (!CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error)) {
        std::fprintf(stderr, "create: %s\n", qPrintable(error));
        return QString();
    }
    return path;
}

void CreateTables(DbConnection& db)
{
    const char* columns = "(ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, CODE BIGINT, PRICE DECIMAL(9,2), "
                          "COST NUMERIC(18,4), SOLD DATE, DUE DATE, NAME VARCHAR(40), UNIT CHAR(2), STATUS CHAR(1))";
    db.execute(QStringLiteral("CREATE TABLE ITEMS ") + QLatin1String(columns));
    db.execute(QStringLiteral("CREATE TABLE TARGET ") + QLatin1String(columns));
    // The loop runs inside the engine, so no row crosses the client. Ids go from 0 to FetchRows -
    // 1. Row 1230 gets QTY 66 (1230 mod 97), a NULL price because it is a multiple of 10, SOLD 135
    // days after 1 January 2025 and DUE 30 days after that.
    db.execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
        "INSERT INTO ITEMS VALUES (:I, MOD(:I, 97), :I * 1000, IIF(MOD(:I, 10) = 0, NULL, MOD(:I, 5000) / 100.0), "
        ":I / 7.0, DATEADD(MOD(:I, 365) DAY TO DATE '2025-01-01'), DATEADD(MOD(:I, 365) + 30 DAY TO DATE '2025-01-01'), "
        "'Produto ' || :I, 'UN', 'A'); I = I + 1; END END").arg(FetchRows));
}

void RawFetch(RawAttachment& raw, std::vector<PlainRow>& out)
{
    // clear() keeps the capacity, so a repeated run into the same vector does not pay for its
    // growth again.
    out.clear();
    ITransaction* tra = raw.begin();
    IStatement* stmt = raw.att->prepare(&raw.st, tra, 0, SelectSql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&raw.st);
    std::vector<unsigned> off(10), nul(10);
    for (unsigned i = 0; i < 10; ++i) {
        off[i] = meta->getOffset(&raw.st, i);
        nul[i] = meta->getNullOffset(&raw.st, i);
    }
    // One buffer serves every row; each value must be copied out before the next fetch overwrites
    // it.
    std::vector<unsigned char> buf(meta->getMessageLength(&raw.st));
    IResultSet* rs = stmt->openCursor(&raw.st, tra, nullptr, nullptr, meta, 0);
    // Copies as many bytes as the destination has, so its type must be exactly as wide as the
    // column in the message.
    auto get = [&](auto& v, int i) { std::memcpy(&v, buf.data() + off[i], sizeof v); };
    auto text = [&](int i, bool varying, unsigned len) {
        const unsigned char* p = buf.data() + off[i];
        // A VARCHAR starts with a two-byte length; a CHAR has none and is taken at its full
        // declared length, padding included.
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
        // DECIMAL(9,2) travels as a 32-bit integer scaled by 100, 12.30 as 1230, so it is read
        // into an int and then widened. COST is 64 bits wide and goes straight into its field.
        int price32;
        get(price32, 3);
        r.price = price32;
        short n;
        // A non-zero indicator means NULL, and r.price then holds no usable value. Only PRICE is
        // checked, as CreateTables leaves no other column NULL.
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

void RawInsert(RawAttachment& raw, int firstId)
{
    ITransaction* tra = raw.begin();
    IStatement* stmt = raw.att->prepare(&raw.st, tra, 0,
                                        "INSERT INTO TARGET (ID, QTY, CODE, PRICE, COST, SOLD, DUE, NAME, UNIT, STATUS) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                        3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* raw0 = stmt->getInputMetadata(&raw.st);
    IMetadataBuilder* b = raw0->getBuilder(&raw.st);
    // UNIT and STATUS are CHAR columns; describing them as varying lets putText write all three
    // texts as length and bytes, without padding. The offsets below must come from the rebuilt
    // metadata, because the change moves them.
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
        // There is no length check, so a text must fit its column. Bytes left over from a longer
        // earlier value lie beyond the length and are ignored.
        const unsigned short n = (unsigned short)s.size();
        std::memcpy(buf.data() + off[i], &n, 2);
        std::memcpy(buf.data() + off[i] + 2, s.data(), n);
    };
    // Firebird counts dates in days from 17 November 1858, which is Julian day 2400001; 1 January
    // 2025 is 2460677 and becomes 60676.
    const int today = int(QDate::currentDate().toJulianDay() - 2400001);
    // ID is the primary key, so the range from firstId must not overlap rows already in TARGET.
    // Numbers are written already scaled: the first row's price 1990 is 19.90 and its cost 123456
    // is 12.3456.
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

void PrintFbException(const FbException& e)
{
    char buf[512];
    fb_get_master_interface()->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
    std::fprintf(stderr, "%s\n", buf);
}

} // namespace FetchBench
