// The upgrade script end to end: a new database brought up by a small step list, reruns
// that change nothing, a database holding rows upgraded three times, an older layout
// brought forward, an upgrade cut short completed, and the compiled-in list on an empty
// database.
#include "schema/SchemaDataSteps.h"
#include "schema/SchemaLibrary.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaUpgrade.h"
#include "schema/tests/SchemaTestSupport.h"

#include "core/base/Config.h"
#include "core/sql/SchemaUpgradeLock.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/base/ProgramDir.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs schema step lists against scratch Firebird databases and checks what they leave behind.
// Most tests load a small fixture list, walk it through RunSchemaSteps, and then read the system
// tables, the rows, or a text picture of the database taken before and after. MissingSchemaItems
// compares the list with the database and names what differs. The LibraryFrame tests go one level
// up, to the library's actions, which take a database path, return 0 or -1, and record a version
// only when nothing is missing. The order of calls matters there: an upgrade deletes the version
// row, and UpdateVersion writes it again.
SchemaStepList smallList()
{
    const SchemaStepList list = SchemaStepList::load(SchemaStepList::stepFiles({FixtureDir(QStringLiteral("steps-small"))}));
    EXPECT_TRUE(list.errors.isEmpty()) << list.errors.join(QLatin1Char('\n')).toStdString();
    return list;
}

// Reads the columns by their stored position, so a test can check order as well as presence. A
// table that does not exist gives an empty list. Names are trimmed because Firebird's system
// tables hold them as blank-padded CHAR.
QStringList columnsInOrder(ScratchDb& db, const QString& table)
{
    const DbResult r = db.db().query(
        QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION"),
        {{QStringLiteral("T"), table}});
    QStringList out;
    for (int i = 0; i < r.rowCount(); ++i)
        out << r.value(i, 0).toString().trimmed();
    return out;
}

// Matches the exact stored name, which is upper case for names created without quotes. A primary
// key declared without a name gets one from the server, so it is not found here under PK_ and the
// table name.
bool hasConstraint(ScratchDb& db, const QString& name)
{
    return db.value(QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = '%1'").arg(name))
        == QLatin1String("1");
}

// True from RunSchemaSteps means that the walk reached its end, not that each step worked: lists
// with an impossible type or an unknown CALL pass here too. The ASSERT leaves only this helper, so
// the calling test carries on after a failure.
void walk(ScratchDb& db, const SchemaStepList& list)
{
    ASSERT_TRUE(RunSchemaSteps(db.session(), list));
}

TEST(Upgrade, NewDatabaseIsBuiltInListOrderAndKeysToLaterTablesAreMadeAtTheEndOfTheFirstRun)
{
    ScratchDb db(QStringLiteral("new"));
    const SchemaStepList list = smallList();
    // Marks the log before the first walk, so that the search further down sees only what that
    // walk wrote.
    DayLogMark first;
    walk(db, list);
    // SYS_DATE comes first because a TABLE step creates the table with that column alone, and the
    // FIELD steps add the others behind it.
    EXPECT_EQ(columnsInOrder(db, QStringLiteral("SHOP")),
              (QStringList{"SYS_DATE", "SHP_ID", "SHP_NAME", "SHP_STATUS", "SHP_PORT", "MDL_ID"}));
    EXPECT_EQ(columnsInOrder(db, QStringLiteral("ITEM")),
              (QStringList{"SYS_DATE", "ITM_ID", "SHP_ID", "ITM_QTDEOLD", "ITM_QTDE", "ITM_CODE", "ITM_NOTE"}));
    // The key to a table further on in the list is made once the walk is over, with
    // no failure on the way.
    EXPECT_TRUE(hasConstraint(db, QStringLiteral("FK_SHOP_MODEL")));
    // A failed statement is logged with its text, so finding no such line shows that the key was
    // not first tried too early and then repeated.
    EXPECT_TRUE(first.grep(QStringLiteral("ADD CONSTRAINT FK_SHOP_MODEL")).isEmpty());
    EXPECT_TRUE(MissingSchemaItems(db.session(), list).isEmpty());

    walk(db, list);
    EXPECT_TRUE(hasConstraint(db, QStringLiteral("FK_SHOP_MODEL")));
    EXPECT_TRUE(hasConstraint(db, QStringLiteral("FK_ITEM_SHOP")));
    EXPECT_TRUE(hasConstraint(db, QStringLiteral("PK_ITEM")));
    // The list sends a statement for this key on each run, yet the key is not there afterwards,
    // and MissingSchemaItems does not count it as missing.
    EXPECT_FALSE(hasConstraint(db, QStringLiteral("PK_BALANCE")));
    // The column the script made with its new type stays where the programs read it.
    EXPECT_FALSE(columnsInOrder(db, QStringLiteral("ITEM")).contains(QStringLiteral("ITM_CODEOLD")));
    // RDB$NULL_FLAG is 1 for NOT NULL and may be null or 0 otherwise, so COALESCE folds the two
    // nullable forms into 0.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COALESCE(RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$RELATION_NAME = 'ITEM' AND RDB$FIELD_NAME = 'ITM_QTDEOLD'")),
              QStringLiteral("0"));
}

