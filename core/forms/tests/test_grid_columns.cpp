// Hidden grid columns per user and grid name in COLUMNGRID, through the column
// chooser: load, tick, save, apply; shared grid names; failures that show nothing.
#include "core/base/DayLog.h"
#include "core/forms/GridColumns.h"
#include "core/forms/TFrmColunm.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ModalDriver.h"

#include <QFile>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Every field gets the same size of 20, whatever its type. The name is read as Latin-1, so it
// should stay plain ASCII.
FieldDef def(const char* name, FieldType type)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = 20;
    return d;
}

DbConnectionParams paramsFor(const QString& path)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

class GridColumnsTest : public ::testing::Test
{
protected:
    // Creates the database and its table once for the whole suite, through a connection that
    // closes when this function ends. Each test then opens its own.
    static void SetUpTestSuite()
    {
        path() = TestEnv::createDatabase("columngrid");
        DbConnection c(paramsFor(path()));
        c.execute("CREATE TABLE COLUMNGRID (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, CGR_NAME VARCHAR(50), "
                  "CGR_COLUMN VARCHAR(100), USU_ID INTEGER)");
    }
    // A function-local static is built on first use and lives on between tests, so SetUpTestSuite
    // can fill it and each SetUp can read it.
    static QString& path()
    {
        static QString p;
        return p;
    }

    void SetUp() override
    {
        db.open(paramsFor(path()));
        // All tests share one database, so rows left by an earlier test would show up as hidden
        // columns in this one.
        db.execute("DELETE FROM COLUMNGRID");
        // A new folder for each test keeps the log count in the last test free of lines written by
        // others.
        SetDayLogFolder(TestEnv::newDir("log"));
        ds.CreateDataSet({def("ACR_ID", FieldType::Integer), def("PEO_NAME", FieldType::String),
                          def("ACR_VALUE", FieldType::Money), def("ACR_DUE", FieldType::Date)});
        // The titles matter as much as the field names: COLUMNGRID stores titles, and the chooser
        // lists them.
        grid.setColumns({{"ACR_ID", "Código"}, {"PEO_NAME", "Cliente"}, {"ACR_VALUE", "Valor"}, {"ACR_DUE", "Vencimento"}});
        grid.setDataSource(&source);
    }
    void TearDown() override { SetDayLogFolder(QString()); }

    // The browser's "Colunas" item: chooser, save, apply; `tick` runs inside the dialog.
    void chooseColumns(DBGrid& g, const QString& gridName, const QString& user,
                       const std::function<void(QListWidget*)>& tick, ModalDriver::Step close)
    {
        // The step must be queued before exec(), which blocks until the dialog closes. The cast
        // relies on the chooser being the only modal window opened here.
        ModalDriver driver;
        driver.then([&](QWidget* w) {
            tick(static_cast<TFrmColunm*>(w)->cbColumn);
            close(w);
        });
        TFrmColunm dialog;
        LoadGridColumns(db, &g, dialog.cbColumn, gridName, user);
        // Only an accepted dialog is saved, but the apply below runs either way and reads the
        // choice back from the table, so the grid shows what was stored and not what was ticked.
        if (dialog.exec() == QDialog::Accepted)
            SaveGrid(db, &g, dialog.cbColumn, gridName, user);
        ApplyGridColumns(db, &g, gridName, user);
        EXPECT_EQ(driver.shownCount(), 1);
    }
    // Titles come out in grid column order, not in the order they were ticked or stored.
    static QStringList hiddenTitles(const DBGrid& g)
    {
        QStringList out;
        for (int c = 0; c < g.gridColumnCount(); ++c)
            if (!g.columnVisible(c))
                out << g.columnTitle(c);
        return out;
    }
    // Gives each row as name/title/user, for example "GRIDRECEIVABLE/Valor/7". The ORDER BY makes
    // the result independent of the order of the inserts.
    QStringList storedRows()
    {
        QStringList out;
        DbResult r = db.query("SELECT CGR_NAME, CGR_COLUMN, USU_ID FROM COLUMNGRID ORDER BY CGR_NAME, USU_ID, CGR_COLUMN");
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, "CGR_NAME").toString() + "/" + r.value(i, "CGR_COLUMN").toString() + "/"
                    + r.value(i, "USU_ID").toString();
        return out;
    }
    // Sets every item, so a title not in the list is unticked; an empty list clears the whole
    // choice.
    static void tickItems(QListWidget* list, const QStringList& titles)
    {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(titles.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    }

    // The order of these members matters: source points to ds, and grid is given source.
    // Destruction runs in reverse, so the grid goes before what it reads from.
    DbConnection db;
    ClientDataSet ds;
    DataSource source{nullptr, &ds};
    DBGrid grid;
};
} // namespace

