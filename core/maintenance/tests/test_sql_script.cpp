// The SQL tool's rules on a scratch database: one statement sent once, its trace in
// the day log with quoted values masked, the right to use the tool, and the stored
// procedures rebuilt through the schema library loaded from the program folder.
#include "core/maintenance/SqlScript.h"
#include "core/maintenance/tests/MaintenanceFixture.h"

#include "core/logon/ZafirantaLibrary.h"
#include "platform/base/ProgramDir.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Sets just the path and the user; the other parameters keep their defaults.
DbConnectionParams sysdba(const QString& path)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

TEST(SqlScript, LiteralsAreMaskedWhateverTheyHold)
{
    // A doubled quote belongs to the value: 'it''s' is one literal, reported as it's. An
    // unterminated literal runs to the end of the text, so 'abc FROM T is masked whole and the
    // result gains a closing quote the input did not have. Text outside quotes, such as the 3 in
    // ID = 3, stays as it is.
    const struct {
        const char* name;
        const char* sql;
        const char* masked;
        QStringList literals;
    } cases[] = {
        {"user_password", "ALTER USER CAIXA PASSWORD 'segredo'", "ALTER USER CAIXA PASSWORD '***'", {QStringLiteral("segredo")}},
        {"doubled_quote_inside", "UPDATE T SET A = 'it''s', B = 'x'", "UPDATE T SET A = '***', B = '***'",
         {QStringLiteral("it's"), QStringLiteral("x")}},
        {"no_literal", "DELETE FROM T WHERE ID = 3", "DELETE FROM T WHERE ID = 3", {}},
        {"unterminated", "SELECT 'abc FROM T", "SELECT '***'", {QStringLiteral("abc FROM T")}},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, so that literals from the case before cannot mix in.
        QStringList literals;
        EXPECT_EQ(MaskSqlLiterals(QString::fromUtf8(c.sql), &literals), QString::fromUtf8(c.masked)) << c.name;
        EXPECT_EQ(literals, c.literals) << c.name;
    }
    // Control characters such as \x01 are trimmed at the ends along with blanks and line breaks.
    EXPECT_EQ(TrimScript(QStringLiteral("\r\n\t  SELECT 1 \x01\n")), QStringLiteral("SELECT 1"));
}

// Gives each test its own new database with one user. The login is UNIQUE so that a second insert
// of it is refused, it contains the word that no log line may show, and the count starts at 10 so
// that repeated runs can be counted.
class SqlScriptDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = TestEnv::createDatabase(QStringLiteral("script"));
        db.open(sysdba(path));
        db.executeDirect(QStringLiteral("CREATE TABLE USERS (USU_ID INTEGER NOT NULL PRIMARY KEY, "
                                        "USU_LOGIN VARCHAR(30) NOT NULL UNIQUE, USU_COUNT INTEGER)"));
        db.execute(QStringLiteral("INSERT INTO USERS VALUES (1, 'segredo-do-caixa', 10)"));
    }

    QString path;
    DbConnection db;
};

