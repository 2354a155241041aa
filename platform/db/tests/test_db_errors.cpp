// Error kinds are told apart by the server's codes: key violations, and the lock
// outcomes of two connections meeting on one row.
#include "platform/db/DbConnection.h"
#include "platform/db/tests/DbFixture.h"

#include <chrono>
#include <thread>

namespace {

// gtest runs the suite set-up once, so the tests share these tables and keep to different LOOSE
// values: 1 is seeded, 5 and 6 belong to single tests.
class DbErrors : public DbFixture
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base one, so the base set-up runs only through this
        // explicit call, before the tables are created.
        DbFixture::SetUpTestSuite();
        DbConnection c(params());
        c.execute(QStringLiteral("CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(5))"));
        c.execute(QStringLiteral("ALTER TABLE PARENT ADD CONSTRAINT UQ_PARENT UNIQUE (CODE)"));
        c.execute(QStringLiteral("CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY, PARENT_ID INTEGER REFERENCES PARENT (ID))"));
        c.execute(QStringLiteral("CREATE TABLE LOOSE (V INTEGER)"));
        // LOOSE is unique through a bare index with no declared constraint, which lets a duplicate
        // be a unique violation without being a key constraint violation.
        c.execute(QStringLiteral("CREATE UNIQUE INDEX LOOSE_IDX1 ON LOOSE (V)"));
        // PARENT (1, 'A') gives later inserts something to collide with on ID alone or on CODE
        // alone.
        c.execute(QStringLiteral("INSERT INTO PARENT VALUES (1, 'A')"));
        c.execute(QStringLiteral("INSERT INTO LOOSE VALUES (1)"));
    }

    // Runs a statement that must fail and returns a copy of its error. If it succeeds, ADD_FAILURE
    // marks the test failed without stopping it, so a placeholder error is returned for the
    // caller's checks.
    static DbError failureOf(DbConnection& c, const char* sql)
    {
        try {
            c.execute(QString::fromLatin1(sql));
        } catch (const DbError& e) {
            return e;
        }
        ADD_FAILURE() << "no error from " << sql;
        return DbError::usage(QString());
    }
};

struct Kind {
    const char* name;
    const char* sql;
    // unique covers constraints and bare indexes alike; keyConstraint holds only for a declared
    // primary key or unique constraint, and a foreign key sets neither.
    bool unique, keyConstraint, foreignKey;
};

} // namespace

TEST_F(DbErrors, ConstraintViolationsByCode)
{
    // Each colliding insert breaks one rule: (1, 'B') repeats only the ID, (2, 'A') only the CODE.
    // The last row names a table the suite does not create, so it must match no violation kind yet
    // still carry a code.
    const Kind kinds[] = {
        {"primary_key", "INSERT INTO PARENT VALUES (1, 'B')", true, true, false},
        {"unique_constraint", "INSERT INTO PARENT VALUES (2, 'A')", true, true, false},
        {"unique_index_only", "INSERT INTO LOOSE VALUES (1)", true, false, false},
        {"foreign_key_insert", "INSERT INTO CHILD VALUES (1, 99)", false, false, true},
        {"syntax", "INSERT INTO NOWHERE VALUES (1)", false, false, false},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const DbError e = failureOf(db, k.sql);
        EXPECT_FALSE(e.isUsageError());
        EXPECT_EQ(e.isUniqueViolation(), k.unique) << e.what();
        EXPECT_EQ(e.isKeyConstraintViolation(), k.keyConstraint) << e.what();
        EXPECT_EQ(e.isForeignKeyViolation(), k.foreignKey) << e.what();
        EXPECT_FALSE(e.isUpdateConflict());
        EXPECT_FALSE(e.isLockTimeout());
        EXPECT_FALSE(e.isLostConnection());
        EXPECT_EQ(e.statement(), QString::fromLatin1(k.sql));
        EXPECT_NE(e.sqlCode(), 0);
    }
    // The refused insert left child ID 1 free. This row now points at parent 1, so the foreign key
    // is also tested from the parent's side, by a delete.
    db.execute(QStringLiteral("INSERT INTO CHILD VALUES (1, 1)"));
    EXPECT_TRUE(failureOf(db, "DELETE FROM PARENT WHERE ID = 1").isForeignKeyViolation());
}

