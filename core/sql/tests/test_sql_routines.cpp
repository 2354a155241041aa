/*
 * Runs the shared SQL routines against a Firebird database and checks both what they return and
 * the lines they leave in the log. The suite creates two tables and three people once, and the
 * tests work on those same rows, so a test that writes to them leaves the values the others
 * expect. Tests that look at the log count from an empty one, and the log grows during a test, so
 * the order of the calls decides which lines are compared. Options and credentials are set through
 * Config before the calls that depend on them.
 */
#include "core/sql/SqlConnections.h"
#include "core/sql/SqlRoutines.h"
#include "core/sql/tests/SqlFixture.h"

#include <QRegularExpression>

namespace {

class SqlRoutines : public SqlFixture
{
protected:
    // Hides the base function of the same name, so the base set-up has to be called explicitly.
    // GoogleTest runs this once before the suite's first test, not before each test.
    static void SetUpTestSuite()
    {
        SqlFixture::SetUpTestSuite();
        DbConnection c(params());
        c.execute(QStringLiteral("CREATE TABLE PEOPLE (PEO_ID INTEGER NOT NULL PRIMARY KEY, PEO_NAME VARCHAR(60), "
                                 "PEO_STATUS CHAR(1), PEO_LIMIT DECIMAL(10,2), PEO_BIRTH DATE)"));
        // The reference to PEOPLE exists so that a note for an unknown person, such as 999, breaks
        // a foreign key and not a primary key.
        c.execute(QStringLiteral("CREATE TABLE PEOPLEXNOTE (PEO_ID INTEGER REFERENCES PEOPLE (PEO_ID))"));
        // The doubled quote is SQL escaping for one apostrophe. 150.5 goes into a column of scale
        // 2 and is later expected as "150.50", and 1990-05-04 as "04/05/1990".
        c.execute(QStringLiteral("INSERT INTO PEOPLE VALUES (1, 'Ana D''Ávila', 'A', 150.5, '1990-05-04')"));
        c.execute(QStringLiteral("INSERT INTO PEOPLE VALUES (2, 'Bruno', 'I', NULL, NULL)"));
        // The name here is an empty text, not NULL; the test of DescriptionIfFound needs a row
        // that exists but has nothing to show.
        c.execute(QStringLiteral("INSERT INTO PEOPLE VALUES (3, '', 'A', NULL, NULL)"));
    }
};

} // namespace

TEST_F(SqlRoutines, ExecuteSqlRunsOrLogsTwoLines)
{
    EXPECT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE PEOPLE SET PEO_STATUS = 'A' WHERE PEO_ID = 1")));
    // A bound value needs no doubled apostrophe. It writes the name the row already has, so tests
    // that look for Ana still find her.
    EXPECT_TRUE(ExecuteSQL(db, QStringLiteral("UPDATE PEOPLE SET PEO_NAME = :NAME WHERE PEO_ID = :ID"),
                           {{"NAME", QStringLiteral("Ana D'Ávila")}, {"ID", 1}}));
    EXPECT_TRUE(logLines().isEmpty());

    const QString bad = QStringLiteral("UPDATE NOWHERE SET X = 1");
    EXPECT_FALSE(ExecuteSQL(db, bad));
    const QStringList lines = logLines();
    // An ASSERT, because the lines are indexed below and a shorter list must end the test first.
    ASSERT_EQ(lines.size(), 2);
    // Bare carriage returns separate the heading, the statement and the database's message, so the
    // whole error stays one log line.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro na função OpenQuery - \r") + bad + QStringLiteral("\r"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("NOWHERE")));
    EXPECT_EQ(lines[1], QStringLiteral("Verificando conexão com banco de dados..."));
}

