/*
 * Exercises the data layer against a real embedded database: value conversion in both directions,
 * column descriptions, named parameters, prepared statements, cursors, transactions, savepoints
 * and closing. The database is created once per suite, while the fixture opens a new connection
 * for each test, so tables outlive the test that made them and each test needs table names of its
 * own. The type tests run tables of cases through roundTrip(), which writes a value with one
 * statement and reads it back with another. The transaction tests judge by what a later query, or
 * a second connection, can see.
 */
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/db/tests/DbFixture.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <limits>

namespace {

// The text has to be one that Money::parse accepts, since the result is dereferenced directly.
QVariant money(const char* text)
{
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(text)));
}

// Adds one table with a column per storage type, shared by the tests of this suite.
class DbTypes : public DbFixture
{
protected:
    static void SetUpTestSuite()
    {
        // This function hides the one of the base class, so the base must be called by name; it
        // creates the database whose path params() then uses.
        DbFixture::SetUpTestSuite();
        DbConnection c(params());
        c.execute(QStringLiteral(
            "CREATE TABLE TYPES (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER, B BIGINT, "
            "N184 NUMERIC(18,4), D102 DECIMAL(10,2), N42 NUMERIC(4,2), N186 NUMERIC(18,6), "
            "F FLOAT, DP DOUBLE PRECISION, C CHAR(6), V VARCHAR(20), TB BLOB SUB_TYPE 1, BB BLOB SUB_TYPE 0, "
            "DT DATE, TM TIME, TS TIMESTAMP, BO BOOLEAN)"));
    }

    // Inserts one row with `column` = value and reads the column back.
    QVariant roundTrip(const char* column, const QVariant& value)
    {
        // The table lives as long as the suite and ID is its primary key, so a new number is taken
        // for each call, including calls whose insert is refused.
        const int id = ++lastId;
        // A column name cannot be a parameter, so it is put into the text; the value itself goes
        // through binding, which is what is being tested.
        db.execute(QStringLiteral("INSERT INTO TYPES (ID, %1) VALUES (:ID, :V)").arg(QLatin1String(column)),
                   {{"ID", id}, {"V", value}});
        return db.queryValue(QStringLiteral("SELECT %1 FROM TYPES WHERE ID = :ID").arg(QLatin1String(column)), {{"ID", id}});
    }

    // Static because the test framework builds a new fixture object for each test, while the rows
    // of earlier tests are still in the table.
    static inline int lastId = 0;
};

// One case of the round trip. A null case leaves both values invalid, which makes an invalid
// result the expected one.
struct RoundTrip {
    const char* name;
    const char* column;
    QVariant in;
    QVariant out;  // invalid: expect `in` back
};

} // namespace