TEST_F(DbErrors, RowHeldPastTheLockTimeOutIsATimeOutNotAConflict)
{
    DbConnection other(params(2));
    DbTransaction holder = db.begin();
    // The uncommitted update keeps the row locked until the rollback at the end, so the second
    // connection's wait can end only by running out.
    holder.execute(QStringLiteral("UPDATE PARENT SET CODE = 'H' WHERE ID = 1"));
    const auto started = std::chrono::steady_clock::now();
    const DbError e = failureOf(other, "UPDATE PARENT SET CODE = 'O' WHERE ID = 1");
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(e.isLockTimeout()) << e.what();
    EXPECT_FALSE(e.isUpdateConflict());
    EXPECT_GE(waited, std::chrono::milliseconds(900));  // the engine counts whole seconds
    holder.rollback();
}

TEST_F(DbErrors, NoWaitTransactionMeetsAHeldRowAsATimeOut)
{
    // With a wait of 0 the statement fails at once on the held row, and that must still be classed
    // as a lock time-out.
    DbConnection other(params(0));
    DbTransaction holder = db.begin();
    holder.execute(QStringLiteral("UPDATE PARENT SET CODE = 'H' WHERE ID = 1"));
    EXPECT_TRUE(failureOf(other, "UPDATE PARENT SET CODE = 'O' WHERE ID = 1").isLockTimeout());
}

TEST_F(DbErrors, WaiterGetsAnUpdateConflictWhenTheHolderCommits)
{
    // A wait of 30 is far longer than the 300 ms before the commit, so the commit ends the wait
    // and not the time-out.
    DbConnection other(params(30));
    DbTransaction holder = db.begin();
    holder.execute(QStringLiteral("UPDATE PARENT SET CODE = 'H' WHERE ID = 1"));
    // The commit needs its own thread because this one is blocked inside failureOf. The delay lets
    // the update reach the held row first; after an early commit it would simply succeed.
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.commit();
    });
    const DbError e = failureOf(other, "UPDATE PARENT SET CODE = 'O' WHERE ID = 1");
    // Joined before the checks, since the thread uses holder by reference.
    committer.join();
    EXPECT_TRUE(e.isUpdateConflict()) << e.what();
    EXPECT_FALSE(e.isLockTimeout());
    EXPECT_GT(e.concurrentTransaction(), 0);
}

TEST_F(DbErrors, TableReservedByAnotherTransactionTimesOut)
{
    DbConnection other(params(1));
    DbTransactionOptions alone;
    // The reservation blocks writers of the whole table although no row has been touched.
    alone.protectedWriteTables = {QStringLiteral("LOOSE")};
    DbTransaction reserved = db.begin(alone);
    const DbError e = failureOf(other, "INSERT INTO LOOSE VALUES (5)");
    EXPECT_TRUE(e.isLockTimeout()) << e.what();
    reserved.rollback();
    // The same insert passes once the reservation is gone, which shows that the reservation alone
    // stopped it.
    other.execute(QStringLiteral("INSERT INTO LOOSE VALUES (5)"));
}

TEST_F(DbErrors, KilledAttachmentIsALostConnection)
{
    DbConnection victim(params());
    const QVariant id = victim.queryValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    // Deleting a row of MON$ATTACHMENTS makes Firebird close that connection, so the victim learns
    // of it only at its next statement.
    db.execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"), {{"ID", id}});
    const DbError e = failureOf(victim, "INSERT INTO LOOSE VALUES (6)");
    EXPECT_TRUE(e.isLostConnection()) << e.what();
    // On a dead connection ping() has to answer false and close() has to return, both without
    // throwing.
    EXPECT_FALSE(victim.ping());
    victim.close();
}

TEST_F(DbErrors, AttachFailureCarriesTheServerCode)
{
    DbConnectionParams p = params();
    // Only the path is changed, to a file in a missing directory, so the attach itself is what
    // fails.
    p.database = TestEnv::home() + QStringLiteral("/missing/none.fdb");
    try {
        DbConnection c(p);
        ADD_FAILURE() << "attached";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.isUsageError());
        EXPECT_TRUE(e.message().contains(QStringLiteral("none.fdb"))) << e.what();
    }
}