TEST_F(GridColumnsTest, TickedColumnsAreStoredPerUserAndHidden)
{
    QListWidget list;
    // Nothing is stored yet for this user, so the list must still offer every column, with none
    // ticked.
    LoadGridColumns(db, &grid, &list, "GRIDRECEIVABLE", "7");
    QStringList items;
    for (int i = 0; i < list.count(); ++i) {
        items << list.item(i)->text();
        EXPECT_EQ(list.item(i)->checkState(), Qt::Unchecked);
    }
    EXPECT_EQ(items, QStringList({"Vencimento", "Valor", "Cliente", "Código"})) << "last column first";

    // Closed with the close icon: saved as ticked.
    chooseColumns(grid, "GRIDRECEIVABLE", "7", [](QListWidget* l) { tickItems(l, {"Valor", "Código"}); },
                  [](QWidget* w) { w->close(); });
    EXPECT_EQ(storedRows(), QStringList({"GRIDRECEIVABLE/Código/7", "GRIDRECEIVABLE/Valor/7"}));
    EXPECT_EQ(hiddenTitles(grid), QStringList({"Código", "Valor"}));

    DBGrid other;
    other.setColumns({{"ACR_ID", "Código"}, {"PEO_NAME", "Cliente"}, {"ACR_VALUE", "Valor"}, {"ACR_DUE", "Vencimento"}});
    other.setDataSource(&source);
    // Same database and same grid name, so only the user id can account for the difference.
    ApplyGridColumns(db, &other, "GRIDRECEIVABLE", "8");
    EXPECT_TRUE(hiddenTitles(other).isEmpty()) << "another user sees every column";

    // Reopened: the stored choice is ticked; Esc answers OK too; unticking all clears.
    chooseColumns(grid, "GRIDRECEIVABLE", "7",
                  [](QListWidget* l) {
                      // The list runs backwards through the grid, so item 1 is "Valor" (column 2)
                      // and item 3 is "Código" (column 0), the two stored above.
                      EXPECT_EQ(l->item(1)->checkState(), Qt::Checked);
                      EXPECT_EQ(l->item(3)->checkState(), Qt::Checked);
                      tickItems(l, {});
                  },
                  [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Saving with nothing ticked has to remove the earlier rows; a save that only inserted would
    // leave both behind.
    EXPECT_TRUE(storedRows().isEmpty());
    EXPECT_TRUE(hiddenTitles(grid).isEmpty());
}

TEST_F(GridColumnsTest, GridsSharingANameShareTheHiddenTitlesTheyHaveInCommon)
{
    chooseColumns(grid, "GRIDSALE", "1", [](QListWidget* l) { tickItems(l, {"Cliente", "Valor"}); },
                  [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });

    ClientDataSet items;
    items.CreateDataSet({def("PRD_ID", FieldType::Integer), def("ITM_VALUE", FieldType::Money),
                         def("ITM_QTY", FieldType::Float)});
    DataSource itemSource(nullptr, &items);
    DBGrid purchaseItems;
    purchaseItems.setColumns({{"PRD_ID", "Produto"}, {"ITM_VALUE", "Valor"}, {"ITM_QTY", "Quantidade"}});
    purchaseItems.setDataSource(&itemSource);
    ApplyGridColumns(db, &purchaseItems, "GRIDSALE", "1");
    // Titles are matched, not fields: "Valor" is ACR_VALUE in the first grid and ITM_VALUE here,
    // yet it is hidden in both. "Cliente" is stored too, but this grid has no such title and it is
    // passed over.
    EXPECT_EQ(hiddenTitles(purchaseItems), QStringList({"Valor"}));
}

TEST_F(GridColumnsTest, TitlesMatchExactlyAndAHostileGridNameStaysAValue)
{
    // This row differs from the title "Cliente" only in its first letter's case, while the next
    // row matches exactly. One result then shows both outcomes.
    db.execute("INSERT INTO COLUMNGRID (CGR_NAME, CGR_COLUMN, USU_ID) VALUES ('GRIDPAYBLE', 'cliente', 3)");
    db.execute("INSERT INTO COLUMNGRID (CGR_NAME, CGR_COLUMN, USU_ID) VALUES ('GRIDPAYBLE', 'Valor', 3)");
    ApplyGridColumns(db, &grid, "GRIDPAYBLE", "3");
    EXPECT_EQ(hiddenTitles(grid), QStringList({"Valor"})) << "a caption in another case hides nothing";

    // Pasted into the SQL text, this name would make the condition true for other rows and "Valor"
    // would stay hidden. An empty result also shows that applying makes visible again the columns
    // hidden by the call before.
    ApplyGridColumns(db, &grid, "X' OR '1'='1", "3");
    EXPECT_TRUE(hiddenTitles(grid).isEmpty());
    ApplyGridColumns(db, &grid, "GRIDPAYBLE", "3 OR 1=1");
    EXPECT_TRUE(hiddenTitles(grid).isEmpty()) << "a user id that is no number matches nothing";
}

TEST_F(GridColumnsTest, WithoutTheTableEveryColumnShowsAndFailedWritesAreLogged)
{
    // This database never gets the COLUMNGRID table, so each statement against it fails.
    DbConnection bare(paramsFor(TestEnv::createDatabase("nocolumngrid")));
    QListWidget list;
    LoadGridColumns(bare, &grid, &list, "GRIDMANIF", "2");
    // The titles come from the grid, so the list is filled even though the stored choice can't be
    // read.
    ASSERT_EQ(list.count(), 4);
    // Ticks exactly one title, so the save has exactly one row to insert; the log count below
    // depends on it.
    tickItems(&list, {"Cliente"});
    SaveGrid(bare, &grid, &list, "GRIDMANIF", "2");
    ApplyGridColumns(bare, &grid, "GRIDMANIF", "2");
    EXPECT_TRUE(hiddenTitles(grid).isEmpty());

    QFile log(DayLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // 1 delete + 1 insert = 2, so the insert is tried even after the delete has failed. Failed
    // reads by the load and the apply add nothing under this text.
    EXPECT_EQ(text.count("Erro ao Executar SaveGrid "), 2) << "the delete and the one insert";
}