// The cases run in order and depend on each other: the second repeats the key 10 that the first
// inserted. That duplicate returns true but still logs a line, while a foreign key violation
// returns false.
TEST_F(SqlRoutines, OpenQueryCountsOnlyAKeyViolationAsDone)
{
    struct Case {
        const char* name;
        const char* sql;
        bool result;
        int logLines;
    };
    const Case cases[] = {
        {"insert_new", "INSERT INTO PEOPLE (PEO_ID, PEO_NAME) VALUES (10, 'Dez')", true, 0},
        {"duplicate_key_counts_as_done", "INSERT INTO PEOPLE (PEO_ID, PEO_NAME) VALUES (10, 'Dez')", true, 1},
        {"foreign_key_fails", "INSERT INTO PEOPLEXNOTE VALUES (999)", false, 1},
        {"schema_work_with_a_leading_blank", " CREATE TABLE OQ_NEW (A INTEGER)", true, 0},
        {"schema_work_in_lower_case", "create table oq_lower (a integer)", true, 0},
        {"bad_sql", "SELEC 1 FROM RDB$DATABASE", false, 1},
    };
    // The log is not emptied between cases, so the expected size is a running total: 0, 1, 2, 2, 2
    // and 3 after the six cases.
    int expectedLines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenQuery(db, QString::fromLatin1(c.sql)), c.result);
        expectedLines += c.logLines;
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), expectedLines);
        if (c.logLines) {
            EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Erro na função OpenQuery - \r") + QString::fromLatin1(c.sql) + "\r"));
        }
    }
    // Firebird stores unquoted names in upper case, so the table created as oq_lower is found as
    // OQ_LOWER. A count of 2 shows that both tables were really created, beyond the true that
    // OpenQuery returned.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('OQ_NEW', 'OQ_LOWER')")).toInt(), 2);
    // Takes row 10 out again, which also checks OpenQuery with a bound value, and leaves PEOPLE
    // with its three original rows.
    EXPECT_TRUE(OpenQuery(db, QStringLiteral("DELETE FROM PEOPLE WHERE PEO_ID = :ID"), {{"ID", 10}}));
    EXPECT_TRUE(db.query(QStringLiteral("SELECT 1 FROM PEOPLE WHERE PEO_ID = 10")).isEmpty());
}

// Each of the four calls must leave one timing line, whether it succeeds or fails. The two
// routines are mixed so that both are seen with a good and a bad statement.
TEST_F(SqlRoutines, SqlLogTimesEveryStatementAlsoWhenItFails)
{
    Config().SQLLog = true;
    const QString good = QStringLiteral("UPDATE PEOPLE SET PEO_STATUS = 'A' WHERE PEO_ID = 1");
    const QString bad = QStringLiteral("UPDATE NOWHERE SET X = 1");
    ExecuteSQL(db, good);
    OpenQuery(db, good);
    OpenQuery(db, bad);
    ExecuteSQL(db, bad);
    const QStringList lines = logLines();
    // The capture is everything after the carriage return, which is the statement itself; the
    // option lets it run over line breaks. Error lines do not match the pattern and drop out of
    // the timed list.
    const QRegularExpression timing(QStringLiteral("^Open Query demorou \\(\\d+ ms \r(.*)$"),
                                    QRegularExpression::DotMatchesEverythingOption);
    QStringList timed;
    for (const QString& l : lines) {
        const auto m = timing.match(l);
        if (m.hasMatch())
            timed << m.captured(1);
    }
    EXPECT_EQ(timed, QStringList({good, good, bad, bad}));
    // Seven lines in all: four timings, one error from OpenQuery, and an error plus the connection
    // check from ExecuteSQL.
    EXPECT_EQ(lines.size(), 4 + 1 + 2);  // and OpenQuery's one error line, ExecuteSQL's two
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Open Query demorou")));  // written after the statement's own lines
}

// "D" gives the date, "H" the time, and "X", which is neither, gives both. On a closed connection
// the result is an empty text and two log lines.
TEST_F(SqlRoutines, DateTimeServerFormatsByKind)
{
    const QString d = DateTimeServer(db, QStringLiteral("D"));
    const QString h = DateTimeServer(db, QStringLiteral("H"));
    const QString dh = DateTimeServer(db, QStringLiteral("X"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$")).match(d).hasMatch()) << d.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(h).hasMatch()) << h.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$")).match(dh).hasMatch());
    // Compares the server's date with this machine's local date, so both must be on the same day
    // when the test runs.
    EXPECT_EQ(d, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));

    db.close();
    EXPECT_EQ(DateTimeServer(db, QStringLiteral("D")), QString());
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro na função DateTimeServer")));
    // Compared character by character, including the two blanks after FROM and the one at the end.
    EXPECT_EQ(lines[1], QStringLiteral("Erro ao executar query SELECT CURRENT_DATE DATA, CURRENT_TIME HORA, "
                                       "CURRENT_TIMESTAMP DATAHORA FROM  RDB$DATABASE "));
}

// Covers the form of Description that takes no bound values: a missing row, a NULL and an empty
// key value all give an empty text without logging. Only a failing statement logs, and it too
// returns an empty text.
TEST_F(SqlRoutines, DescriptionLooksOneColumnUp)
{
    struct Case {
        const char* name;
        const char* column;
        QVariant value;
        const char* extra;
        const char* result;
    };
    // The two "asks nothing" cases name a column that does not exist. Had a statement been sent,
    // it would have failed and logged, as the call after the loop does with key value 1, so the
    // empty log proves that none was sent.
    const Case cases[] = {
        {"found", "PEO_NAME", 1, "", "Ana D'Ávila"},
        {"text_value_for_a_number_key", "PEO_ID", QStringLiteral("1"), "", "1"},
        {"extra_condition_filters", "PEO_NAME", 2, " AND PEO_STATUS = 'A' ", ""},
        {"no_row", "PEO_NAME", 99, "", ""},
        {"empty_value_asks_nothing", "NO_SUCH_COLUMN", QString(), "", ""},
        {"no_value_asks_nothing", "NO_SUCH_COLUMN", QVariant(), "", ""},
        {"decimal_with_its_scale", "PEO_LIMIT", 1, "", "150.50"},
        {"date_as_ddmmyyyy", "PEO_BIRTH", 1, "", "04/05/1990"},
        {"null_is_empty", "PEO_LIMIT", 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Description(db, "PEOPLE", QString::fromLatin1(c.column), "PEO_ID", c.value, QString::fromLatin1(c.extra)),
                  QString::fromUtf8(c.result));
    }
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(Description(db, "PEOPLE", "NO_SUCH_COLUMN", "PEO_ID", 1), QString());
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro ao executar Description - "))) << lines[0].toStdString();
}