TEST_F(DbTypes, ValuesComeBackAsTheirQtTypes)
{
    const QByteArray binary = [] {
        // Longer than the 32768-byte chunk of readBlob(), so it takes several reads. Since 7 and
        // 256 share no factor, the pattern runs through all 256 byte values, zero included.
        QByteArray b(100000, '\0');
        for (int i = 0; i < b.size(); ++i)
            b[i] = char(i * 7);
        return b;
    }();
    // One repeat is 7 characters in 14 bytes, 168000 bytes in all. Byte 32768 falls 8 bytes into a
    // repeat, inside the three bytes of the euro sign, so decoding each chunk by itself could
    // spoil a character.
    const QString longText = QString::fromUtf8("çãõ €✓ ").repeated(12000);
    // Chosen at the edges. 16 Nov 1858 is the day before Firebird's day 0, so it is stored as -1
    // and comes back as Julian day 2400000. 1.2345 in NUMERIC(18,6) is stored as 1234500 and has
    // to lose two decimals again. -99.99 in NUMERIC(4,2) is the small integer -9999. An empty
    // QString is still a valid QVariant and must come back as empty text, not as null.
    const RoundTrip cases[] = {
        {"smallint", "S", QVariant(int(-32768)), {}},
        {"integer", "I", QVariant(int(std::numeric_limits<int>::max())), {}},
        {"bigint_min", "B", QVariant(qlonglong(std::numeric_limits<qint64>::min())), {}},
        {"numeric_18_4_max", "N184", QVariant::fromValue(Money::fromUnits(std::numeric_limits<qint64>::max())), {}},
        {"numeric_18_4_min", "N184", QVariant::fromValue(Money::fromUnits(std::numeric_limits<qint64>::min())), {}},
        {"numeric_18_4_smallest_step", "N184", money("-0.0001"), {}},
        {"decimal_10_2", "D102", money("12345678.90"), {}},
        {"decimal_rounds_half_up_to_scale", "D102", money("0.125"), money("0.13")},
        {"numeric_in_smallint_storage", "N42", money("-99.99"), {}},
        {"numeric_18_6_keeps_four_decimals", "N186", money("1.2345"), {}},
        {"double", "DP", QVariant(0.1), {}},
        {"float", "F", QVariant(0.5), {}},
        {"char_keeps_padding", "C", QVariant(QStringLiteral("ab")), QVariant(QStringLiteral("ab    "))},
        {"char_utf8_padding_in_characters", "C", QVariant(QString::fromUtf8("ção")), QVariant(QString::fromUtf8("ção   "))},
        {"varchar_utf8", "V", QVariant(QString::fromUtf8("Açúcar – 1kg ✓")), {}},
        {"varchar_empty_is_not_null", "V", QVariant(QString()), QVariant(QStringLiteral(""))},
        {"text_blob_long_utf8", "TB", QVariant(longText), {}},
        {"binary_blob", "BB", QVariant(binary), {}},
        {"empty_binary_blob", "BB", QVariant(QByteArray("")), {}},
        {"date", "DT", QVariant(QDate(1858, 11, 16)), {}},
        {"date_far", "DT", QVariant(QDate(9999, 12, 31)), {}},
        {"time_with_ms", "TM", QVariant(QTime(23, 59, 59, 999)), {}},
        {"timestamp", "TS", QVariant(QDateTime(QDate(2026, 2, 28), QTime(13, 45, 7, 250))), {}},
        {"boolean", "BO", QVariant(false), {}},
        {"null_integer", "I", QVariant(), {}},
        {"null_numeric", "N184", QVariant(), {}},
        {"null_blob", "TB", QVariant(), {}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant expected = c.out.isValid() ? c.out : c.in;
        const QVariant got = roundTrip(c.column, c.in);
        // Stops the test on a mismatch, because the comparisons below make no sense between a null
        // and a value. When both are null the case is finished.
        ASSERT_EQ(got.isValid(), expected.isValid());
        if (!expected.isValid())
            continue;
        // Types are checked apart from values, since QVariant can find numbers of different types
        // equal, such as an int 3 and a qlonglong 3.
        EXPECT_EQ(got.metaType(), expected.metaType()) << got.typeName();
        // Comparing the integer units is exact, and a failure prints both raw numbers.
        if (expected.typeId() == qMetaTypeId<Money>())
            EXPECT_EQ(got.value<Money>().units(), expected.value<Money>().units());
        else
            EXPECT_EQ(got, expected) << got.toString().left(80).toStdString();
    }
}

// One case of a bind whose value has another type than the column. Unlike in RoundTrip, an invalid
// `out` stands for a refusal, so this table cannot express an expected null.
struct Binding {
    const char* name;
    const char* column;
    QVariant in;
    QVariant out;  // invalid: the bind must be refused
};

TEST_F(DbTypes, BindingConvertsWithoutLossAndRefusesTheRest)
{
    // The refused numbers lie beyond the storage: 2^40 for 32 bits, 40000 for a SMALLINT ending at
    // 32767, and 400 in NUMERIC(4,2), which would be stored as 40000 in a SMALLINT as well.
    // Fractions are refused for whole-number columns instead of being rounded. The integer 1 is
    // accepted as a boolean but the text "1" is not. The UTC case computes its expected value with
    // toLocalTime(), so it holds in whatever zone the test runs.
    const Binding cases[] = {
        {"text_to_integer", "I", QVariant(QStringLiteral(" 42 ")), QVariant(42)},
        {"whole_money_to_integer", "I", money("7"), QVariant(7)},
        {"integral_double_to_bigint", "B", QVariant(3.0), QVariant(qlonglong(3))},
        {"integer_to_decimal", "D102", QVariant(5), money("5")},
        {"text_to_decimal_ptbr", "D102", QVariant(QStringLiteral("1.234,56")), money("1234.56")},
        {"double_to_decimal", "N184", QVariant(2.5), money("2.5")},
        {"integer_to_varchar", "V", QVariant(123), QVariant(QStringLiteral("123"))},
        {"text_to_date_iso", "DT", QVariant(QStringLiteral("2026-03-09")), QVariant(QDate(2026, 3, 9))},
        {"text_to_date_br", "DT", QVariant(QStringLiteral("09/03/2026")), QVariant(QDate(2026, 3, 9))},
        {"date_to_timestamp", "TS", QVariant(QDate(2026, 3, 9)), QVariant(QDateTime(QDate(2026, 3, 9), QTime(0, 0)))},
        {"utc_timestamp_becomes_local", "TS", QVariant(QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC)),
         QVariant(QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC).toLocalTime())},
        {"integer_one_to_boolean", "BO", QVariant(1), QVariant(true)},
        {"fraction_into_integer", "I", QVariant(2.5), {}},
        {"fractional_money_into_integer", "I", money("1.5"), {}},
        {"integer_overflow", "I", QVariant(qlonglong(1) << 40), {}},
        {"smallint_overflow", "S", QVariant(40000), {}},
        {"numeric_storage_overflow", "N42", money("400"), {}},
        {"bool_into_char", "C", QVariant(true), {}},
        {"bool_into_integer", "I", QVariant(true), {}},
        {"no_number", "D102", QVariant(QStringLiteral("doze")), {}},
        {"bad_date", "DT", QVariant(QStringLiteral("31/02/2026")), {}},
        {"text_into_boolean", "BO", QVariant(QStringLiteral("1")), {}},
    };
    for (const Binding& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.out.isValid()) {
            // A refusal has to be a usage error that names the parameter, :V in the insert of
            // roundTrip(). ADD_FAILURE does not throw, so an accepted value is reported and the
            // remaining cases still run.
            try {
                roundTrip(c.column, c.in);
                ADD_FAILURE() << "accepted";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.isUsageError()) << e.what();
                EXPECT_TRUE(e.message().contains(QStringLiteral(":V"))) << e.what();
            }
            continue;
        }
        // The type of the result is not checked here, unlike in the round-trip test; equality of
        // the values is enough.
        const QVariant got = roundTrip(c.column, c.in);
        if (c.out.typeId() == qMetaTypeId<Money>())
            EXPECT_EQ(got.value<Money>().units(), c.out.value<Money>().units());
        else
            EXPECT_EQ(got, c.out) << got.toString().toStdString();
    }
}