TEST(Upgrade, RerunOnAnUpToDateDatabaseChangesNothingAndSendsOnlyTheUnconditionalStatements)
{
    ScratchDb db(QStringLiteral("rerun"));
    const SchemaStepList list = smallList();
    walk(db, list);
    walk(db, list);
    // Taken after two walks, so the comparison at the end measures the third walk alone.
    const QStringList before = DatabasePicture(db.db());

    // Has statements written to the day log. The setting is global to the process, so it is
    // switched off again straight after the walk to keep later tests from logging theirs.
    Config().SQLLog = true;
    DayLogMark mark;
    walk(db, list);
    Config().SQLLog = false;
    QStringList sent;
    for (const QString& l : mark.grep(QStringLiteral("Open Query demorou (")))
        if (!l.section(QLatin1Char('\r'), 1).startsWith(QLatin1String("SELECT")))
            sent << l.section(QLatin1Char('\r'), 1);
    // These three go out on each run, whatever state the database is in. The UPDATE limits itself
    // through its WHERE clause and finds no row the second time.
    EXPECT_EQ(sent, (QStringList{"CREATE INDEX ITEM_IDX1 ON ITEM (ITM_CODE)",
                                 "UPDATE ITEM SET ITM_QTDE = ITM_QTDEOLD WHERE ITM_QTDE IS NULL",
                                 "ALTER TABLE BALANCE ADD CONSTRAINT PK_BALANCE PRIMARY KEY ( CBL_ID )"}));
    // Reads the picture after reopening, so it shows what the database really holds and not a view
    // kept by the old connection.
    db.reopen();
    EXPECT_EQ(DatabasePicture(db.db()), before);
}

TEST(Upgrade, ThreeRunsOnADatabaseHoldingRowsKeepEveryRow)
{
    ScratchDb db(QStringLiteral("rows"));
    const SchemaStepList list = smallList();
    walk(db, list);
    db.exec(QStringLiteral("INSERT INTO MODEL (MDL_ID, MDL_NAME) VALUES (1, 'Padrão')"));
    db.exec(QStringLiteral("INSERT INTO SHOP (SHP_ID, SHP_NAME, SHP_PORT, MDL_ID) VALUES (1, 'Loja Centro', 'COM1', 1)"));
    // Row 1 leaves ITM_QTDE null and row 2 fills it with a value other than ITM_QTDEOLD, so the
    // back-fill has one row to change and one it must leave alone.
    db.exec(QStringLiteral("INSERT INTO ITEM (ITM_ID, SHP_ID, ITM_QTDEOLD, ITM_CODE) VALUES (1, 1, 5, 'A1')"));
    db.exec(QStringLiteral("INSERT INTO ITEM (ITM_ID, SHP_ID, ITM_QTDEOLD, ITM_QTDE, ITM_CODE) VALUES (2, 1, 3, 2.5, 'B2')"));
    db.exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE) VALUES (1, 10, 4)"));
    db.exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE) VALUES (2, 10, -1.5)"));
    db.exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS) VALUES (3, 10, 100, 'I')"));

    walk(db, list);
    const QStringList second = DatabasePicture(db.db());
    // The values stand in column order. The date and the status A were not in the INSERT, so they
    // come from column defaults.
    EXPECT_TRUE(second.contains(QStringLiteral("row SHOP %1|1|Loja Centro|A|COM1|1").arg(QDate::currentDate().toString(Qt::ISODate))))
        << second.filter(QStringLiteral("row SHOP")).join(QLatin1Char('\n')).toStdString();
    // The back-fill of the list gave the older quantity to the row that had none.
    EXPECT_EQ(db.value(QStringLiteral("SELECT ITM_QTDE FROM ITEM WHERE ITM_ID = 1")), QStringLiteral("5"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT ITM_QTDE FROM ITEM WHERE ITM_ID = 2")), QStringLiteral("2.5"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT SUM(STOK_ACCT) FROM PRODUCTXSTOCKACCOUNT WHERE PRD_ID = 10")),
              QStringLiteral("2.5"));

    walk(db, list);
    db.reopen();
    // Equality with the picture of the second run also shows that the stock total was not booked
    // again and the back-fill did not touch row 2.
    EXPECT_EQ(DatabasePicture(db.db()), second);
}