// The extra argument of bound values, even an empty list, selects the overload that passes the key
// value as a parameter.
TEST_F(SqlRoutines, BoundDescriptionTakesAnyTextAsAValue)
{
    // Bound as a value, this text is compared whole with PEO_NAME and matches nobody. Pasted into
    // the statement it would become a condition that is true for every row.
    const QString hostile = QStringLiteral("1 OR 1=1");
    EXPECT_EQ(Description(db, "PEOPLE", "PEO_NAME", "PEO_ID", QVariant(1), "", {}), QStringLiteral("Ana D'Ávila"));
    EXPECT_EQ(Description(db, "PEOPLE", "PEO_ID", "PEO_NAME", QVariant(QStringLiteral("Ana D'Ávila")), " AND PEO_STATUS = :ST",
                          {{"ST", "A"}}),
              QStringLiteral("1"));
    EXPECT_EQ(Description(db, "PEOPLE", "PEO_NAME", "PEO_NAME", QVariant(hostile), "", {}), QString());
    EXPECT_EQ(Description(db, "PEOPLE", "NO_SUCH_COLUMN", "PEO_ID", QVariant(QString()), "", {}), QString());
    EXPECT_TRUE(logLines().isEmpty());
}

// The last argument is both input and output, so the order matters: "antes" must survive the
// missing row 99 and the empty name of row 3 before Bruno and then Ana replace it.
TEST_F(SqlRoutines, DescriptionIfFoundKeepsTheOldTextUnlessItFindsOne)
{
    QString v = QStringLiteral("antes");
    DescriptionIfFound(db, "PEOPLE", "PEO_NAME", "PEO_ID", QVariant(99), "", {}, v);
    EXPECT_EQ(v, "antes");
    DescriptionIfFound(db, "PEOPLE", "PEO_NAME", "PEO_ID", QVariant(3), "", {}, v);  // an empty name counts as not found
    EXPECT_EQ(v, "antes");
    DescriptionIfFound(db, "PEOPLE", "PEO_NAME", "PEO_ID", QVariant(2), "", {}, v);
    EXPECT_EQ(v, "Bruno");
    DescriptionIfFound(db, "PEOPLE", "PEO_NAME", "PEO_ID", QVariant(1), "", {}, v);
    EXPECT_EQ(v, QStringLiteral("Ana D'Ávila"));
}

// First opens both shared connections on the suite's own database, then tries a path that does not
// exist. Each failed attempt returns false and leaves exactly one log line, DataBase or Version
// according to the connection.
TEST_F(SqlRoutines, ConnectDataBaseOpensTheSharedConnectionsOrLogs)
{
    Config().User_Name = QStringLiteral("SYSDBA");
    Config().Password = QString();
    ASSERT_TRUE(ConnectDataBase(path()));
    EXPECT_TRUE(SqlConection().isOpen());
    EXPECT_EQ(SqlConection().lockTimeout(), 30);
    // Finding person 1 shows that the connection reached this suite's database and not merely some
    // open one.
    EXPECT_EQ(SqlConection().queryValue(QStringLiteral("SELECT COUNT(*) FROM PEOPLE WHERE PEO_ID = 1")).toInt(), 1);
    ASSERT_TRUE(ConnectVersionDataBase(path()));
    EXPECT_TRUE(SqlVersion().isOpen());
    EXPECT_TRUE(logLines().isEmpty());

    const QString missing = TestEnv::home() + QStringLiteral("/none/shop.fdb");
    EXPECT_FALSE(ConnectDataBase(missing));
    // The connection was open a moment ago, so a failed attempt must not leave the earlier one in
    // use.
    EXPECT_FALSE(SqlConection().isOpen());
    EXPECT_FALSE(ConnectVersionDataBase(missing));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro ao conectar DataBase[") + missing + QStringLiteral("] "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("shop.fdb")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Erro ao conectar Version[") + missing + QStringLiteral("] ")));
}
