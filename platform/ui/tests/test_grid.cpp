// The grid over a client dataset: columns as listed, the cursor and the selection
// following each other, sorting by title, and the "X" tick column.
#include "platform/ui/DBGrid.h"

#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Each test gets its own three-row client dataset, a DataSource on it and a grid on that source,
// then acts on one side and reads the other. Ticks, selections and title clicks go in through the
// grid's models and header; cursor moves, edits and filters go in through the dataset. Cells are
// read from the model, so no test depends on painting or mouse positions. The dataset is filled
// and rewound before the grid is attached to it.
FieldDef def(const char* name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.CreateDataSet({def("ACR_ID", FieldType::Integer), def("ACR_NAME", FieldType::String, 30),
                          def("ACR_VALUE", FieldType::Money), def("SEL", FieldType::String, 1)});
        // The rows stand in a different order by id, by name and by value, so each sort gives its
        // own sequence. By amount they run 2.25, 10.5, 300; as text "10.5" would come before
        // "2.25".
        const struct {
            int id;
            const char* name;
            const char* value;
        } rows[] = {{1, "Carla", "10.5"}, {2, "Ana", "300"}, {3, "Bruno", "2.25"}};
        for (const auto& r : rows) {
            ds.Append();
            ds.FieldByName("ACR_ID")->setValue(r.id);
            ds.FieldByName("ACR_NAME")->setValue(QString::fromLatin1(r.name));
            // The parse result is dereferenced unchecked, so each value in the table must be a
            // readable amount.
            ds.FieldByName("ACR_VALUE")->setAsMoney(*Money::parse(QString::fromLatin1(r.value)));
            ds.Post();
        }
        // Posting leaves the cursor on the row last appended; the tests start from record 1.
        ds.First();
        // The list order gives the column indexes the tests use: 0 tick, 1 id, 2 name, 3 value.
        grid.setColumns({{"SEL", "X", 24, true, {}, {}, true},
                         {"ACR_ID", "Código", 60},
                         {"ACR_NAME", "Cliente", 200},
                         {"ACR_VALUE", "Valor", 90, true, "R$ #,##0.00"}});
        grid.setDataSource(&source);
        grid.resize(500, 200);
    }
    QString cell(int row, int col) const { return grid.model()->index(row, col).data().toString(); }

    // Destroyed in reverse order: the grid goes before the source it shows, and the source before
    // the dataset it points to.
    ClientDataSet ds;
    DataSource source{nullptr, &ds};
    DBGrid grid;
};
} // namespace

TEST_F(GridTest, ColumnsShowTheirTitlesWidthsAndFormats)
{
    ASSERT_EQ(grid.gridColumnCount(), 4);
    QStringList titles;
    for (int c = 0; c < grid.gridColumnCount(); ++c)
        titles << grid.columnTitle(c);
    EXPECT_EQ(titles, QStringList({"X", "Código", "Cliente", "Valor"}));
    EXPECT_EQ(grid.columnWidth(2), 200);
    EXPECT_EQ(cell(1, 2), "Ana");
    EXPECT_EQ(cell(1, 3), "R$ 300,00");
    EXPECT_EQ(grid.model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    grid.setColumnVisible(1, false);
    EXPECT_TRUE(grid.isColumnHidden(1));
    // The filter drops id 1 and leaves two rows, working on the very field whose column is hidden.
    ds.SetFilter("ACR_ID > 1");
    ds.SetFiltered(true);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_TRUE(grid.isColumnHidden(1)) << "a hidden column stays hidden when the rows are rebuilt";
}

// A width below its title's is widened to the title: a declared width never cuts it.
TEST_F(GridTest, AColumnIsNeverNarrowerThanItsTitle)
{
    DBGrid narrow;
    narrow.setColumns({{"ACR_ID", "Código do título a receber", 20}, {"ACR_NAME", "Cliente", 200}});
    narrow.setDataSource(&source);
    // The title's width depends on font and style, so it is compared with the header's own measure
    // and not with a fixed number of pixels.
    EXPECT_GE(narrow.columnWidth(0), narrow.horizontalHeader()->sectionSizeHint(0));
    EXPECT_GT(narrow.columnWidth(0), 20);
    EXPECT_EQ(narrow.columnWidth(1), 200) << "a wide enough column keeps its width";
}

TEST_F(GridTest, SelectionAndCursorFollowEachOther)
{
    grid.selectionModel()->setCurrentIndex(grid.model()->index(2, 1), QItemSelectionModel::ClearAndSelect);
    // Rows count from 0 and RecNo from 1, so row 2 is record 3.
    EXPECT_EQ(ds.RecNo(), 3);
    ds.First();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    ds.Next();
    ds.Edit();
    ds.FieldByName("ACR_NAME")->setValue("Anabela");
    ds.Post();
    EXPECT_EQ(grid.currentIndex().row(), 1) << "an edit keeps the selection on its record";
    EXPECT_EQ(cell(1, 2), "Anabela");
}

TEST_F(GridTest, TitleClickSortsAndASecondClickReverses)
{
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            out << cell(r, 2);
        return out;
    };
    int clicked = -1;
    QObject::connect(&grid, &DBGrid::titleClicked, &grid, [&](int c) { clicked = c; });
    emit grid.horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(names(), QStringList({"Ana", "Bruno", "Carla"}));
    EXPECT_EQ(clicked, 2);
    emit grid.horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(names(), QStringList({"Carla", "Bruno", "Ana"}));
    // A newly clicked title starts ascending, although the last sort was descending. Compared as
    // text, the order would be Carla, Bruno, Ana.
    emit grid.horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(names(), QStringList({"Bruno", "Carla", "Ana"})) << "amounts sort as amounts";
}

TEST_F(GridTest, TheTickColumnMarksAndUnmarksRecords)
{
    QAbstractItemModel* m = grid.model();
    EXPECT_TRUE(m->flags(m->index(1, 0)) & Qt::ItemIsUserCheckable);
    // The dataset cursor is still on record 1 here; ticking row 1 also moves it to record 2.
    EXPECT_TRUE(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ds.State(), DataSetState::Browse) << "the mark is posted at once";
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName("SEL")->asString(), "X");
    EXPECT_EQ(m->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(m->setData(m->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(ds.FieldByName("SEL")->asString().isEmpty());

    ds.FieldByName("SEL")->setReadOnly(true);
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable) << "the grid itself is read-only";
}