TEST(Upgrade, OlderLayoutIsBroughtForwardWithItsValues)
{
    ScratchDb db(QStringLiteral("older"));
    // The primary key is declared without a name, so the server names it. The walk must accept it
    // as it stands, since a table can have only one primary key.
    db.exec(QStringLiteral("CREATE TABLE SHOP (SYS_DATE DATE, SHP_ID INTEGER NOT NULL PRIMARY KEY, SHP_NAME VARCHAR(60), "
                           "SHP_PORT VARCHAR(12))"));
    // ITM_ID is nullable here and both ITM_QTDE and ITM_CODE have their earlier types, so the walk
    // has to tighten one column and move two aside.
    db.exec(QStringLiteral("CREATE TABLE ITEM (SYS_DATE DATE, ITM_ID INTEGER, SHP_ID INTEGER NOT NULL, "
                           "ITM_QTDE INTEGER NOT NULL, ITM_CODE VARCHAR(12))"));
    db.exec(QStringLiteral("INSERT INTO SHOP (SYS_DATE, SHP_ID, SHP_NAME, SHP_PORT) VALUES ('2014-03-01', 7, 'Antiga', 'COM3')"));
    db.exec(QStringLiteral("INSERT INTO ITEM (SYS_DATE, ITM_ID, SHP_ID, ITM_QTDE, ITM_CODE) VALUES ('2014-03-01', 1, 7, 12, '789123')"));
    const SchemaStepList list = smallList();
    walk(db, list);
    walk(db, list);

    // The key exists under the server's name, and the check for missing items further down still
    // finds SHOP complete.
    EXPECT_FALSE(hasConstraint(db, QStringLiteral("PK_SHOP")));
    EXPECT_EQ(db.value(QStringLiteral("SELECT SHP_PORT FROM SHOP")), QStringLiteral("COM3"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT RDB$CHARACTER_LENGTH FROM RDB$FIELDS F JOIN RDB$RELATION_FIELDS RF ON "
                                      "RF.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME WHERE RF.RDB$RELATION_NAME = 'SHOP' "
                                      "AND RF.RDB$FIELD_NAME = 'SHP_PORT'")),
              QStringLiteral("500"));
    EXPECT_TRUE(hasConstraint(db, QStringLiteral("PK_ITEM")));
    EXPECT_EQ(db.value(QStringLiteral("SELECT ITM_QTDEOLD FROM ITEM")), QStringLiteral("12"));
    // The INTEGER column was moved to ITM_QTDEOLD with its 12, a new ITM_QTDE was added, and the
    // UPDATE of the list copied the 12 into it.
    EXPECT_EQ(db.value(QStringLiteral("SELECT ITM_QTDE FROM ITEM")), QStringLiteral("12"));
    // ITM_CODE was moved in the same way but gets no back-fill, so the new column is null. Without
    // COALESCE the whole concatenation would be null.
    EXPECT_EQ(db.value(QStringLiteral("SELECT ITM_CODEOLD || '/' || COALESCE(ITM_CODE, '-') FROM ITEM")),
              QStringLiteral("789123/-"));
    // The row's own date survives; the column default applies only to rows inserted without one.
    EXPECT_EQ(db.value(QStringLiteral("SELECT SYS_DATE FROM ITEM")), QStringLiteral("2014-03-01"));
    EXPECT_TRUE(MissingSchemaItems(db.session(), list).isEmpty());

    const QStringList before = DatabasePicture(db.db());
    walk(db, list);
    db.reopen();
    EXPECT_EQ(DatabasePicture(db.db()), before);
}

TEST(Upgrade, AnUpgradeCutShortIsCompletedByTheNextRunToTheSameSchema)
{
    const SchemaStepList list = smallList();
    SchemaStepList half = list;
    // Integer division, so a list with an odd number of steps loses the larger part.
    half.steps = list.steps.mid(0, list.steps.size() / 2);

    ScratchDb cut(QStringLiteral("cut"));
    walk(cut, half);
    // Makes sure that the cut left something undone; otherwise the comparison below would prove
    // nothing.
    EXPECT_FALSE(MissingSchemaItems(cut.session(), list).isEmpty());
    walk(cut, list);
    walk(cut, list);

    ScratchDb whole(QStringLiteral("whole"));
    walk(whole, list);
    walk(whole, list);
    // Compares metadata only, as neither database was given rows by the test.
    EXPECT_EQ(MetadataPicture(cut.db()), MetadataPicture(whole.db()));
}

