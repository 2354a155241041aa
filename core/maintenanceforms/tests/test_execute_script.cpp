// The SQL tool's window on the shop database: statements and queries as the user
// runs them from the pop-up menus, the grid's sort, copy and export, the rights,
// and the procedure refresh through the schema library that ends the program.
#include "core/maintenanceforms/MaintenanceForms.h"
#include "core/maintenanceforms/ProgramEnd.h"
#include "core/maintenanceforms/TFrmExecuteScript.h"
#include "core/maintenanceforms/tests/ShopFixture.h"

#include "core/base/Config.h"
#include "core/base/MessageRecorder.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/maintenance/ProgramEndNotice.h"
#include "core/maintenance/tests/MaintenanceFixture.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/net/ZipArchive.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/FormRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Gives a test its own form, opened while user 1 is logged on, whereas T_TOOL is made once and
// shared by the suite. A change to the table stays for the tests that run later, so they compare
// with a value read first and not with a fixed number.
class ExecuteScript : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ConnectShop();
        SqlConection().executeDirect(QStringLiteral("CREATE TABLE T_TOOL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                                                    "N INTEGER, NOTE BLOB SUB_TYPE 1)"));
        SqlConection().execute(QStringLiteral("INSERT INTO T_TOOL VALUES (1, 'banana', 10, 'a')"));
        SqlConection().execute(QStringLiteral("INSERT INTO T_TOOL VALUES (2, 'abacate', 30, 'b')"));
        SqlConection().execute(QStringLiteral("INSERT INTO T_TOOL VALUES (3, 'caju', 20, 'c')"));
    }
    void SetUp() override
    {
        ConnectShop();
        CurrentSession().logOn(ShopDatabase(), {1, QStringLiteral("ADMIN"), QStringLiteral("Administrador"), 0}, {1, {}});
        form = new TFrmExecuteScript;
        // The form ends the program through this handler. Here it counts the calls instead, so the
        // test process lives on and a test can check whether the end was asked for.
        previousEnd = SetProgramEndHandler([this] { ++ended; });
    }
    void TearDown() override
    {
        // The counting handler holds a pointer to this fixture, which is destroyed after the test,
        // so the earlier handler has to go back or a later call would reach a dead object.
        SetProgramEndHandler(previousEnd);
        // The QPointer turns null if the form is already destroyed, and deleting null does
        // nothing, so the form can't be freed twice here.
        delete form.data();
        CurrentSession().clear();
    }

    // Reads row 1 from the database and not from the form, so it shows what a script really
    // changed.
    int n() { return SqlConection().queryValue(QStringLiteral("SELECT N FROM T_TOOL WHERE ID = 1")).toInt(); }
    // Lists the field's values in the order the dataset shows its rows, which is how a test sees
    // the effect of a sort.
    QStringList column(const char* field)
    {
        QStringList out;
        ClientDataSet* ds = form->cdsExecuteScript;
        const int index = ds->FieldByName(QString::fromLatin1(field))->index();
        for (int row = 0; row < ds->VisibleRowCount(); ++row)
            out << ds->ValueAt(row, index).toString();
        return out;
    }
    // A title click takes the column's position in the grid, so the field name is turned into
    // that; -1 means the grid has no such column.
    int gridColumn(const char* field)
    {
        for (int c = 0; c < form->DBGrid1->gridColumnCount(); ++c)
            if (form->DBGrid1->columnField(c) == QLatin1String(field))
                return c;
        return -1;
    }

    QPointer<TFrmExecuteScript> form;
    MessageRecorder boxes;
    std::function<void()> previousEnd;
    int ended = 0;
};

