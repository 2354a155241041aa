// Named ad-hoc queries and the before-update test, on a scratch database.
#include "core/base/Config.h"
#include "core/base/testsupport/FixedClockDayLog.h"
#include "core/query/NamedQuery.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The database is created once for the suite, while each test gets its own day log, connection and
// owner. A test that changes rows therefore has to put them back, because the other tests read the
// same tables.
class NamedQueryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        path() = TestEnv::createDatabase(QStringLiteral("query"));
        DbConnection c(params());
        // The trigger writes one UPDATELOG row for each PRODUCT row an UPDATE touches, even when
        // the values stay the same. That lets a test count the updates that really reached the
        // table.
        for (const char* ddl : {
                 "CREATE TABLE SESSIONPRODUCT (SSP_ID INTEGER NOT NULL PRIMARY KEY, SSP_DESCRIPTION VARCHAR(40))",
                 "CREATE TABLE PRODUCT (PRD_ID INTEGER NOT NULL PRIMARY KEY, PRD_DESCRIPTION VARCHAR(50), "
                 "SSP_ID INTEGER, SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)",
                 "CREATE TABLE UPDATELOG (PRD_ID INTEGER)",
                 "CREATE TRIGGER PRODUCT_BU FOR PRODUCT BEFORE UPDATE AS BEGIN "
                 "INSERT INTO UPDATELOG (PRD_ID) VALUES (OLD.PRD_ID); END",
             })
            c.executeDirect(QString::fromLatin1(ddl));
        c.execute("INSERT INTO SESSIONPRODUCT VALUES (1, 'Mercearia')");
        c.execute("INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, SSP_ID) VALUES (1, 'Arroz', 1)");
        c.execute("INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, SSP_ID) VALUES (2, 'Feijão', 1)");
    }

    static QString& path()
    {
        // A static inside the function is built on first use, and returning it by reference lets
        // SetUpTestSuite store the path that params() reads later.
        static QString p;
        return p;
    }

    static DbConnectionParams params() { return ScratchDbParams(path()); }

    void SetUp() override
    {
        dayLog.start();
        db.open(params());
    }

    void TearDown() override { dayLog.stop(); }

    QStringList logLines() const { return dayLog.lines(); }

    FixedClockDayLog dayLog;
    DbConnection db;
    // Declared last, so it is destroyed first: trios still hanging on the owner go away before the
    // connection their queries point to.
    QObject owner;
};

} // namespace

TEST_F(NamedQueryTest, OpenBuildsTheNamedTrioOnTheOwnerAndFetchesEveryRow)
{
    ClientDataSet* cds = OpenNamedQuery(&owner, db, "vDesc", "SELECT PRD_ID, PRD_DESCRIPTION FROM PRODUCT ORDER BY PRD_ID");
    ASSERT_NE(cds, nullptr);
    EXPECT_TRUE(cds->Active());
    EXPECT_EQ(cds->RecordCount(), 2);
    // Read without moving the cursor: after opening, the dataset stands on the first row, which
    // ORDER BY PRD_ID makes product 1.
    EXPECT_EQ(cds->FieldByName("PRD_DESCRIPTION")->asString(), "Arroz");
    EXPECT_EQ(cds->objectName(), "qrcdsvDesc");
    EXPECT_NE(owner.findChild<SqlQuery*>("qrsdsvDesc"), nullptr);
    EXPECT_NE(owner.findChild<SqlProvider*>("qrdspvDesc"), nullptr);
    EXPECT_TRUE(logLines().isEmpty());

    FreeNamedQuery(&owner, "vDesc");
    EXPECT_TRUE(owner.children().isEmpty());
    FreeNamedQuery(&owner, "vDesc"); // nothing left: nothing happens
}

TEST_F(NamedQueryTest, BoundParametersAndTwoTriosOpenAtOnce)
{
    ClientDataSet* a = OpenNamedQuery(&owner, db, "vA", "SELECT PRD_DESCRIPTION FROM PRODUCT WHERE PRD_ID = :ID", {{"ID", 2}});
    // Pasted into the text, this value would close the quote and make the condition true for both
    // products. Bound, it is compared as one string that equals no description.
    ClientDataSet* b = OpenNamedQuery(&owner, db, "vB", "SELECT PRD_DESCRIPTION FROM PRODUCT WHERE PRD_DESCRIPTION = :D",
                                      {{"D", "x' OR 1=1 --"}});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->FieldByName("PRD_DESCRIPTION")->asString(), "Feijão");
    EXPECT_TRUE(b->IsEmpty()); // a value is a value, never SQL
    FreeNamedQuery(&owner, "vA");
    EXPECT_TRUE(b->Active());
    FreeNamedQuery(&owner, "vB");
}

TEST_F(NamedQueryTest, NameLeftOpenByAnEarlierCallerIsFreedAndBuiltAfresh)
{
    // A QPointer turns null when its object is deleted, so it can show that the first dataset was
    // freed; a raw pointer would just dangle.
    QPointer<ClientDataSet> first = OpenNamedQuery(&owner, db, "vDate", "SELECT CURRENT_DATE DATA FROM RDB$DATABASE");
    ASSERT_TRUE(first);
    ClientDataSet* second = OpenNamedQuery(&owner, db, "vDate", "SELECT 7 N FROM RDB$DATABASE");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second->Active());
    EXPECT_EQ(second->FieldByName("N")->asInteger(), 7);
    // One trio, not two: the provider and query of the first call were freed along with its
    // dataset.
    EXPECT_EQ(owner.children().size(), 3);
}