// A walk stopped after any step of the block that moves columns, and run again from
// the start, ends with the schema of one walk: above all after the move of ITM_QTDE,
// which leaves the name free until it is added again with its new type further down.
TEST(Upgrade, CutShortAfterAnyStepOfAMoveAndRunAgainGivesTheSchemaOfOneWalk)
{
    const SchemaStepList list = smallList();
    ScratchDb whole(QStringLiteral("whole-once"));
    walk(whole, list);
    const QStringList expected = MetadataPicture(whole.db());
    // Start values outside the useful range: if no step matches, first stays at the list size and
    // last at 0, and ASSERT_LT stops the test instead of letting the loop run over nothing.
    int first = int(list.steps.size()), last = 0;
    for (int i = 0; i < list.steps.size(); ++i) {
        const SchemaStep& s = list.steps[i];
        if (s.kind == SchemaStepKind::Rename || (s.kind == SchemaStepKind::Field && s.args[1].startsWith(QLatin1String("ITM_")))) {
            first = std::min(first, i);
            last = std::max(last, i);
        }
    }
    ASSERT_LT(first, last);
    // k is the number of steps run before the cut, so step k - 1 is the last one done. With a
    // block from index 4 to 9, k goes from 4, just before the block, to 10, just after it. At
    // least one step must precede the block, or the index k - 1 would be negative.
    for (int k = first; k <= last + 1; ++k) {
        SCOPED_TRACE(list.steps[k - 1].origin.toStdString());
        ScratchDb cut(QStringLiteral("cut-%1").arg(k));
        ASSERT_TRUE(RunSchemaSteps(cut.session(), list, k));
        // The second walk starts on a reopened database, as it would after a program that stopped
        // halfway.
        cut.reopen();
        walk(cut, list);
        EXPECT_EQ(MetadataPicture(cut.db()), expected);
        EXPECT_TRUE(MissingSchemaItems(cut.session(), list).isEmpty());
    }
}

// An older layout whose key column holds nulls: each row gets a key of its own, drawn
// from the column's counter above every key in use, so the primary key can be made.
TEST(Upgrade, NullKeysOfAnOlderLayoutGetKeysOfTheirOwnBeforeTheKeyIsMade)
{
    ScratchDb db(QStringLiteral("nullkeys"));
    CreateSequencesTable(db);
    // The counter stands at 3 while a row already uses key 5, so drawing from it unchecked would
    // give 4 and then collide at 5.
    db.exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('ITM_ID', 3, 'A')"));
    db.exec(QStringLiteral("CREATE TABLE SHOP (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, SHP_ID INTEGER NOT NULL, "
                           "SHP_NAME VARCHAR(60))"));
    db.exec(QStringLiteral("INSERT INTO SHOP (SHP_ID, SHP_NAME) VALUES (7, 'Antiga')"));
    db.exec(QStringLiteral("CREATE TABLE ITEM (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, ITM_ID INTEGER, "
                           "SHP_ID INTEGER NOT NULL, ITM_CODE VARCHAR(12))"));
    for (const char* values : {"(NULL, 7, 'A')", "(NULL, 7, 'B')", "(5, 7, 'C')", "(NULL, 7, 'D')"})
        db.exec(QStringLiteral("INSERT INTO ITEM (ITM_ID, SHP_ID, ITM_CODE) VALUES %1").arg(QLatin1String(values)));

    const SchemaStepList list = smallList();
    walk(db, list);
    EXPECT_TRUE(hasConstraint(db, QStringLiteral("PK_ITEM")));
    // The counter is first lifted past 5, then the three null rows take 6, 7 and 8 while row C
    // keeps its 5. The codes are read from ITM_CODEOLD because the same walk moved the VARCHAR(12)
    // column there.
    EXPECT_EQ(db.value(QStringLiteral("SELECT LIST(ITM_ID || '=' || ITM_CODEOLD, ' ') FROM "
                                      "(SELECT ITM_ID, ITM_CODEOLD FROM ITEM ORDER BY ITM_CODEOLD)")),
              QStringLiteral("6=A 7=B 5=C 8=D"));
    // The counter ends on the last key given out, so the next program to draw from it gets 9.
    EXPECT_EQ(db.value(QStringLiteral("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'ITM_ID'")), QStringLiteral("8"));
    EXPECT_TRUE(MissingSchemaItems(db.session(), list).isEmpty());
}