// The condition 1 = 0 returns no row, which shows that the descriptions come from the statement's
// metadata and not from data.
TEST_F(DbTypes, ColumnsDescribeTheirTableFieldAndShape)
{
    const DbResult r = db.query(QStringLiteral("SELECT T.ID, T.D102 AS PRICE, T.C, T.V, T.TB, T.I + 1 AS NEXT_I FROM TYPES T WHERE 1 = 0"));
    ASSERT_EQ(r.columnCount(), 6);
    const QList<DbColumn>& c = r.columns();
    EXPECT_EQ(c[0].name, "ID");
    EXPECT_EQ(c[0].relation, "TYPES");
    EXPECT_FALSE(c[0].nullable);
    EXPECT_EQ(c[0].type, DbType::Integer);
    // The name is the alias given in the query, while the field keeps the name of the table's
    // column.
    EXPECT_EQ(c[1].name, "PRICE");
    EXPECT_EQ(c[1].field, "D102");
    EXPECT_EQ(c[1].type, DbType::Decimal);
    EXPECT_EQ(c[1].scale, 2);
    EXPECT_TRUE(c[1].nullable);
    EXPECT_EQ(c[2].type, DbType::Char);
    // Counted in characters, not in the bytes of the slot.
    EXPECT_EQ(c[2].length, 6);
    EXPECT_EQ(c[3].type, DbType::VarChar);
    EXPECT_EQ(c[3].length, 20);
    EXPECT_EQ(c[4].type, DbType::TextBlob);
    EXPECT_EQ(c[5].name, "NEXT_I");
    // A computed column comes from no table, so its relation is empty.
    EXPECT_TRUE(c[5].relation.isEmpty());
    // Columns are found without regard to case: the query says PRICE, the lookup price.
    EXPECT_EQ(r.columnIndex(u"price"), 1);
    EXPECT_TRUE(r.isEmpty());
}

