// The item model follows the dataset row by row: editing, inserting, posting,
// cancelling and deleting touch the rows concerned; only a rebuild resets it. Qt's
// model tester checks every signal against what the model then answers.
#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/tests/DataSetFixture.h"

#include <QAbstractItemModelTester>

#include <functional>

namespace {

// Global because a Qt message handler is a plain function and cannot carry the test object with
// it.
QStringList g_modelWarnings;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Keeps warnings and worse. Messages are collected here and not passed on to the handler that
    // was installed before.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_modelWarnings << message;
}

// What the model told its views, one line per signal.
class ModelLog
{
public:
    // Each connection writes its line during the signal itself, so the log keeps the order in
    // which views would hear of the changes.
    explicit ModelLog(QAbstractItemModel& m)
    {
        QObject::connect(&m, &QAbstractItemModel::modelReset, &m, [this] { lines << "reset"; });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, &m,
                         [this](const QModelIndex&, int first, int) { lines << QStringLiteral("inserted %1").arg(first); });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, &m,
                         [this](const QModelIndex&, int first, int) { lines << QStringLiteral("removed %1").arg(first); });
        // Qt counts the destination before the row is taken out: "moved 0 before 5" among five
        // rows ends on row 4, while "moved 5 before 1" ends on row 1.
        QObject::connect(&m, &QAbstractItemModel::rowsMoved, &m, [this](const QModelIndex&, int first, int, const QModelIndex&, int dest) {
            lines << QStringLiteral("moved %1 before %2").arg(first).arg(dest);
        });
        QObject::connect(&m, &QAbstractItemModel::dataChanged, &m, [this](const QModelIndex& top, const QModelIndex& bottom) {
            lines << (top.row() == bottom.row() ? QStringLiteral("changed %1").arg(top.row())
                                                : QStringLiteral("changed %1-%2").arg(top.row()).arg(bottom.row()));
        });
    }
    QStringList take()
    {
        QStringList out;
        out.swap(lines);
        return out;
    }

private:
    QStringList lines;
};

// Swaps in a message handler for the length of a test, so that complaints from the model tester
// can be checked like any other result.
class Model : public DataSetTest
{
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        g_modelWarnings.clear();
        // The old handler is kept so that TearDown can put it back; otherwise later tests in the
        // same program would go on writing to this list.
        m_previousHandler = qInstallMessageHandler(recordWarning);
    }
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    // Every row the model shows is the dataset's row of the same number.
    static void expectRowsMatch(const DataSetModel& model, const ClientDataSet& ds)
    {
        // A wrong count ends the helper here, before rows that one side lacks are compared. The
        // ASSERT leaves only this function, not the calling test.
        ASSERT_EQ(model.rowCount(), ds.VisibleRowCount());
        for (int r = 0; r < model.rowCount(); ++r) {
            // fieldIndex translates a model column into the dataset's field number, since the two
            // need not be the same.
            for (int c = 0; c < model.columnCount(); ++c)
                EXPECT_EQ(model.data(model.index(r, c)).toString(), ds.DisplayTextAt(r, model.fieldIndex(c))) << "row " << r;
        }
    }

    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