// A null in a key column that points at another table cannot be given a value: the
// key stays out, and the version row is held back until someone mends the rows.
TEST(Upgrade, ANullThatNoKeyCanFillHoldsTheVersionBack)
{
    ScratchDb db(QStringLiteral("nullref"));
    // Not const, unlike in most tests, because the steps for STOCK are appended to this copy.
    SchemaStepList list = smallList();
    list.append(SchemaStepList::parse(QStringLiteral("TABLE\tSTOCK\n"
                                                     "SETNOTNULL\tSTOCK\tSHP_ID\n"
                                                     "FIELD\tSTOCK\tSTK_ID\tINTEGER NOT NULL\n"
                                                     "FIELD\tSTOCK\tSHP_ID\tINTEGER NOT NULL\n"
                                                     "PK\tSTOCK\tSTK_ID, SHP_ID\n"
                                                     "FK\tSTOCK\tSHP_ID\tSHOP\tSHP_ID\n"),
                                      QStringLiteral("stock.steps")));
    // SHP_ID is nullable here, while the list wants it NOT NULL and part of the primary key.
    db.exec(QStringLiteral("CREATE TABLE STOCK (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, STK_ID INTEGER NOT NULL, "
                           "SHP_ID INTEGER)"));
    db.exec(QStringLiteral("INSERT INTO STOCK (STK_ID, SHP_ID) VALUES (1, NULL)"));
    walk(db, list);
    EXPECT_FALSE(hasConstraint(db, QStringLiteral("PK_STOCK")));
    // The -1 comes from COALESCE and shows that the null is still there: no made-up shop number
    // was written.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COALESCE(SHP_ID, -1) FROM STOCK")), QStringLiteral("-1"));
    // Both the cause and its result are named: the column that still allows nulls, and the key
    // that could not be made because of it.
    EXPECT_EQ(MissingSchemaItems(db.session(), list), (QStringList{"NULL STOCK.SHP_ID (esperado NOT NULL)", "PK STOCK"}));
}

TEST(Upgrade, VersionCheckNamesWhatTheListMadeButTheDatabaseLacks)
{
    ScratchDb db(QStringLiteral("check"));
    SchemaStepList list = smallList();
    // SHP_BAD can never be created, as its type does not exist. GONE and MDL_TMP are created and
    // then dropped by SQL steps of the same list, so their absence is correct and must not be
    // reported.
    list.append(SchemaStepList::parse(QStringLiteral("FIELD\tSHOP\tSHP_BAD\tNOSUCHTYPE(3)\n"
                                                     "TABLE\tGONE\nSQL\tDROP TABLE GONE\n"
                                                     "FIELD\tMODEL\tMDL_TMP\tINTEGER\nSQL\tALTER TABLE MODEL DROP MDL_TMP\n"),
                                      QStringLiteral("extra.steps")));
    walk(db, list);
    EXPECT_EQ(MissingSchemaItems(db.session(), list), QStringList{QStringLiteral("FIELD SHOP.SHP_BAD")});
    db.exec(QStringLiteral("DROP TABLE BALANCE"));
    // Has to come before the next statement, since Firebird refuses to drop a primary key that a
    // foreign key still refers to.
    db.exec(QStringLiteral("ALTER TABLE ITEM DROP CONSTRAINT FK_ITEM_SHOP"));
    db.exec(QStringLiteral("ALTER TABLE SHOP DROP CONSTRAINT PK_SHOP"));
    // The dropped foreign key does not appear, so a missing FK does not hold a version back.
    // Primary keys are listed after the tables and fields.
    EXPECT_EQ(MissingSchemaItems(db.session(), list),
              (QStringList{"TABLE BALANCE", "FIELD BALANCE.CBL_ID", "FIELD SHOP.SHP_BAD", "PK SHOP"}));
}

// Presence is not enough: a column the list gives a type on every run (MODIFY), one
// it adds again after moving the old one aside, and the flags it sets or clears must
// be what the list says, or the version is not recorded.
TEST(Upgrade, VersionCheckNamesColumnsOfAnotherTypeOrFlag)
{
    ScratchDb db(QStringLiteral("checktypes"));
    const SchemaStepList list = smallList();
    walk(db, list);
    ASSERT_TRUE(MissingSchemaItems(db.session(), list).isEmpty());
    // What a resumed walk used to leave: the moved name added again with the old type.
    db.exec(QStringLiteral("ALTER TABLE ITEM DROP ITM_QTDE"));
    db.exec(QStringLiteral("ALTER TABLE ITEM ADD ITM_QTDE INTEGER NOT NULL"));
    // Longer than the list asks for, which shows that the type must match exactly and that room to
    // spare is not enough.
    db.exec(QStringLiteral("ALTER TABLE SHOP ALTER SHP_PORT TYPE VARCHAR(600)"));
    db.exec(QStringLiteral("ALTER TABLE ITEM ALTER ITM_QTDEOLD SET NOT NULL"));
    db.reopen();
    // Type and null flag are judged separately, so ITM_QTDE appears twice. Each entry gives what
    // was found first and what the list expects in brackets.
    EXPECT_EQ(MissingSchemaItems(db.session(), list),
              (QStringList{"TYPE SHOP.SHP_PORT VARCHAR(600) (esperado VARCHAR(500))",
                           "NOT NULL ITEM.ITM_QTDEOLD (esperado NULL)", "TYPE ITEM.ITM_QTDE INTEGER (esperado FLOAT)",
                           "NOT NULL ITEM.ITM_QTDE (esperado NULL)"}));
}

