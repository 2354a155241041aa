/*
 * Checks the seeding and the reader of system parameters against a real database created for each
 * test. The fixture builds the three tables the code touches and points the day log at a fresh
 * folder; the tests insert rows through its helpers, call the public functions and compare the
 * stored rows. Because those functions report failures only in the log, the tests also read the
 * log: empty when nothing should fail, holding the query when something should.
 */
#include "core/base/DayLog.h"
#include "core/params/SystemParameterCatalogue.h"
#include "core/params/SystemParameters.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The log folder is set before the database is opened, so whatever is logged from then on lands in
// this test's own folder.
class SystemParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logFolder = TestEnv::newDir("params-log");
        SetDayLogFolder(logFolder);
        DbConnectionParams p;
        p.database = TestEnv::createDatabase("params");
        p.user = QStringLiteral("SYSDBA");
        db.open(p);
        db.executeDirect("CREATE TABLE COMPANY (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, "
                         "COP_ID INTEGER NOT NULL PRIMARY KEY, COP_STATUS CHAR(1))");
        db.executeDirect("CREATE TABLE SYSTEMPARAMETERS (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, "
                         "SP_TYPE VARCHAR(20) NOT NULL, SP_VALUE VARCHAR(255), SP_STATUS CHAR(1) NOT NULL, "
                         "SP_REGDATE DATE NOT NULL, SP_REGUSER VARCHAR(20) NOT NULL, COP_ID INTEGER, "
                         "SP_DESCRIPTION VARCHAR(100), SP_CODE VARCHAR(20) NOT NULL PRIMARY KEY)");
        // The primary key is code and company without the type, so a company can hold a code once
        // only, whether as BACKOFFICE or as ZAFIRANTA.
        db.executeDirect("CREATE TABLE SYSTEMPARAMETERSXCOMP (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, "
                         "SP_TYPE VARCHAR(20) NOT NULL, SP_VALUE VARCHAR(255), SP_STATUS CHAR(1) NOT NULL, "
                         "SP_REGDATE DATE NOT NULL, SP_REGUSER VARCHAR(20) NOT NULL, COP_ID INTEGER NOT NULL, "
                         "SP_DESCRIPTION VARCHAR(100), SP_CODE VARCHAR(20) NOT NULL, PRIMARY KEY (SP_CODE, COP_ID))");
    }
    void TearDown() override
    {
        db.close();
        SetDayLogFolder(QString());
    }

    void company(int id) { db.execute("INSERT INTO COMPANY (COP_ID, COP_STATUS) VALUES (:ID, 'A')", {{"ID", id}}); }
    // Registers rows as JOAO, while the seeding writes ADMIN, which tells rows set up by a test
    // from seeded ones.
    void parameter(const char* type, const char* code, const char* value, int company, const char* status = "A")
    {
        db.execute("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, "
                   "COP_ID) VALUES (:T, :C, :V, :S, CURRENT_DATE, 'JOAO', :COP)",
                   {{"T", type}, {"C", code}, {"V", value}, {"S", status}, {"COP", company}});
    }
    // A log file that cannot be opened reads as empty text, the same as a log without failures.
    QString log() const
    {
        QFile f(DayLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString logFolder;
    DbConnection db;
};

TEST_F(SystemParameters, SeedingGivesEveryCompanyTheCatalogueItLacks)
{
    company(1);
    company(2);
    parameter("ZAFIRANTA", "PAYMENT", "5", 1);
    db.execute("INSERT INTO SYSTEMPARAMETERS (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER) "
               "VALUES ('BACKOFFICE', 'PAYMENT', '2', 'A', CURRENT_DATE, 'JOAO')");

    SeedSystemParameters(db);
    // The second run must find nothing to add: the row counts below hold only if it inserts no
    // further rows.
    SeedSystemParameters(db);

    // Company 2 gets the catalogue exactly, in full.
    const DbResult r = db.query("SELECT SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, SP_DESCRIPTION "
                                "FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = 2");
    ASSERT_EQ(r.rowCount(), kSystemParameterCount);
    // The query has no ORDER BY, so rows are found by code and not by their position in the
    // catalogue.
    QHash<QString, int> rowOf;
    for (int i = 0; i < r.rowCount(); ++i)
        rowOf.insert(r.value(i, 1).toString(), i);
    for (int i = 0; i < kSystemParameterCount; ++i) {
        const SystemParameterDefault& p = kSystemParameters[i];
        SCOPED_TRACE(p.code);
        ASSERT_TRUE(rowOf.contains(p.code));
        const int row = rowOf.value(p.code);
        EXPECT_EQ(r.value(row, 0).toString(), "ZAFIRANTA");
        EXPECT_EQ(r.value(row, 2).toString(), QString::fromUtf8(p.value));
        EXPECT_EQ(r.value(row, 3).toString(), "A");
        EXPECT_EQ(r.value(row, 4).toDate(), QDate::currentDate());
        EXPECT_EQ(r.value(row, 5).toString(), "ADMIN");
        EXPECT_EQ(r.value(row, 6).toString(), QString::fromUtf8(p.description));
    }
    EXPECT_EQ(r.value(rowOf.value("UPDATEPRICE"), 6).toString(), "1 - PERMITE ALTERAR O PRECO NA VENDA")
        << "the grid of \"Parâmetros\" shows it to the shop";
    // Company 1 started with its own PAYMENT row, so the seeding added one row fewer than the
    // catalogue holds and the value 5 survived.
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = 1").toInt(), kSystemParameterCount);
    EXPECT_EQ(GetSystemParameter(db, "PAYMENT", "1"), "5");
    // The BACKOFFICE row put into the old table is gone, since codes were absent and the seeding
    // cleared it.
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM SYSTEMPARAMETERS").toInt(), 0);
    EXPECT_TRUE(log().isEmpty()) << log().toStdString();
}

TEST_F(SystemParameters, ABackOfficeRowOfTheSameCodeStaysInForce)
{
    company(1);
    parameter("BACKOFFICE", "COMPANY", "3", 1);
    SeedSystemParameters(db);
    EXPECT_EQ(GetSystemParameter(db, "COMPANY", "1"), "3");
    // The BACKOFFICE row takes the place of the seeded COMPANY row: one existing row plus the rest
    // of the catalogue gives the full count, not one more.
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM SYSTEMPARAMETERSXCOMP").toInt(), kSystemParameterCount);
    EXPECT_TRUE(log().isEmpty()) << log().toStdString();
}

TEST_F(SystemParameters, ReaderFindsTheActiveValueOfACode)
{
    // No COMPANY rows are needed here: the reader looks at the parameter table alone, and that
    // table has no foreign key.
    parameter("ZAFIRANTA", "COMPANY", "1", 1);
    parameter("ZAFIRANTA", "COMPANY", "2", 2);
    parameter("BACKOFFICE", "PRESALE", "1", 2);
    parameter("ZAFIRANTA", "OPENBOX", "1", 1, "I");
    parameter("OTHER", "MARKUP", "40", 1);

    struct Case {
        const char* name;
        const char* code;
        const char* company;
        const char* expected;
    };
    // Without a company the reader orders by COP_ID, so of the values "1" (company 1) and "2"
    // (company 2) it gives "1". The quoted code is bound as a parameter and matches no row.
    const Case cases[] = {
        {"CodeInAnyCase", "company", "2", "2"},
        {"AnyCompanyWhenNoneIsNamed", "COMPANY", "", "1"},
        {"BackOfficeRowsCount", "PRESALE", "2", "1"},
        {"CompanyWithoutTheCode", "PRESALE", "1", ""},
        {"InactiveRow", "OPENBOX", "1", ""},
        {"RowOfAnotherFamily", "MARKUP", "1", ""},
        {"UnknownCode", "NOSUCHCODE", "", ""},
        {"QuoteInTheCodeIsJustText", "COMPANY' OR '1'='1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetSystemParameter(db, c.code, c.company), QString::fromUtf8(c.expected));
    }
    EXPECT_TRUE(log().isEmpty()) << log().toStdString();
}

TEST_F(SystemParameters, ACompanyIdThatIsNoNumberReadsEmptyAndIsLogged)
{
    parameter("ZAFIRANTA", "COMPANY", "1", 1);
    // The id is bound as one value and cannot be compared with the integer COP_ID, so the query
    // fails. Were it pasted into the statement, the condition would hold and "1" would come back.
    EXPECT_EQ(GetSystemParameter(db, "COMPANY", "1 OR 1=1"), "");
    EXPECT_TRUE(log().contains("Erro ao executar query SELECT SP_VALUE FROM SYSTEMPARAMETERSXCOMP")) << log().toStdString();
}

} // namespace