// The number is stored with two decimals as 9223372036854775807, the largest 64-bit integer.
// Bringing it to more decimals would overflow, so scaled() throws, and the error already comes out
// of query().
TEST_F(DbTypes, MoneyOutsideItsRangeIsAnErrorNotAWrappedValue)
{
    db.execute(QStringLiteral("CREATE TABLE WIDE (N NUMERIC(18,2))"));
    db.execute(QStringLiteral("INSERT INTO WIDE VALUES (92233720368547758.07)"));
    EXPECT_THROW(db.query(QStringLiteral("SELECT N FROM WIDE")), DbError);
}

// The first insert has :n and :Label in the text but N and label as keys. In the second, ':N'
// stands inside quotes and must stay plain text, which the check on row 1 confirms. The select
// uses one value at two places, giving A = 1 or A = 2, and the surplus key UNUSED is ignored.
TEST_F(DbFixture, NamedParametersBindByNameAnyCaseAndRepeat)
{
    db.execute(QStringLiteral("CREATE TABLE P (A INTEGER, B VARCHAR(10))"));
    db.execute(QStringLiteral("INSERT INTO P (A, B) VALUES (:n, :Label)"), {{"N", 1}, {"label", "um"}});
    db.execute(QStringLiteral("INSERT INTO P (A, B) VALUES (:N, ':N')"), {{"N", 2}});
    const DbResult r = db.query(QStringLiteral("SELECT A, B FROM P WHERE A = :N OR A = :N + 1 ORDER BY A"), {{"N", 1}, {"UNUSED", 9}});
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.value(0, "B"), QVariant("um"));
    EXPECT_EQ(r.value(1, "B"), QVariant(":N"));
    // A parameter without a value must be reported by name, with the statement attached, rather
    // than be bound as null.
    try {
        db.query(QStringLiteral("SELECT A FROM P WHERE A = :MISSING"), {{"N", 1}});
        ADD_FAILURE() << "ran without a value";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUsageError());
        EXPECT_TRUE(e.message().contains(QStringLiteral("MISSING")));
        EXPECT_EQ(e.statement(), QStringLiteral("SELECT A FROM P WHERE A = :MISSING"));
    }
}