TEST(Upgrade, ACallNobodyProvidesIsLoggedAndTheWalkGoesOn)
{
    ScratchDb db(QStringLiteral("call"));
    DayLogMark mark;
    walk(db, SchemaStepList::parse(QStringLiteral("CALL\tNoSuchStep\nTABLE\tAFTERWARDS\n"), QStringLiteral("c.steps")));
    // The whole log is compared, so the unknown name must give this one line and the TABLE step
    // after it must run without any message.
    EXPECT_EQ(mark.lines(), QStringList{QStringLiteral("Passo de dados não disponível: NoSuchStep")});
    EXPECT_EQ(columnsInOrder(db, QStringLiteral("AFTERWARDS")), QStringList{QStringLiteral("SYS_DATE")});
}

// The exports' frames, run in process on the fixture list.
class LibraryFrame : public ::testing::Test
{
protected:
    // Adds the version table to the fixture list, since UpdateVersion writes its row there, and
    // points the ini at this test's database. GoogleTest builds a new fixture object for each
    // test, so each one starts from a new ScratchDb.
    void SetUp() override
    {
        list = smallList();
        list.append(SchemaStepList::parse(QStringLiteral("TABLE\tSOFTWAREVERSION\n"
                                                         "FIELD\tSOFTWAREVERSION\tSFT_ID\tINTEGER NOT NULL\n"
                                                         "FIELD\tSOFTWAREVERSION\tSFT_MAJOR\tINTEGER\n"
                                                         "FIELD\tSOFTWAREVERSION\tSFT_MINOR\tINTEGER\n"
                                                         "FIELD\tSOFTWAREVERSION\tSFT_RELEASE\tINTEGER\n"
                                                         "FIELD\tSOFTWAREVERSION\tSFT_BUILD\tINTEGER\n"
                                                         "FIELD\tSOFTWAREVERSION\tSFT_NAME\tVARCHAR(30)\n"
                                                         "FIELD\tSOFTWAREVERSION\tSFT_VERSION\tVARCHAR(30)\n"
                                                         "PK\tSOFTWAREVERSION\tSFT_ID\n"),
                                          QStringLiteral("version.steps")));
        WriteZafirantaIni(db.path());
    }
    void TearDown() override { WriteZafirantaIni(QString()); }

    // Gives the row count and the highest version in one string: 0/- for an empty table, 1/418
    // after one recorded version. COUNT yields a row even from an empty table, and COALESCE keeps
    // the null of MAX from wiping out the whole text.
    QString versionRows()
    {
        return db.value(QStringLiteral("SELECT COUNT(*) || '/' || COALESCE(MAX(SFT_VERSION), '-') FROM SOFTWAREVERSION"));
    }

    ScratchDb db{QStringLiteral("frame")};
    SchemaStepList list;
};

TEST_F(LibraryFrame, VersionIsRecordedOnlyOverACompleteSchemaAndAnUpgradeDeletesIt)
{
    SchemaStepList broken = list;
    broken.append(SchemaStepList::parse(QStringLiteral("FIELD\tSHOP\tSHP_BAD\tNOSUCHTYPE(3)\n"), QStringLiteral("x.steps")));
    // Returns 0 although one field could not be added: a failed step does not fail the upgrade.
    // The gap is caught by UpdateVersion, which checks the schema before it writes.
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path(), broken), 0);
    DayLogMark mark;
    EXPECT_EQ(ZafirantaLib::UpdateVersion(db.path(), broken), -1);
    EXPECT_EQ(mark.grep(QStringLiteral("Versão 418 não gravada: esquema incompleto, 1 item(ns) ausente(s): FIELD SHOP.SHP_BAD")).size(), 1);
    db.reopen();
    EXPECT_EQ(versionRows(), QStringLiteral("0/-"));

    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path(), list), 0);
    EXPECT_EQ(ZafirantaLib::UpdateVersion(db.path(), list), 0);
    db.reopen();
    EXPECT_EQ(versionRows(), QStringLiteral("1/418"));

    // Run twice without the script between: the second insert meets the key, is
    // logged, and still counts as done.
    DayLogMark again;
    EXPECT_EQ(ZafirantaLib::UpdateVersion(db.path(), list), 0);
    // The log quotes the refused INSERT, which is the only trace of the duplicate, as the return
    // value is 0 either way.
    EXPECT_EQ(again.grep(QStringLiteral("Erro na função OpenQuery - \r INSERT INTO SOFTWAREVERSION")).size(), 1);

    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path(), list), 0);
    db.reopen();
    // An upgrade removes the recorded version even when it succeeds, so UpdateVersion has to
    // follow each upgrade.
    EXPECT_EQ(versionRows(), QStringLiteral("0/-"));
}