TEST_F(NamedQueryTest, FailedOpenLogsAndLeavesTheTrioUntilFreed)
{
    const QString sql = "SELECT NO_SUCH FROM PRODUCT";
    EXPECT_EQ(OpenNamedQuery(&owner, db, "vBad", sql), nullptr);
    const QStringList lines = logLines();
    // The count assumes Config().SQLLog is off, since a timed open would add a second line.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Erro ao executar query " + sql + " - ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("NO_SUCH"));
    EXPECT_EQ(owner.children().size(), 3);
    FreeNamedQuery(&owner, "vBad");
    EXPECT_TRUE(owner.children().isEmpty());
}

TEST_F(NamedQueryTest, SqlLogTimesEveryOpenAlsoAFailedOne)
{
    Config().SQLLog = true;
    const QString good = "SELECT 1 FROM RDB$DATABASE";
    const QString bad = "SELECT FROM";
    ASSERT_NE(OpenNamedQuery(&owner, db, "vT", good), nullptr);
    EXPECT_EQ(OpenNamedQuery(&owner, db, "vU", bad), nullptr);
    const QStringList lines = logLines();
    // Two opens give three lines: the time of the good one, then the error and the time of the bad
    // one.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Open Query demorou (")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" ms \r" + good));
    EXPECT_TRUE(lines[1].startsWith("Erro ao executar query " + bad));
    EXPECT_TRUE(lines[2].endsWith(" ms \r" + bad));
}

TEST_F(NamedQueryTest, WhatIsInTheWayIsFreedOnceAndASecondFailureReachesTheCaller)
{
    // A plain QObject under the provider's name passes the open-dataset check, but findOrCreate
    // cannot cast it and throws after the query was already made. Freeing the name removes both
    // the stray object and that query, so the second build succeeds.
    QPointer<QObject> stray = new QObject(&owner);
    stray->setObjectName("qrdspvX");
    ASSERT_NE(OpenNamedQuery(&owner, db, "vX", "SELECT 1 FROM RDB$DATABASE"), nullptr);
    EXPECT_TRUE(stray.isNull());
    EXPECT_THROW(OpenNamedQuery(nullptr, db, "vX", "SELECT 1 FROM RDB$DATABASE"), DataSetError);
}

TEST(HasChangedFieldsTest, CountsOnlyWrittenFieldsWithANewValue)
{
    auto fields = std::make_shared<std::vector<FieldDef>>();
    FieldDef own;
    own.name = "PRD_DESCRIPTION";
    own.providerFlags = ProviderFlag::InUpdate;
    // Its flags stay at their default, and the cases below rely on that default not containing
    // InUpdate.
    FieldDef joined;
    joined.name = "SSP_DESCRIPTION";
    fields->push_back(own);
    fields->push_back(joined);
    struct Case {
        const char* name;
        UpdateKind kind;
        std::vector<QVariant> oldValues, newValues;
        bool changed;
    };
    // Values are listed in field order, the written field first and the joined one second. The
    // insert cases have no old values, so there a field counts as soon as it holds a value.
    const Case cases[] = {
        {"written_field_changed", UpdateKind::Modify, {"a", "s"}, {"b", "s"}, true},
        {"only_joined_field_changed", UpdateKind::Modify, {"a", "s"}, {"a", "t"}, false},
        {"value_set_back_to_the_old_one", UpdateKind::Modify, {"a", "s"}, {"a", "s"}, false},
        {"null_to_value", UpdateKind::Modify, {QVariant(), "s"}, {"a", "s"}, true},
        {"insert_with_a_value", UpdateKind::Insert, {}, {"a", QVariant()}, true},
        {"insert_with_only_joined_values", UpdateKind::Insert, {}, {QVariant(), "s"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordChange delta;
        delta.kind = c.kind;
        delta.fields = fields;
        delta.oldValues = c.oldValues;
        delta.newValues = c.newValues;
        EXPECT_EQ(HasChangedFields(delta), c.changed);
    }
}

TEST_F(NamedQueryTest, ProviderHookSendsNoUpdateForAnUnchangedModifiedRow)
{
    // Emptied first because the counts below are exact and the table outlives single tests.
    db.execute("DELETE FROM UPDATELOG");
    SqlQuery query;
    query.SetConnection(&db);
    query.SetSQL("SELECT P.PRD_ID, P.PRD_DESCRIPTION, S.SSP_DESCRIPTION FROM PRODUCT P "
                 "LEFT JOIN SESSIONPRODUCT S ON S.SSP_ID = P.SSP_ID ORDER BY P.PRD_ID");
    SqlProvider provider;
    provider.SetDataSet(&query);
    SkipUnchangedRecords(&provider);
    ClientDataSet cds;
    cds.SetProvider(&provider);
    cds.Open();
    cds.Edit(); // product 1: only the joined description changes
    cds.FieldByName("SSP_DESCRIPTION")->setAsString("Outra seção");
    cds.Post();
    cds.Next(); // product 2: edited and posted with the same value
    cds.Edit();
    cds.FieldByName("PRD_DESCRIPTION")->setAsString("Feijão");
    cds.Post();
    // Both rows are in the change log, although product 2 got its old value back. So it is left to
    // the hook, not to the dataset, to hold back the updates.
    ASSERT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM UPDATELOG").toInt(), 0); // no UPDATE reached the table

    cds.Edit();
    cds.FieldByName("PRD_DESCRIPTION")->setAsString("Feijão preto");
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // This one logged update also proves that the trigger works, so the 0 counted earlier means
    // that no update was sent.
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM UPDATELOG").toInt(), 1);
    EXPECT_EQ(db.queryValue("SELECT PRD_DESCRIPTION FROM PRODUCT WHERE PRD_ID = 2").toString(), "Feijão preto");
    // Puts the shared row back, as another test expects to read "Feijão" for product 2.
    db.execute("UPDATE PRODUCT SET PRD_DESCRIPTION = 'Feijão' WHERE PRD_ID = 2");
}
