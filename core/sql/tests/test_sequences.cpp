/*
 * Checks the draws against a real database: which value each starting state gives, what a failure
 * leaves behind, and that connections drawing in parallel do not get the same key. The fixture
 * empties the counter tables before each test, since rows outlive a test; seed() then puts a row
 * in place and rows() reads the outcome back. Parallel key draws go through race(), with one
 * connection per thread. Many expectations build on the draws before them, so the order of
 * statements inside a test matters.
 */
#include "core/sql/Sequences.h"
#include "core/sql/SequenceBlockScope.h"
#include "core/sql/tests/SqlFixture.h"

#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Sequences : public SqlFixture
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        // POINTSALE is cleared too because its largest POS_ID seeds a new row; a leftover 120
        // would change where POS_ID starts. The base set-up must come first, as it opens `db`.
        for (const char* t : {"SEQUENCES", "POINTSALE", "POSXSETTIGNS", "TEMPLATENF"})
            db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    DbResult rows(const QString& name)
    {
        return db.query(QStringLiteral("SELECT SEQ_VALUE, SEQ_STATUS, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_REGUSER "
                                       "FROM SEQUENCES WHERE SEQ_NAME = :N ORDER BY SEQ_STATUS, SEQ_VALUE"),
                        {{"N", name}});
    }

    void seed(const QString& name, const QVariant& value, const char* status = "A")
    {
        db.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES (:N, :V, :S)"),
                   {{"N", name}, {"V", value}, {"S", status}});
    }
};

// Draws `perWorker` keys of `name` on each of `workers` connections at once.
struct Race {
    QList<int> keys;
    int failures = 0;
};

// Each thread appends to its own slot of `drawn`, sized before the threads start, so the lists
// need no lock; they are merged only after all joins.
Race race(const DbConnectionParams& p, const QString& name, int workers, int perWorker)
{
    std::vector<QList<int>> drawn(static_cast<size_t>(workers));
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            DbConnection c(p);
            ++ready;
            // Waits until all workers are connected, so that the draws overlap instead of the
            // first worker finishing while others still connect.
            while (ready.load() < workers)
                std::this_thread::yield();
            for (int i = 0; i < perWorker; ++i) {
                bool ok = false;
                const int k = NextSequence(c, name, &ok);
                if (ok)
                    drawn[size_t(w)].append(k);
                else
                    ++failures;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    Race r;
    for (const auto& d : drawn)
        r.keys += d;
    r.failures = failures.load();
    return r;
}

} // namespace