// While another program upgrades the database every action waits for it, and after
// its wait gives up with -1 before it changes anything (the version row stays).
TEST_F(LibraryFrame, ActionsGiveUpWhileAnotherUpgradeOfTheDatabaseHoldsItsLock)
{
    ASSERT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path(), list), 0);
    ASSERT_EQ(ZafirantaLib::UpdateVersion(db.path(), list), 0);
    SchemaUpgradeLock other;
    // A wait of 0 seconds means one attempt without waiting. The lock is taken in this same
    // process and still counts as held elsewhere for the library's actions.
    ASSERT_TRUE(other.acquire(ScratchDbParams(db.path()), 0));
    EXPECT_TRUE(SchemaUpgradeLock::HeldElsewhere(ScratchDbParams(db.path())));
    // Sets the wait for all later actions and returns the earlier value, which the last line of
    // the test puts back. With 0 the four calls below give up at once.
    const int wait = ZafirantaLib::SetUpgradeLockWait(0);
    DayLogMark mark;
    EXPECT_EQ(ZafirantaLib::DropProcedure(db.path()), -1);
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path(), list), -1);
    EXPECT_EQ(ZafirantaLib::CreatedProcedure(db.path()), -1);
    EXPECT_EQ(ZafirantaLib::UpdateVersion(db.path(), list), -1);
    const QString busy = QStringLiteral("( outra atualização do banco de dados está em andamento (aguardou 0 s))");
    EXPECT_EQ(mark.lines(), (QStringList{"Erro ao executar DropProcedure" + busy, "Erro ao executar UpdateDataBaseZafiranta" + busy,
                                         "Erro ao executar CreatedProcedure" + busy, "Erro ao executar UpdateVersion" + busy}));
    db.reopen();
    // UpdateDataBaseZafiranta would have deleted this row, so finding it unchanged shows that the
    // lock is checked before anything is written.
    EXPECT_EQ(versionRows(), QStringLiteral("1/418"));

    other.release();
    EXPECT_FALSE(SchemaUpgradeLock::HeldElsewhere(ScratchDbParams(db.path())));
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path(), list), 0);
    ZafirantaLib::SetUpgradeLockWait(wait);
}

// An earlier program reserved the lock table for writing all through its upgrade: the
// lock is not taken while it does, and the lock this one holds keeps it waiting too.
TEST_F(LibraryFrame, LockAndAnEarlierProgramsReservationOfItsTableKeepEachOtherOut)
{
    // The reservation below names the lock table, so the table has to exist first. The temporary
    // object goes at the end of the statement and must not keep its lock, or the reservation would
    // fail.
    ASSERT_TRUE(SchemaUpgradeLock().acquire(ScratchDbParams(db.path()), 0)); // makes the tables
    DbConnection earlier(ScratchDbParams(db.path()));
    DbTransactionOptions writing;
    // Zero makes a conflict fail at once instead of leaving the test waiting.
    writing.lockTimeoutSeconds = 0;
    writing.protectedWriteTables = {kUpgradeLockTable};
    {
        // Holds the table for protected writing until the end of this block, where the transaction
        // object goes and the reservation ends with it.
        DbTransaction reserved = earlier.begin(writing);
        SchemaUpgradeLock lock;
        EXPECT_FALSE(lock.acquire(ScratchDbParams(db.path()), 0));
        // Tells a lock that somebody else holds from one that failed for another reason.
        EXPECT_TRUE(lock.busy());
    }
    SchemaUpgradeLock lock;
    ASSERT_TRUE(lock.acquire(ScratchDbParams(db.path()), 0));
    // The other direction: while the lock is held, a program that reserves the table cannot even
    // begin its transaction.
    EXPECT_THROW(earlier.begin(writing), DbError);
    lock.release();
    EXPECT_NO_THROW(earlier.begin(writing).rollback());
}