TEST_F(ExecuteScript, TheRegistryOpensItByItsClassName)
{
    RegisterMaintenanceForms();
    EXPECT_EQ(FormRegistry::find(QStringLiteral("tfrmexecutescript")), QStringLiteral("TFrmExecuteScript"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Manutençao de Tabelas"));
}

TEST_F(ExecuteScript, StatementsRunOnceAndSayHowTheyWent)
{
    // The row starts at 10, but another test may have raised it already. One click must add
    // exactly 1, say 10 to 11; a statement run twice would show as 12.
    const int before = n();
    form->mScript->setPlainText(QStringLiteral("  UPDATE T_TOOL SET N = N + 1 WHERE ID = 1  \r\n"));
    form->Executar1->trigger();
    EXPECT_EQ(n(), before + 1);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Script Executado com Sucesso!")});

    boxes.clear();
    form->mScript->setPlainText(QStringLiteral("UPDATE T_NAO_EXISTE SET N = 1"));
    form->Executar1->trigger();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().kind, int(mkError));
    // The message and the server's text apart, not run together.
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Erro ao executar script\n\n"))) << boxes.last().text.toStdString();
    // Cut at the line ends, the text gives the heading as part 0, the empty line as part 1 and the
    // server's words from part 2 on, so the table's name must come from the server's text.
    EXPECT_TRUE(boxes.last().text.section(QLatin1Char('\n'), 2).contains(QStringLiteral("T_NAO_EXISTE")));

    boxes.clear();
    // A script of nothing but blanks is passed over in silence by both commands: no box appears
    // and the dataset stays closed.
    form->mScript->setPlainText(QStringLiteral(" \n "));
    form->Executar1->trigger();
    form->CONSULTAR1->trigger();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(form->cdsExecuteScript->Active());

    // This menu item puts its own statement in place of the blank script and runs it at once.
    // There was no box up to here, so the one message belongs to it.
    form->ATUALIZASEQUENCE1->trigger();
    EXPECT_EQ(form->mScript->toPlainText(), QStringLiteral("EXECUTE PROCEDURE SP_UPDSEQUENCE"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Script Executado com Sucesso!")});
}

TEST_F(ExecuteScript, AUserWithoutTheRightRunsNothing)
{
    // The form was made while ADMIN was logged on, so the rights that count must be those in force
    // at the click, not those at the form's creation.
    CurrentSession().logOn(ShopDatabase(), {2, QStringLiteral("CAIXA"), QStringLiteral("Caixa"), 0}, {1, {}});
    const int before = n();
    form->mScript->setPlainText(QStringLiteral("UPDATE T_TOOL SET N = N + 1 WHERE ID = 1"));
    form->Executar1->trigger();
    form->CONSULTAR1->trigger();
    form->btnActiveProcedure->click();
    EXPECT_EQ(n(), before);
    EXPECT_FALSE(form->cdsExecuteScript->Active());
    // One refusal for each of the three commands: the execution, the query and the procedure
    // refresh.
    EXPECT_EQ(boxes.texts(), QStringList(3, QStringLiteral("Usuário sem permissão para a Manutenção de Tabelas!")));
    EXPECT_EQ(ended, 0);
}

// With the per-user menu off every user sees "Manutenção de Tabelas", and the tool
// lets him use what the menu shows him.
TEST_F(ExecuteScript, WithThePerUserMenuOffAUserWithoutRowsMayUseIt)
{
    // Config() outlives this test, so the flag is saved here and put back as soon as the script
    // has run.
    const bool perUserMenu = Config().EnableMenu;
    Config().EnableMenu = false;
    CurrentSession().logOn(ShopDatabase(), {2, QStringLiteral("CAIXA"), QStringLiteral("Caixa"), 0}, {1, {}});
    const int before = n();
    form->mScript->setPlainText(QStringLiteral("UPDATE T_TOOL SET N = N + 1 WHERE ID = 1"));
    form->Executar1->trigger();
    Config().EnableMenu = perUserMenu;
    EXPECT_EQ(n(), before + 1);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Script Executado com Sucesso!")});
}

TEST_F(ExecuteScript, AQueryFillsTheGridThatSortsCopiesAndExports)
{
    form->mScript->setPlainText(QStringLiteral("SELECT ID, NAME, N, NOTE FROM T_TOOL"));
    form->CONSULTAR1->trigger();
    ASSERT_TRUE(form->cdsExecuteScript->Active());
    ASSERT_EQ(form->cdsExecuteScript->RecordCount(), 3);

    // Title clicks alternate descending and ascending, whichever column was clicked.
    form->DBGrid1TitleClick(gridColumn("NAME"));
    EXPECT_EQ(column("NAME"), (QStringList{QStringLiteral("caju"), QStringLiteral("banana"), QStringLiteral("abacate")}));
    EXPECT_EQ(form->cdsExecuteScript->RecNo(), 1);
    form->DBGrid1TitleClick(gridColumn("ID"));
    EXPECT_EQ(column("ID"), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // This click is due to sort descending. The notes a, b, c belong to IDs 1, 2, 3, so a sort
    // would give 3, 2, 1; the unchanged order shows that the memo column was left alone.
    form->DBGrid1TitleClick(gridColumn("NOTE"));
    EXPECT_EQ(column("ID"), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}))
        << "a memo column does not sort";

    // The cursor starts on the last row to show that the copy still begins with the first one and
    // puts the cursor back on row 3 afterwards.
    form->cdsExecuteScript->Last();
    form->Copiar1->trigger();
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // Three rows give three lines: there is no line of titles, and no line end after the last row,
    // which would add an empty fourth entry.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1\tbanana\t"))) << lines[0].toStdString();
    EXPECT_EQ(form->cdsExecuteScript->RecNo(), 3);

    form->ExportPath = TestEnv::newDir(QStringLiteral("export")) + QStringLiteral("/consulta.xlsx");
    form->btnExportExcel->click();
    EXPECT_TRUE(ZipEntryNames(form->ExportPath).contains(QStringLiteral("xl/worksheets/sheet1.xml")));

    form->mScript->setPlainText(QStringLiteral("SELECT * FROM T_NAO_EXISTE"));
    form->CONSULTAR1->trigger();
    // The boxes were not cleared in this test, so a count of 1 also shows that the sorts, the copy
    // and the export brought up no message.
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().kind, int(mkError));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("T_NAO_EXISTE")));
}

TEST_F(ExecuteScript, ProcedureRefreshRunsThroughTheLibraryAndEndsTheProgram)
{
    ZafirantaLibrary missing(ProgramFile(QStringLiteral("nao-existe.so")));
    form->Library = &missing;
    form->btnActiveProcedure->click();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(ended, 0);

    // Without this drop the procedure would be there anyway, and the count at the end would say
    // nothing about the refresh.
    SqlConection().executeDirect(QStringLiteral("DROP PROCEDURE SP_ZERASTOCK"));
    ZafirantaLibrary library(InstallSchemaLibrary());
    form->Library = &library;
    DayLogMark mark;
    form->btnActiveProcedure->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Procedure(s) Recriada(s) com Sucesso!") + kProgramEndsNotice});
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(mark.lines().contains(QStringLiteral("AddSp_ZeraStock")));
    ConnectShop();
    EXPECT_EQ(SqlConection().queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SP_ZERASTOCK'")).toInt(), 1);
}

} // namespace