// Cases run in order on one database: the acr_id case comes after ACR_ID has reached 2 and still
// starts at 1, which shows that the two spellings have separate rows.
TEST_F(Sequences, DrawRules)
{
    struct Case {
        const char* name;
        const char* key;
        QVariant stored;       // invalid: no row before the draw
        const char* status;
        int expected;
    };
    db.execute(QStringLiteral("INSERT INTO POINTSALE (POS_ID) VALUES (120)"));
    db.execute(QStringLiteral("INSERT INTO POINTSALE (POS_ID) VALUES (7)"));
    const Case cases[] = {
        {"missing_row_starts_at_one", "ACR_ID", {}, "A", 1},
        {"stored_value_raised", "PRD_ID", QVariant(41), "A", 42},
        {"zero_gives_one", "CIT_ID", QVariant(0), "A", 1},
        {"null_gives_one", "DVM_ID", QVariant(QMetaType::fromType<int>()), "A", 1},
        {"pos_key_seeded_above_its_table", "POS_ID", {}, "A", 121},
        {"pos_key_with_empty_table", "IPT_ID", {}, "A", 1},
        {"inactive_row_ignored", "SUP_ID", QVariant(500), "I", 1},
        {"name_compared_exactly", "acr_id", {}, "A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.key);
        // A typed null still has a metatype, so the DVM_ID case inserts a row holding NULL, while
        // a default QVariant inserts nothing.
        if (c.stored.isValid() || c.stored.metaType().isValid())
            seed(key, c.stored, c.status);
        bool ok = false;
        EXPECT_EQ(NextSequence(db, key, &ok), c.expected);
        EXPECT_TRUE(ok);
        // The second draw proves that the first was stored: POS_ID gives 121 from the 120 in its
        // table, then 122 from its row.
        EXPECT_EQ(NextSequence(db, key), c.expected + 1);
        const DbResult r = rows(key);
        int active = 0;
        for (int i = 0; i < r.rowCount(); ++i)
            if (r.value(i, "SEQ_STATUS").toString() == QLatin1String("A")) {
                ++active;
                EXPECT_EQ(r.value(i, "SEQ_VALUE").toInt(), c.expected + 1);
            }
        EXPECT_EQ(active, 1);
    }
    const DbResult created = rows(QStringLiteral("ACR_ID"));
    EXPECT_EQ(created.value(0, "SEQ_CTRLNBR").toInt(), 1);
    EXPECT_EQ(created.value(0, "SEQ_START").toInt(), 1);
    EXPECT_EQ(created.value(0, "SEQ_END").toInt(), 99999999);
    EXPECT_EQ(created.value(0, "SEQ_REGUSER").toString(), QStringLiteral("ADM"));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(Sequences, BlockDrawHandsOutConsecutiveKeysOnce)
{
    bool ok = false;
    // A missing row: the block starts at 1 and the row ends on its last key.
    EXPECT_EQ(NextSequenceBlock(db, QStringLiteral("PRS_ID"), 10, &ok), 1);
    EXPECT_TRUE(ok);
    // Keys 1 to 10 went to the block, leaving 10 in the row.
    EXPECT_EQ(NextSequence(db, QStringLiteral("PRS_ID")), 11);
    seed(QStringLiteral("ACR_ID"), 41);
    EXPECT_EQ(NextSequenceBlock(db, QStringLiteral("ACR_ID"), 3, &ok), 42);
    EXPECT_EQ(rows(QStringLiteral("ACR_ID")).value(0, "SEQ_VALUE").toInt(), 44);
    EXPECT_EQ(NextSequenceBlock(db, QStringLiteral("ACR_ID"), 0, &ok), 0);
    EXPECT_FALSE(ok);

    // Several names at once, one of them drawn for the first time.
    QList<SequenceBlock> blocks{{QStringLiteral("ACR_ID"), 2}, {QStringLiteral("ODX_ID"), 1}, {QStringLiteral("PRS_ID"), 5}};
    NextSequenceBlocks(db, blocks, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(blocks[0].first, 45);
    EXPECT_EQ(blocks[1].first, 1);
    // PRS_ID stood at 11, so its five keys are 12 to 16 and the next single draw gives 17.
    EXPECT_EQ(blocks[2].first, 12);
    EXPECT_EQ(NextSequence(db, QStringLiteral("PRS_ID")), 17);
}

TEST_F(Sequences, AScopeHandsOutKeysFromGrowingBlocksAndNoKeyTwice)
{
    seed(QStringLiteral("PRD_ID"), 100);
    DbConnection other(params());
    {
        SequenceBlockScope blocks(db, 4);
        // Blocks of 1, 2, 4, 4...: each taken whole at once, so another program
        // drawing meanwhile gets a key above it.
        QList<int> keys;
        for (int i = 0; i < 3; ++i)
            keys << NextSequence(db, QStringLiteral("PRD_ID"));
        EXPECT_EQ(keys, (QList<int>{101, 102, 103}));
        // `other` has no scope, so it draws straight from the row, which stands at 103 after the
        // blocks 101 and 102 to 103.
        EXPECT_EQ(NextSequence(other, QStringLiteral("PRD_ID")), 104);
        for (int i = 0; i < 5; ++i)
            keys << NextSequence(db, QStringLiteral("PRD_ID"));
        EXPECT_EQ(keys, (QList<int>{101, 102, 103, 105, 106, 107, 108, 109}));
        // Blocks 105 to 108 and 109 to 112 have been taken, though only 109 of the second is used;
        // the row shows the end of the block.
        EXPECT_EQ(rows(QStringLiteral("PRD_ID")).value(0, "SEQ_VALUE").toInt(), 112);
        // Names keep blocks of their own; an exact block draw is left alone.
        bool ok = false;
        EXPECT_EQ(NextSequence(db, QStringLiteral("PDS_ID"), &ok), 1);
        EXPECT_TRUE(ok);
        // The exact draw takes 2 and 3 from the row, so the scope's next block of two is 4 and 5.
        EXPECT_EQ(NextSequenceBlock(db, QStringLiteral("PDS_ID"), 2, &ok), 2);
        EXPECT_EQ(NextSequence(db, QStringLiteral("PDS_ID")), 4);
    }
    // Ended: the unused keys of the blocks are skipped, never handed out.
    EXPECT_EQ(NextSequence(db, QStringLiteral("PRD_ID")), 113);
    // Key 5 went unused with the scope, as did 110 to 112 of PRD_ID.
    EXPECT_EQ(NextSequence(db, QStringLiteral("PDS_ID")), 6);
}

TEST_F(Sequences, SecondActiveRowOfTheProcedureMovesWithTheFirst)
{
    // The stored procedure adds a second active row (value 1) beside a row holding 0.
    seed(QStringLiteral("ODS_ID"), 0);
    seed(QStringLiteral("ODS_ID"), 1);
    // The largest of 0 and 1 plus one gives 2, written to both rows; the next draw then starts
    // from equal values.
    EXPECT_EQ(NextSequence(db, QStringLiteral("ODS_ID")), 2);
    const DbResult r = rows(QStringLiteral("ODS_ID"));
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.value(0, "SEQ_VALUE").toInt(), 2);
    EXPECT_EQ(r.value(1, "SEQ_VALUE").toInt(), 2);
    EXPECT_EQ(NextSequence(db, QStringLiteral("ODS_ID")), 3);
}

TEST_F(Sequences, FailedDrawIsZeroWithOkFalseAndTwoLogLines)
{
    db.close();
    // Starts as true so the check below proves that the draw wrote it.
    bool ok = true;
    EXPECT_EQ(NextSequence(db, QStringLiteral("ACR_ID"), &ok), 0);
    EXPECT_FALSE(ok);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro - ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Erro na Atualização da SEQUENCES UPDATE SEQUENCES")));
}

TEST_F(Sequences, RowHeldByAStuckProgramFailsTheDrawAfterTheTimeOut)
{
    seed(QStringLiteral("PRS_ID"), 10);
    DbConnection stuck(params());
    DbTransaction holder = stuck.begin();
    holder.execute(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = 11 WHERE SEQ_NAME = 'PRS_ID'"));
    // A time-out of 1 second instead of the fixture's 30 keeps the test short while `holder` keeps
    // the row locked by its uncommitted update.
    DbConnection impatient(params(1));
    bool ok = true;
    EXPECT_EQ(NextSequence(impatient, QStringLiteral("PRS_ID"), &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(logLines().size(), 2);
    holder.rollback();
    // The rollback brought back 10, and the failed draw had raised nothing, so 11 is still free.
    EXPECT_EQ(NextSequence(impatient, QStringLiteral("PRS_ID")), 11);
}

TEST_F(Sequences, ConnectionsDrawingAtOnceNeverShareAKey)
{
    seed(QStringLiteral("IOS_ID"), 1000);
    const Race r = race(params(), QStringLiteral("IOS_ID"), 6, 60);
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(r.keys.size(), 360);
    // 360 draws, all different, between 1001 and 1360 leave no room for a gap.
    EXPECT_EQ(QSet<int>(r.keys.begin(), r.keys.end()).size(), 360);
    EXPECT_EQ(*std::min_element(r.keys.begin(), r.keys.end()), 1001);
    EXPECT_EQ(*std::max_element(r.keys.begin(), r.keys.end()), 1360);
    EXPECT_EQ(rows(QStringLiteral("IOS_ID")).value(0, 0).toInt(), 1360);
}

TEST_F(Sequences, ConnectionsFindingTheRowMissingAtOnceCreateOneRow)
{
    const Race r = race(params(), QStringLiteral("NEW_ID"), 8, 5);
    EXPECT_EQ(r.failures, 0);
    // Eight workers with five draws each give 40 different keys with 40 as the largest, so meeting
    // at the creation of the row costs neither a skipped key nor a second row.
    EXPECT_EQ(QSet<int>(r.keys.begin(), r.keys.end()).size(), 40);
    EXPECT_EQ(*std::max_element(r.keys.begin(), r.keys.end()), 40);
    EXPECT_EQ(rows(QStringLiteral("NEW_ID")).rowCount(), 1);
}

TEST_F(Sequences, TerminalSequence)
{
    db.execute(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_KEYHARDDISK, PST_SEQUENCE, PST_SERIE) VALUES (1, '3735928559', NULL, 2)"));
    db.execute(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_KEYHARDDISK, PST_SEQUENCE, PST_SERIE) VALUES (2, 'A1B2', 41, NULL)"));
    db.execute(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_KEYHARDDISK, PST_SEQUENCE, PST_SERIE) VALUES (3, '77', -5, 1)"));
    struct Case {
        const char* name;
        const char* key;
        bool result;
        int number, series;
    };
    const Case cases[] = {
        {"null_sequence_starts_at_one", "3735928559", true, 1, 2},
        {"again", "3735928559", true, 2, 2},
        {"key_with_letters_and_null_series", "A1B2", true, 42, 0},
        {"not_above_zero", "77", false, -1, -1},
        {"unknown_terminal", "123", false, -1, -1},
        {"empty_key", "", false, -1, -1},
        {"quote_in_key", "1' OR '1'='1", false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No successful case returns -1, so it shows that a refused draw left both outputs alone.
        int number = -1, series = -1;
        EXPECT_EQ(NextPosSequence(db, QString::fromLatin1(c.key), number, series), c.result);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(series, c.series);
    }
    // Row 3 went from -5 to -4 although its draw was answered false: the raise is kept. The keys
    // without a terminal moved no row.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT SUM(PST_SEQUENCE) FROM POSXSETTIGNS")).toLongLong(), 2 + 42 - 4);
}

TEST_F(Sequences, DocumentNumber)
{
    db.execute(QStringLiteral("INSERT INTO TEMPLATENF (TNF_ID, COP_ID, TNF_SEQNFE, TNF_SERIE) VALUES (55, 1, NULL, 3)"));
    QString number, series;
    NextNfeNumber(db, 1, 55, number, series);
    EXPECT_EQ(number, "1");
    EXPECT_EQ(series, "3");
    number = QStringLiteral("500");
    NextNfeNumber(db, 1, 55, number, series);
    EXPECT_EQ(number, "500");
    // `number` is input as well as output: left at 500 it would be stored again instead of raised.
    number.clear();
    NextNfeNumber(db, 1, 55, number, series);
    EXPECT_EQ(number, "501");
    number.clear();
    NextNfeNumber(db, 2, 55, number, series);
    // Company 2 has no such model, so the series left from the earlier call is cleared along with
    // the number.
    EXPECT_EQ(number, "");
    EXPECT_EQ(series, "");
    number = QStringLiteral("5; DELETE FROM TEMPLATENF");
    EXPECT_THROW(NextNfeNumber(db, 1, 55, number, series), DbError);
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT TNF_SEQNFE FROM TEMPLATENF")).toInt(), 501);
}

TEST_F(Sequences, TerminalsDrawingDocumentNumbersAtOnceNeverShareOne)
{
    db.execute(QStringLiteral("INSERT INTO TEMPLATENF (TNF_ID, COP_ID, TNF_SEQNFE, TNF_SERIE) VALUES (65, 1, 0, 1)"));
    std::vector<QList<int>> drawn(4);
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&, w] {
            DbConnection c(params());
            for (int i = 0; i < 40; ++i) {
                QString number, series;
                NextNfeNumber(c, 1, 65, number, series);
                drawn[size_t(w)].append(number.toInt());
            }
        });
    for (auto& t : threads)
        t.join();
    QSet<int> all;
    for (const auto& d : drawn)
        for (int n : d)
            all.insert(n);
    EXPECT_EQ(all.size(), 160);
    // Four connections with 40 draws each, starting from 0, give 160 different numbers; finding
    // both 1 and 160 confirms the ends of the range.
    EXPECT_TRUE(all.contains(1) && all.contains(160));
}