TEST_F(Model, RowsFollowEditsInsertsPostsCancelsAndDeletesWithoutAReset)
{
    // setUp brings the dataset to its starting point unlogged; act then does the step whose
    // signals are compared, in order, with signalsSent.
    struct Case {
        const char* name;
        std::function<void(ClientDataSet&)> setUp; // not logged
        std::function<void(ClientDataSet&)> act;
        QStringList signalsSent;
    };
    // Shared by the cases, which hold it by reference, so it must stay declared ahead of the table
    // and in the same scope.
    auto setDescription = [](ClientDataSet& ds, const char* text) {
        ds.FieldByName("PRD_DESCRIPTION")->setAsString(QString::fromUtf8(text));
    };
    const Case cases[] = {
        {"an edit repaints its row while typing and when posted", [](ClientDataSet& ds) { ds.SetRecNo(3); },
         [&](ClientDataSet& ds) {
             // Entering Edit changes nothing on screen and sends nothing. The two repaints come
             // from the assignment and from the post. SetRecNo(3) is model row 2, since the model
             // counts from 0.
             ds.Edit();
             setDescription(ds, "Feijão preto");
             ds.Post();
         },
         {"changed 2", "changed 2"}},
        {"a cancelled edit repaints the old values", [](ClientDataSet& ds) { ds.SetRecNo(2); },
         [&](ClientDataSet& ds) {
             ds.Edit();
             setDescription(ds, "x");
             ds.Cancel();
         },
         {"changed 1", "changed 1"}},
        {"an insert comes before the current row and stays there when posted", [](ClientDataSet& ds) { ds.SetRecNo(2); },
         [](ClientDataSet& ds) {
             ds.Insert();
             ds.FieldByName("PRD_ID")->setAsInteger(20);
             ds.Post();
         },
         {"inserted 1", "changed 1"}},
        {"a cancelled append leaves again", [](ClientDataSet&) {},
         [](ClientDataSet& ds) {
             // With five rows the appended one is row 5, and Cancel removes exactly that row.
             ds.Append();
             ds.Cancel();
         },
         {"inserted 5", "removed 5"}},
        {"a delete removes its row", [](ClientDataSet& ds) { ds.SetRecNo(4); }, [](ClientDataSet& ds) { ds.Delete(); },
         {"removed 3"}},
        {"a post that changes the sort field moves the row to its place",
         [](ClientDataSet& ds) { ds.SetIndexFieldNames("PRD_DESCRIPTION"); }, // açúcar, Arroz, Batata, Feijão, Óleo
         [&](ClientDataSet& ds) {
             // The row stays put while its text is typed and moves only on Post. "Sal" sorts after
             // "Óleo", so row 0 goes to the end and is repainted there as row 4.
             ds.First();
             ds.Edit();
             setDescription(ds, "Sal");
             ds.Post();
         },
         {"changed 0", "moved 0 before 5", "changed 4"}},
        {"a post that keeps the sort field keeps the row",
         [](ClientDataSet& ds) {
             ds.SetIndexFieldNames("PRD_DESCRIPTION");
             ds.SetRecNo(3);
         },
         [](ClientDataSet& ds) {
             // The price is not part of the index, so the post repaints row 2 and sends no move.
             ds.Edit();
             ds.FieldByName("PRD_PRICE")->setValue(M("3.99"));
             ds.Post();
         },
         {"changed 2", "changed 2"}},
        {"an insert posted into the index moves from where it was typed",
         [](ClientDataSet& ds) { ds.SetIndexFieldNames("PRD_DESCRIPTION"); },
         [&](ClientDataSet& ds) {
             // Append types the record at the end even though an index is active. On Post "Alho"
             // falls between "açúcar" and "Arroz", so it moves from row 5 to row 1.
             ds.Append();
             setDescription(ds, "Alho");
             ds.Post();
         },
         {"inserted 5", "changed 5", "moved 5 before 1", "changed 1"}},
        {"a post out of the filter removes the row",
         [](ClientDataSet& ds) {
             ds.SetFilter("COP_ID = 1");
             ds.SetFiltered(true);
         },
         [](ClientDataSet& ds) {
             // The record no longer matches as soon as COP_ID is 2, but it stays visible until
             // Post; a row must not vanish under the user while it is being edited.
             ds.Edit();
             ds.FieldByName("COP_ID")->setAsInteger(2);
             ds.Post();
         },
         {"changed 0", "removed 0"}},
        {"changing the filter rebuilds the rows", [](ClientDataSet&) {},
         [](ClientDataSet& ds) {
             // One reset for the two calls: the text alone does nothing while filtering is off.
             ds.SetFilter("COP_ID = 2");
             ds.SetFiltered(true);
         },
         {"reset"}},
        {"applying rebuilds the rows", [&](ClientDataSet& ds) {
             // Leaves a posted change waiting, so that ApplyUpdates has something to send.
             ds.Edit();
             setDescription(ds, "Arroz integral");
             ds.Post();
         },
         [](ClientDataSet& ds) { ds.ApplyUpdates(0); }, {"reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the base version on purpose. The fixture's own SetUp would install the message
        // handler a second time and save recordWarning as the previous one, so TearDown could no
        // longer restore the real one. The reset is needed because a case may apply its changes to
        // the fake's tables.
        DataSetTest::SetUp(); // the fake's tables as they were
        g_modelWarnings.clear();
        ClientDataSet ds;
        openProducts(ds);
        DataSetModel model(&ds);
        // In Warning mode the tester reports through Qt's warnings, which recordWarning collects,
        // and lets the test run on. It is attached before setUp, so those steps are checked as
        // well.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        c.setUp(ds);
        // Connected only after setUp, which keeps the preparing steps out of the log.
        ModelLog log(model);
        c.act(ds);
        EXPECT_EQ(log.take(), c.signalsSent);
        expectRowsMatch(model, ds);
        // Comes last so that warnings raised while the rows are read back are caught too.
        EXPECT_EQ(g_modelWarnings, QStringList());
    }
}

TEST_F(Model, RowsOfADetailFollowTheirMaster)
{
    ClientDataSet orders, items;
    // Links the two datasets so that items shows only the rows of the current order; the first
    // order has two.
    linkItems(orders, items, kAllOrders);
    orders.Open();
    DataSetModel model(&items);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model.rowCount(), 2);
    // The posted item belongs to the first order. It must still be there after the master has
    // moved away and back, though nothing was applied in between.
    items.Append();
    items.FieldByName("IOS_ID")->setAsInteger(3);
    items.Post();
    EXPECT_EQ(model.rowCount(), 3);
    orders.Next(); // order 11: one item
    expectRowsMatch(model, items);
    orders.Prior();
    expectRowsMatch(model, items);
    EXPECT_EQ(model.rowCount(), 3);
    // Closing the master leaves the detail's model with neither rows nor columns. The columns go
    // as well because setColumns was not called, so they come from the dataset's fields.
    orders.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(g_modelWarnings, QStringList());
}