TEST_F(LibraryFrame, BackupFolderIsEmptiedOfTheCopysFilesEvenWhenTheDatabaseCannotBeOpened)
{
    const QString backup = ProgramFile(QStringLiteral("Backup"));
    QDir().mkpath(backup);
    // The endings are matched without regard to case: both .TXT and .txt go. Of the two similar
    // database endings, .fbk is removed and .fdb is kept.
    const QStringList gone = {"a.xml", "b.PDF", "c.TXT", "d.txt", "e.zip", "f.fbk"};
    const QStringList kept = {"g.fdb", "notes.doc"};
    for (const QString& n : gone + kept) {
        QFile f(backup + QLatin1Char('/') + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A read-only file has to go as well, so the clean-up cannot rely on plain write permission.
    QFile::setPermissions(backup + QStringLiteral("/a.xml"), QFileDevice::ReadOwner);

    DayLogMark mark;
    // The path names a database that does not exist, so the call fails with -1. The folder is
    // empty of these files all the same, which means it is cleared whether or not the connection
    // succeeds.
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(TestEnv::newDatabasePath(QStringLiteral("absent")), list), -1);
    // entryList sorts by name, so the kept list must stay in alphabetical order if names are added
    // to it.
    EXPECT_EQ(QDir(backup).entryList(QDir::Files, QDir::Name), kept);
    // The bracket holds the ini's database list, not the argument.
    EXPECT_EQ(mark.grep(QStringLiteral("Erro ao conectar DataBase[%1] ").arg(db.path())).size(), 1);
}

// The schema a shop database gets from the library itself.
TEST(CompiledInList, EmptyDatabaseBecomesAShopDatabaseAndARerunChangesNothing)
{
    ScratchDb db(QStringLiteral("shop"));
    WriteZafirantaIni(db.path());
    const SchemaStepList& list = SchemaStepList::builtIn();
    // Called without a list, the upgrade uses the compiled-in one, which is why the check below
    // compares with builtIn().
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path()), 0);
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path()), 0);
    db.reopen();
    EXPECT_EQ(MissingSchemaItems(db.session(), list), QStringList());
    for (const char* key : {"PK_USERS", "PK_COMPANY", "PK_USERSXPOINTSALE", "PK_SESSIONPRODUCT", "PK_GROUPPRODUCT",
                            "PK_SUBGROUP", "PK_PRODUCTGENERO"})
        EXPECT_TRUE(hasConstraint(db, QLatin1String(key))) << key;
    EXPECT_EQ(db.value(QStringLiteral("SELECT RDB$CHARACTER_LENGTH FROM RDB$FIELDS F JOIN RDB$RELATION_FIELDS RF ON "
                                      "RF.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME WHERE RF.RDB$RELATION_NAME = 'USERS' "
                                      "AND RF.RDB$FIELD_NAME = 'USU_PASSWORD'")),
              QStringLiteral("200"));

    // Two runs have been made by now, so this picture is the settled state that the third run must
    // leave alone.
    const QStringList before = DatabasePicture(db.db());
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path()), 0);
    db.reopen();
    EXPECT_EQ(DatabasePicture(db.db()), before);
    WriteZafirantaIni(QString());
}

} // namespace

// NCM codes that earlier imports left with several active rows: the newest row of a
// code stays active, the older ones are kept inactive (no row is lost), and a unique
// index then refuses a second active row of a code. A second run changes nothing.
TEST(Upgrade, NcmCodesAreSettledToOneActiveRowAndKeptSo)
{
    ScratchDb db(QStringLiteral("ncm"));
    db.exec(QStringLiteral("CREATE TABLE TRIBUTEXPRODUCT (SYS_DATE DATE, TBT_ID INTEGER NOT NULL PRIMARY KEY, "
                           "TBT_DESC VARCHAR(50), TBT_NCM VARCHAR(12) NOT NULL, TBT_STATUS CHAR(1) DEFAULT 'A')"));
    // Row 3 has the highest id of its code but is inactive, so it must not win over row 2. Row 5
    // has an explicit null status, which the column default does not replace and which counts as
    // active.
    const char* const rows[] = {
        "(1, 'CAVALOS', '01012100', 'A')", "(2, 'CAVALOS NOVO', '01012100', 'A')", "(3, 'CAVALOS VELHO', '01012100', 'I')",
        "(4, 'ASININOS', '01013000', 'A')", "(5, 'BOVINOS', '01022110', NULL)",    "(6, 'BOVINOS 2', '01022110', 'A')",
    };
    for (const char* r : rows)
        db.exec(QStringLiteral("INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_STATUS) VALUES ") + QString::fromLatin1(r));

    UniqueActiveNcmCodes(db.session());
    db.reopen();
    const QString active = QStringLiteral("SELECT LIST(TBT_ID, ',') FROM (SELECT TBT_ID FROM TRIBUTEXPRODUCT "
                                          "WHERE COALESCE(TBT_STATUS, 'A') = 'A' ORDER BY TBT_ID)");
    // Code 01012100 keeps 2 over 1, 01013000 keeps its only row 4, and 01022110 keeps 6 over the
    // null-status row 5.
    EXPECT_EQ(db.value(active), QStringLiteral("2,4,6"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM TRIBUTEXPRODUCT")), QStringLiteral("6"));

    try {
        db.db().execute(QStringLiteral("INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_STATUS) "
                                       "VALUES (7, 'CAVALOS DE NOVO', '01012100', 'A')"));
        ADD_FAILURE() << "a second active row of a code was taken";
    } catch (const DbError& e) {
        // Any other database error would also land here, so the kind is checked to show that the
        // unique index was the cause.
        EXPECT_TRUE(e.isUniqueViolation()) << e.what();
    }
    // Inactive rows may repeat a code, so history can still be added next to the active row 2.
    db.exec(QStringLiteral("INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_STATUS) VALUES (8, 'HIST', '01012100', 'I')"));

    const QStringList before = DatabasePicture(db.db());
    UniqueActiveNcmCodes(db.session());
    db.reopen();
    EXPECT_EQ(DatabasePicture(db.db()), before);
}
