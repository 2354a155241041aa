#include "core/sql/Sequences.h"

#include "core/sql/SequenceBlockScope.h"

#include "core/base/DayLog.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

// Runs one draw, again in a fresh transaction when it met another caller's draw on
// the same row (in read committed a writer that waited gets an update conflict once
// the other commits). Gives up after the connection's lock time-out, counted over all
// attempts, so a row held by a stuck program fails the draw rather than hanging it.
template <typename F>
auto withRetry(DbConnection& connection, F&& draw)
{
    const int timeout = connection.lockTimeout();
    const qint64 budgetMs = timeout > 0 ? qint64(timeout) * 1000 : 60000;
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 1;; ++attempt) {
        try {
            return draw();
        } catch (const DbError& e) {
            if (!e.isUpdateConflict() || clock.elapsed() > budgetMs)
                throw;
            // Many terminals meeting on one row: spread the retries a little.
            if (attempt > 3)
                QThread::usleep(unsigned(200 * qMin(attempt, 50)));
        }
    }
}

struct SeedTable {
    const char* key;
    const char* sql;
};

// Point-of-sale keys whose first row starts above the keys already in their table.
const SeedTable seedTables[] = {
    {"POS_ID", "SELECT MAX(POS_ID)SEQ FROM POINTSALE"},
    {"IPT_ID", "SELECT MAX(IPT_ID)SEQ FROM ITEMPOINTSALE"},
    {"PSL_ID", "SELECT MAX(PSL_ID)SEQ FROM POINTSALEXML"},
    {"PTC_ID", "SELECT MAX(PTC_ID)SEQ FROM POINTSALECARD"},
};

const QString raiseSql = QStringLiteral(
    "UPDATE SEQUENCES SET SEQ_VALUE = COALESCE(SEQ_VALUE, 0) + :COUNT WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :NAME");
const QString readSql = QStringLiteral(
    "SELECT MIN(SEQ_VALUE), MAX(SEQ_VALUE) FROM SEQUENCES WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :NAME");
const QString alignSql = QStringLiteral(
    "UPDATE SEQUENCES SET SEQ_VALUE = :VALUE WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :NAME");
const QString existsSql = QStringLiteral(
    "SELECT FIRST 1 1 FROM SEQUENCES WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :NAME");
const QString insertSql = QStringLiteral(
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER) "
    "VALUES (:NAME, 1, 1, 99999999, :VALUE, 'A', 'ADM')");

// Raises the active rows of the name by the block's size inside `tx`, which then
// holds them until it ends; the block's last key, or 0 when there is no active row. Rows that were apart (a second row added by
// the stored procedure) end on one value above the largest, as the procedure leaves
// them.
int raise(DbConnection& connection, DbTransaction& tx, const QVariantMap& name, int count, QString& stage)
{
    stage = raiseSql;
    QVariantMap byCount = name;
    byCount.insert(QStringLiteral("COUNT"), count);
    // Key draws are among the commonest statements of all: prepared once.
    if (connection.prepareOnce(raiseSql).execute(tx, byCount) == 0)
        return 0;
    stage = readSql;
    const DbResult r = connection.prepareOnce(readSql).query(tx, name);
    const int low = r.value(0, 0).toInt();
    const int high = r.value(0, 1).toInt();
    if (low != high) {
        stage = alignSql;
        QVariantMap p = name;
        p.insert(QStringLiteral("VALUE"), high);
        tx.execute(alignSql, p);
    }
    return high;
}

// The first key of a block of `count` keys.
int drawSequence(DbConnection& connection, const QString& name, int count, QString& stage)
{
    const QVariantMap byName{{QStringLiteral("NAME"), name}};
    for (;;) {
        {
            DbTransaction tx = connection.begin();
            if (const int v = raise(connection, tx, byName, count, stage)) {
                tx.commit();
                return v - count + 1;
            }
        }
        // No active row. SEQUENCES has no unique key on the name, so two callers that
        // both find it missing would each insert one; the table is reserved for this
        // transaction alone (others still read it) and the lookup repeated. The
        // reservation is granted after the transaction began, and the engine may
        // still count a caller that committed its row while this one waited as at
        // work, hiding the row from this transaction: the lookup runs in a statement
        // of its own that starts once the reservation is held.
        DbTransactionOptions alone;
        alone.protectedWriteTables = {QStringLiteral("SEQUENCES")};
        stage = QStringLiteral("SET TRANSACTION RESERVING SEQUENCES FOR PROTECTED WRITE");
        DbTransaction tx = connection.begin(alone);
        stage = existsSql;
        if (connection.queryValue(existsSql, byName).isValid())
            continue;
        int seed = 1;
        for (const SeedTable& t : seedTables) {
            if (name == QLatin1String(t.key)) {
                stage = QString::fromLatin1(t.sql);
                const QVariant highest = tx.query(stage).value(0, 0);
                if (highest.isValid() && highest.toLongLong() > 0)
                    seed = int(highest.toLongLong() + 1);
            }
        }
        stage = insertSql;
        QVariantMap p = byName;
        p.insert(QStringLiteral("VALUE"), seed + count - 1);
        tx.execute(insertSql, p);
        tx.commit();
        return seed;
    }
}

} // namespace