TEST_F(DbFixture, PreparedStatementRunsManyTimesByPositionAndStreamsThroughACursor)
{
    db.execute(QStringLiteral("CREATE TABLE Q (A INTEGER, B VARCHAR(10), C NUMERIC(15,2))"));
    DbStatement ins = db.prepare(QStringLiteral("INSERT INTO Q (B, A, C) VALUES (:B, :A, :C)"));
    // Names are listed as they appear in the statement, not in the table's column order. The value
    // lists below follow this same order: text, integer, money.
    EXPECT_EQ(ins.parameterNames(), QStringList({"B", "A", "C"}));
    {
        DbTransaction tx = db.begin();
        // The statement was prepared outside the transaction and is run inside it; the 1 is the
        // number of rows inserted by each run.
        for (int i = 1; i <= 500; ++i)
            EXPECT_EQ(ins.execute(tx, QVariantList{QString::number(i), i, QVariant::fromValue(Money::fromInt(i))}), 1);
        tx.commit();
    }
    DbStatement sel = db.prepare(QStringLiteral("SELECT A, B, C FROM Q WHERE A > :FROM ORDER BY A"));
    EXPECT_TRUE(sel.isSelect());
    // A > 490 leaves the rows 491 to 500, so ten rows are expected. `seen` is raised before the
    // checks, which makes the first row 490 + 1.
    DbCursor cur = sel.open({{"FROM", 490}});
    int seen = 0;
    QVariant row[3];
    while (cur.next()) {
        cur.readRow(row);
        ++seen;
        EXPECT_EQ(row[0].toInt(), 490 + seen);
        EXPECT_EQ(row[1].toString(), QString::number(490 + seen));
        EXPECT_EQ(row[2].value<Money>(), Money::fromInt(490 + seen));
    }
    EXPECT_EQ(seen, 10);
    // Reading past the last row closes the cursor by itself, and the same statement can then run
    // again with another value.
    EXPECT_FALSE(cur.isOpen());
    EXPECT_EQ(sel.query({{"FROM", 0}}).rowCount(), 500);
}

// A statement kept with the connection is prepared once, and again after the
// connection was closed and opened (the old one is inert by then).
TEST_F(DbFixture, AStatementPreparedOnceIsKeptUntilTheConnectionCloses)
{
    db.execute(QStringLiteral("CREATE TABLE KEPT (A INTEGER)"));
    const QString sql = QStringLiteral("INSERT INTO KEPT (A) VALUES (:A)");
    // Addresses are compared, since equal text must give back the very same statement object and
    // not an equal one.
    DbStatement* first = &db.prepareOnce(sql);
    EXPECT_EQ(&db.prepareOnce(sql), first);
    EXPECT_EQ(first->execute({{"A", 1}}), 1);
    // Closing empties the statement cache, so `first` must not be used from here on.
    db.close();
    db.open(params());
    DbStatement& again = db.prepareOnce(sql);
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(again.execute({{"A", 2}}), 1);
    // Both rows are there, one from before the close and one from after it, so the first insert
    // had been committed on its own.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM KEPT")).toInt(), 2);
}

TEST_F(DbFixture, ReturningAndProcedureOutputsComeBackAsOneRow)
{
    db.execute(QStringLiteral("CREATE TABLE R (ID INTEGER, V INTEGER)"));
    db.execute(QStringLiteral("INSERT INTO R VALUES (1, 10)"));
    // V goes from 10 to 11, and RETURNING gives the value after the change.
    const DbResult up = db.query(QStringLiteral("UPDATE R SET V = V + 1 WHERE ID = :ID RETURNING V"), {{"ID", 1}});
    ASSERT_EQ(up.rowCount(), 1);
    EXPECT_EQ(up.value(0, 0), QVariant(11));
    // No row has ID 2. The result must then be empty, not a single row of nulls.
    EXPECT_TRUE(db.query(QStringLiteral("UPDATE R SET V = V + 1 WHERE ID = :ID RETURNING V"), {{"ID", 2}}).isEmpty());
    // The :X in the body belongs to the procedure's own code; the text runs without a value being
    // passed for it.
    db.execute(QStringLiteral("CREATE PROCEDURE TWICE (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = :X * 2; END"));
    const DbResult proc = db.query(QStringLiteral("EXECUTE PROCEDURE TWICE(:X)"), {{"X", 21}});
    ASSERT_EQ(proc.rowCount(), 1);
    EXPECT_EQ(proc.value(0, "Y"), QVariant(42));
    // Just the :P in the header is a parameter of the statement; the one in the body refers to the
    // block's own variable P and must be left alone.
    const DbResult block = db.query(QStringLiteral(
        "EXECUTE BLOCK (P INTEGER = :P) RETURNS (R INTEGER) AS BEGIN R = :P * 2; SUSPEND; END"), {{"P", 21}});
    ASSERT_EQ(block.rowCount(), 1);
    EXPECT_EQ(block.value(0, "R"), QVariant(42));
}