TEST_F(SqlScriptDb, AStatementRunsOnceAndIsTracedWithoutItsValues)
{
    // Set before the first statement, so that the lines counted below are those logged by the
    // calls that follow.
    DayLogMark mark;
    const ScriptOutcome ok = ExecuteScript(db, QStringLiteral("\n  UPDATE USERS SET USU_COUNT = USU_COUNT + 1 WHERE USU_LOGIN = 'segredo-do-caixa';  \n"),
                                           QStringLiteral("admin"));
    EXPECT_TRUE(ok.ran);
    EXPECT_TRUE(ok.ok) << ok.error.toStdString();
    // 10 plus one run is 11; a statement sent twice would give 12.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT USU_COUNT FROM USERS WHERE USU_ID = 1")).toInt(), 11);

    // The server quotes the duplicate key back; neither line may show it.
    const ScriptOutcome refused = ExecuteScript(db, QStringLiteral("INSERT INTO USERS VALUES (2, 'segredo-do-caixa', 0)"),
                                                QStringLiteral("admin"));
    // ran tells that the statement was sent, ok that the server accepted it, so a refusal has ran
    // true and ok false.
    EXPECT_TRUE(refused.ran);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("UNIQUE"))) << refused.error.toStdString();

    const QStringList lines = mark.lines();
    // One line for the update, then two for the insert: the statement itself and its error. The
    // size is asserted because the lines are indexed next.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    // The blanks and line breaks around the script are gone from the log, but its semicolon stays.
    EXPECT_EQ(lines[0], QStringLiteral("Manutenção de Tabelas [admin]: UPDATE USERS SET USU_COUNT = USU_COUNT + 1 "
                                       "WHERE USU_LOGIN = '***';"));
    EXPECT_EQ(lines[1], QStringLiteral("Manutenção de Tabelas [admin]: INSERT INTO USERS VALUES (2, '***', 0)"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Erro ao executar script [admin]: "))) << lines[2].toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("segredo"))) << line.toStdString();

    // Text that trims to nothing is neither sent nor an accepted run: ran is false.
    const ScriptOutcome empty = ExecuteScript(db, QStringLiteral(" \r\n\t"), QStringLiteral("admin"));
    EXPECT_FALSE(empty.ran);
    EXPECT_EQ(mark.lines().size(), 3) << "an empty text sends and logs nothing";
}

TEST_F(SqlScriptDb, OnlyUsersWhoseMenuRightsHoldTheToolMayUseIt)
{
    db.executeDirect(QStringLiteral("CREATE TABLE USERSXOPTIONS (USO_ID INTEGER NOT NULL PRIMARY KEY, USU_ID INTEGER, "
                                    "USO_LONGDESC VARCHAR(60))"));
    // User 1 holds the exact item name, user 2 the same name in capitals and user 3 another item.
    // User 4 has no row at all.
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS VALUES (1, 1, 'frmExecuteScript')"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS VALUES (2, 2, 'FRMEXECUTESCRIPT')"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS VALUES (3, 3, 'frmBackup')"));
    // The tool follows the menu: with the per-user menu off every item is there for
    // everybody, and so is the tool.
    const struct {
        const char* name;
        int user;
        bool perUserMenu;
        bool allowed;
    } cases[] = {
        {"granted", 1, true, true},
        {"other_letter_case_is_another_item", 2, true, false},
        {"other_items_only", 3, true, false},
        {"no_rows", 4, true, false},
        {"nobody_logged_on", 0, true, false},
        {"menu_for_everybody_needs_no_row", 4, false, true},
        {"menu_for_everybody_still_needs_a_user", 0, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanUseSqlTool(db, c.user, c.perUserMenu), c.allowed) << c.name;
}

TEST(ProcedureRefresh, RunsThroughTheLibraryOfTheProgramFolder)
{
    const QString path = TestEnv::createDatabase(QStringLiteral("refresh"));
    {
        // The inner block ends this connection before the library opens the same database itself.
        DbConnection db(sysdba(path));
        db.executeDirect(QStringLiteral("CREATE TABLE SEQUENCES (SEQ_NAME VARCHAR(60), SEQ_CTRLNBR INTEGER, SEQ_START INTEGER, "
                                        "SEQ_END INTEGER, SEQ_VALUE INTEGER, SEQ_STATUS CHAR(1) DEFAULT 'A', SEQ_REGDATE DATE, "
                                        "SEQ_REGUSER VARCHAR(20))"));
    }
    ZafirantaLibrary missing(ProgramFile(QStringLiteral("nao-existe.so")));
    EXPECT_EQ(RefreshProcedures(missing, path), ProcedureRefresh::NoLibrary);

    ZafirantaLibrary library(InstallSchemaLibrary());
    WriteShopIni(QString());
    // The right path is passed here and the call still fails, because the library takes its
    // connection from the ini. The next step therefore writes the path there and tries again with
    // the same library object.
    EXPECT_EQ(RefreshProcedures(library, path), ProcedureRefresh::Failed) << "without the ini the library cannot connect";

    WriteShopIni(path);
    DayLogMark mark;
    EXPECT_EQ(RefreshProcedures(library, path), ProcedureRefresh::Done);
    // A new connection, opened after the refresh, sees the procedure only if the library committed
    // it.
    DbConnection db(sysdba(path));
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SP_SEQUENCES'")).toInt(), 1);
    EXPECT_TRUE(mark.lines().contains(QStringLiteral("AddSp_Sequence"))) << "the library's own progress lines";
    // Clears the path again so that later tests do not find this database in the ini.
    WriteShopIni(QString());
}

} // namespace