int NextSequence(DbConnection& connection, const QString& name)
{
    return NextSequence(connection, name, nullptr);
}

int NextSequence(DbConnection& connection, const QString& name, bool* ok)
{
    if (SequenceBlockScope* blocks = SequenceBlockScope::active(connection))
        return blocks->next(name, ok);
    return NextSequenceBlock(connection, name, 1, ok);
}

int NextSequenceBlock(DbConnection& connection, const QString& name, int count, bool* ok)
{
    QString stage = raiseSql;
    try {
        if (count < 1)
            throw DbError::usage(QStringLiteral("Bloco de chaves vazio"));
        const int v = withRetry(connection, [&] { return drawSequence(connection, name, count, stage); });
        if (ok)
            *ok = true;
        return v;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro - ") + e.message());
        WriteLog(QStringLiteral("Erro na Atualização da SEQUENCES ") + stage);
        if (ok)
            *ok = false;
        return 0;
    }
}

void NextSequenceBlocks(DbConnection& connection, QList<SequenceBlock>& blocks, bool* ok)
{
    QString stage = raiseSql;
    try {
        for (const SequenceBlock& b : blocks)
            if (b.count < 1)
                throw DbError::usage(QStringLiteral("Bloco de chaves vazio"));
        withRetry(connection, [&] {
            // Every row there already: one transaction raises them all.
            DbTransaction tx = connection.begin();
            bool all = true;
            for (SequenceBlock& b : blocks) {
                const int v = raise(connection, tx, {{QStringLiteral("NAME"), b.name}}, b.count, stage);
                if (v == 0) {
                    all = false;
                    break;
                }
                b.first = v - b.count + 1;
            }
            if (all) {
                tx.commit();
                return 0;
            }
            tx.rollback();
            // A first draw of some name creates its row alone, as a single draw does.
            for (SequenceBlock& b : blocks)
                b.first = drawSequence(connection, b.name, b.count, stage);
            return 0;
        });
        if (ok)
            *ok = true;
    } catch (const DbError& e) {
        for (SequenceBlock& b : blocks)
            b.first = 0;
        WriteLog(QStringLiteral("Erro - ") + e.message());
        WriteLog(QStringLiteral("Erro na Atualização da SEQUENCES ") + stage);
        if (ok)
            *ok = false;
    }
}

bool NextPosSequence(DbConnection& connection, const QString& terminalKey, int& number, int& series)
{
    const QVariantMap key{{QStringLiteral("KEY"), terminalKey}};
    const DbResult r = withRetry(connection, [&] {
        DbTransaction tx = connection.begin();
        // Drawn once per sale: both statements stay prepared on the connection.
        connection
            .prepareOnce(QStringLiteral("UPDATE POSXSETTIGNS SET PST_SEQUENCE = (COALESCE(PST_SEQUENCE, 0) + 1) "
                                        "WHERE PST_KEYHARDDISK = :KEY"))
            .execute(tx, key);
        DbResult res = connection
                           .prepareOnce(QStringLiteral(
                               "SELECT PST_SEQUENCE, PST_SERIE FROM POSXSETTIGNS WHERE PST_KEYHARDDISK = :KEY"))
                           .query(tx, key);
        tx.commit();
        return res;
    });
    if (r.isEmpty() || r.value(0, 0).toLongLong() <= 0)
        return false;
    number = r.value(0, 0).toInt();
    series = r.value(0, 1).toInt();
    return true;
}

void NextNfeNumber(DbConnection& connection, int companyId, int modelId, QString& number, QString& series)
{
    QVariantMap p{{QStringLiteral("MODEL"), modelId}, {QStringLiteral("COMPANY"), companyId}};
    const bool given = !number.trimmed().isEmpty();
    if (given)
        p.insert(QStringLiteral("NUMBER"), number.trimmed());
    const DbResult r = withRetry(connection, [&] {
        // Every document the shop issues draws here: the statements stay prepared.
        DbTransaction tx = connection.begin();
        connection
            .prepareOnce(given ? QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = :NUMBER WHERE TNF_ID = :MODEL AND COP_ID = :COMPANY")
                               : QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = (COALESCE(TNF_SEQNFE, 0) + 1) "
                                                "WHERE TNF_ID = :MODEL AND COP_ID = :COMPANY"))
            .execute(tx, p);
        DbResult res = connection
                           .prepareOnce(QStringLiteral(
                               "SELECT TNF_SEQNFE, TNF_SERIE FROM TEMPLATENF WHERE COP_ID = :COMPANY AND TNF_ID = :MODEL"))
                           .query(tx, p);
        tx.commit();
        return res;
    });
    number = r.isEmpty() ? QString() : r.value(0, 0).toString();
    series = r.isEmpty() ? QString() : r.value(0, 1).toString();
}