TEST_F(DbFixture, TransactionLeavingScopeUncommittedRollsBack)
{
    db.execute(QStringLiteral("CREATE TABLE TX (A INTEGER)"));
    {
        DbTransaction tx = db.begin();
        tx.execute(QStringLiteral("INSERT INTO TX VALUES (1)"));
        // Moving hands over the open transaction. `tx` becomes inactive, and the insert is undone
        // when `moved` leaves the scope without a commit.
        DbTransaction moved = std::move(tx);
        EXPECT_FALSE(tx.isActive());
        EXPECT_TRUE(moved.isActive());
    }
    {
        DbTransaction tx = db.begin();
        tx.execute(QStringLiteral("INSERT INTO TX VALUES (2)"));
        tx.commit();
        EXPECT_FALSE(tx.isActive());
        // A committed object does not quietly start a new transaction; using it again throws.
        EXPECT_THROW(tx.execute(QStringLiteral("INSERT INTO TX VALUES (3)")), DbError);
    }
    // Row 1 was rolled back and row 3 refused, so the list holds 2 alone.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT LIST(A) FROM TX")).toString(), QStringLiteral("2"));
}

// The rows go from {1} to {1, 2}, back to {1}, to {1, 3}, back to {1}, and end as {1, 4}.
TEST_F(DbFixture, RollingBackToASavepointUndoesOnlyWhatFollowedIt)
{
    db.execute(QStringLiteral("CREATE TABLE SP (A INTEGER NOT NULL PRIMARY KEY)"));
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO SP VALUES (1)"));
    tx.setSavepoint(QStringLiteral("ROW_2"));
    tx.execute(QStringLiteral("INSERT INTO SP VALUES (2)"));
    // A failed statement after the savepoint: undoing to it keeps row 1 and the point.
    EXPECT_THROW(tx.execute(QStringLiteral("INSERT INTO SP VALUES (1)")), DbError);
    tx.rollbackToSavepoint(QStringLiteral("ROW_2"));
    tx.execute(QStringLiteral("INSERT INTO SP VALUES (3)"));
    // Going back to the same point a second time works because the first rollback left it set.
    tx.rollbackToSavepoint(QStringLiteral("ROW_2"));
    tx.setSavepoint(QStringLiteral("row_4"));
    tx.execute(QStringLiteral("INSERT INTO SP VALUES (4)"));
    // Set as row_4 and released as ROW_4: savepoint names are not case-sensitive. The release
    // keeps row 4 but forgets the point, so the rollback after it has to fail.
    tx.releaseSavepoint(QStringLiteral("ROW_4"));
    EXPECT_THROW(tx.rollbackToSavepoint(QStringLiteral("ROW_4")), DbError);
    // One name for each broken rule: empty, a digit first, a blank, a semicolon, and a letter
    // outside ASCII.
    for (const char* bad : {"", "1ROW", "ROW 1", "ROW;COMMIT", "R\u00c9"})
        EXPECT_THROW(tx.setSavepoint(QString::fromUtf8(bad)), DbError) << bad;
    // Neither the failed insert nor the refused names end the transaction.
    EXPECT_TRUE(tx.isActive());
    tx.commit();
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT LIST(A, ',') FROM (SELECT A FROM SP ORDER BY A)")).toString(), QStringLiteral("1,4"));
}

TEST_F(DbFixture, AJoinedTransactionTakesTheOneStatementCallsUntilItEnds)
{
    db.execute(QStringLiteral("CREATE TABLE JN (A INTEGER)"));
    DbStatement insert = db.prepare(QStringLiteral("INSERT INTO JN VALUES (:A)"));
    DbStatement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM JN"));
    DbConnection other(params());
    // Counts through a second connection, which sees committed rows only.
    auto seenByOthers = [&] { return other.queryValue(QStringLiteral("SELECT COUNT(*) FROM JN")).toInt(); };
    {
        DbTransaction tx = db.begin();
        db.joinTransaction(tx);
        // Joining does not take the transaction over: `tx` remains usable and is what ends the
        // work below.
        EXPECT_TRUE(db.joinedTransaction().isActive());
        db.execute(QStringLiteral("INSERT INTO JN VALUES (1)"));
        insert.execute({{QStringLiteral("A"), 2}});
        // The joined work sees itself, through every kind of call; nobody else does.
        EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM JN")).toInt(), 2);
        EXPECT_EQ(count.query().value(0, 0).toInt(), 2);
        DbCursor cursor = count.open();
        ASSERT_TRUE(cursor.next());
        EXPECT_EQ(cursor.value(0).toInt(), 2);
        EXPECT_EQ(seenByOthers(), 0);
        // A transaction begun meanwhile is one of its own.
        DbTransaction own = db.begin();
        // begin() ignores the joined transaction, so this one does not see the two uncommitted
        // rows.
        EXPECT_EQ(own.query(QStringLiteral("SELECT COUNT(*) FROM JN")).value(0, 0).toInt(), 0);
        own.commit();
        tx.rollback();
        // Ending the joined transaction also ends the joining, without a call to
        // leaveTransaction().
        EXPECT_FALSE(db.joinedTransaction().isActive());
        // Ended: the calls are automatic again.
        insert.execute({{QStringLiteral("A"), 3}});
        // Rows 1 and 2 went with the rollback; row 3 was committed on its own.
        EXPECT_EQ(seenByOthers(), 1);
    }
    DbTransaction tx = db.begin();
    db.joinTransaction(tx);
    insert.execute({{QStringLiteral("A"), 4}});
    // Leaving detaches the one-statement calls but leaves `tx` open with row 4 pending. Others
    // therefore see rows 3 and 5 first, and row 4 as the third after the commit.
    db.leaveTransaction();
    insert.execute({{QStringLiteral("A"), 5}});
    EXPECT_EQ(seenByOthers(), 2);
    tx.commit();
    EXPECT_EQ(seenByOthers(), 3);
    // Neither a transaction that has ended nor one of another connection can be joined.
    EXPECT_THROW(db.joinTransaction(tx), DbError);
    DbTransaction foreign = other.begin();
    EXPECT_THROW(db.joinTransaction(foreign), DbError);
}

// The select offers a valid 1 and then a NULL that breaks NOT NULL. The whole statement is undone,
// so the valid row must not remain either.
TEST_F(DbFixture, AFailedAutomaticStatementLeavesNothingBehind)
{
    db.execute(QStringLiteral("CREATE TABLE AU (A INTEGER NOT NULL)"));
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO AU SELECT 1 FROM RDB$DATABASE UNION ALL SELECT NULL FROM RDB$DATABASE")),
                 DbError);
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM AU")).toLongLong(), 0);
}

// Transaction, statement and cursor are all still open when the connection closes, and the objects
// outlive it. Afterwards next() simply reports no row, while running the statement throws.
TEST_F(DbFixture, ClosingTheConnectionRollsBackAndLeavesObjectsInert)
{
    db.execute(QStringLiteral("CREATE TABLE CL (A INTEGER)"));
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO CL VALUES (1)"));
    DbStatement st = db.prepare(QStringLiteral("SELECT A FROM CL"));
    DbCursor cur = st.open();
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(tx.isActive());
    EXPECT_FALSE(st.isValid());
    EXPECT_FALSE(cur.next());
    EXPECT_THROW(st.query(), DbError);
    // On a closed connection ping() answers false instead of throwing.
    EXPECT_FALSE(db.ping());
    db.open(params());
    EXPECT_TRUE(db.ping());
    // The table, created by an automatic statement, is still there, but the row of the open
    // transaction is gone.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM CL")).toLongLong(), 0);
}
