// Change log, apply, reconcile, cancel, hook, master-detail and clones.
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/tests/DataSetFixture.h"

using Changes = DataSetTest;

namespace {

// Uses the same wording as the provider's journal but leaves out the transaction lines.
QStringList kinds(const std::vector<RecordChange>& seen)
{
    static const char* names[] = {"INSERT", "UPDATE", "DELETE"};
    QStringList out;
    for (const RecordChange& c : seen)
        out << QStringLiteral("%1 %2").arg(QLatin1String(names[int(c.kind)]), c.table);
    return out;
}

} // namespace

// The price goes from 10.50 to 11 and then 12 in two posts, yet one change is sent, with old value
// 10.50 and new value 12. The intermediate 11 appears nowhere.
TEST_F(Changes, ChangeLogKeepsOldAndNewValuesAndOnlyChangedFieldsHaveNewValues)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.Edit();
    ds.FieldByName("PRD_PRICE")->setValue(M("11"));
    ds.FieldByName("PRD_DESCRIPTION")->setAsString("Arroz"); // same as before
    ds.Post();
    ds.Edit(); // a second edit of the same record stays one change against the fetched values
    ds.FieldByName("PRD_PRICE")->setValue(M("12"));
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 1);
    ASSERT_EQ(ds.ApplyUpdates(0), 0);
    ASSERT_EQ(fake.seen.size(), 1u);
    const RecordChange& c = fake.seen[0];
    EXPECT_EQ(c.kind, UpdateKind::Modify);
    EXPECT_EQ(c.oldValue("PRD_PRICE").value<Money>(), *Money::parse("10.50"));
    EXPECT_EQ(c.newValue("PRD_PRICE").value<Money>(), Money::fromInt(12));
    EXPECT_TRUE(c.hasNewValue(c.indexOf("PRD_PRICE")));
    // Assigning the value the field already had doesn't count as a change, so the provider won't
    // write that column.
    EXPECT_FALSE(c.hasNewValue(c.indexOf("PRD_DESCRIPTION")));
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(fake.cell("PRODUCT", 0, "PRD_PRICE").value<Money>(), Money::fromInt(12));
}

TEST_F(Changes, ApplySendsInsertsUpdatesAndDeletesInTheOrderTheyWereMade)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.Last();
    ds.Delete(); // 5
    ds.First();
    ds.Edit();
    ds.FieldByName("PRD_STATUS")->setAsString("I");
    ds.Post();
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(6);
    ds.FieldByName("PRD_DESCRIPTION")->setAsString("Sal");
    ds.Post();
    ds.Append(); // inserted then deleted: never reaches the database
    ds.FieldByName("PRD_ID")->setAsInteger(7);
    ds.Post();
    ds.Delete();
    // The delete of 5, the edit of 1 and the insert of 6. Record 7 leaves no entry, since its
    // insert and delete cancel out.
    EXPECT_EQ(ds.ChangeCount(), 3);

    ASSERT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(fake.journal, QStringList({"begin", "DELETE PRODUCT", "UPDATE PRODUCT", "INSERT PRODUCT", "commit"}));
    EXPECT_EQ(fake.find("PRODUCT", "PRD_ID", 5), -1);
    // The row is looked up by key because the delete and the insert shift positions in the table.
    EXPECT_EQ(fake.cell("PRODUCT", fake.find("PRODUCT", "PRD_ID", 6), "PRD_DESCRIPTION").toString(), "Sal");
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.RecordUpdateStatus(), UpdateStatus::Unmodified);
    // A second apply has nothing to send.
    fake.journal.clear();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_TRUE(fake.journal.isEmpty());
}

// The key goes from 1 to 100 before the delete. The table has no row 100, so the log must carry
// the fetched key 1 or the provider would find nothing to delete.
TEST_F(Changes, DeleteAfterEditFindsTheRowByTheFetchedValues)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.Edit();
    ds.FieldByName("PRD_ID")->setAsInteger(100);
    ds.Post();
    ds.Delete();
    ASSERT_EQ(ds.ApplyUpdates(0), 0);
    ASSERT_EQ(fake.seen.size(), 1u);
    EXPECT_EQ(fake.seen[0].kind, UpdateKind::Delete);
    EXPECT_EQ(fake.seen[0].oldValue("PRD_ID").toInt(), 1);
    EXPECT_EQ(fake.find("PRODUCT", "PRD_ID", 1), -1);
}

// With a limit of 0 errors, one refusal undoes the whole apply. The price update goes through
// first, then the insert of key 2 collides with a seeded product and the transaction is rolled
// back, which returns the stored price to 10.50 while the dataset still shows 99.
TEST_F(Changes, AllOrNothingApplyRollsBackAndKeepsTheLog)
{
    ClientDataSet ds;
    openProducts(ds);
    ds.Edit();
    ds.FieldByName("PRD_PRICE")->setValue(M("99"));
    ds.Post();
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(2); // duplicate key
    ds.Post();
    QStringList reconciled;
    ds.SetOnReconcileError([&](ClientDataSet&, const ReconcileError& e) {
        reconciled << e.message;
        // The handler is called for the refused insert alone, not for the update that was rolled
        // back with it.
        EXPECT_EQ(e.change->kind, UpdateKind::Insert);
        EXPECT_EQ(e.code, 335544665);
        return ReconcileAction::Skip;
    });
    EXPECT_EQ(ds.ApplyUpdates(0), 1);
    EXPECT_EQ(fake.journal, QStringList({"begin", "UPDATE PRODUCT", "INSERT PRODUCT", "rollback"}));
    EXPECT_EQ(reconciled.size(), 1);
    EXPECT_EQ(fake.cell("PRODUCT", 0, "PRD_PRICE").value<Money>(), *Money::parse("10.50"));
    EXPECT_EQ(ds.ChangeCount(), 2); // nothing counted as applied
    ds.First();
    EXPECT_EQ(ds.FieldByName("PRD_PRICE")->asMoney(), Money::fromInt(99));
}

// A limit of -1 tolerates the refusal, so the transaction commits and the price edit stays in the
// table whatever the handler answers. The action only settles the refused insert: five fetched
// rows plus the new one give 6, and Cancel takes it back to 5.
TEST_F(Changes, TolerantApplyKeepsWhatWentThroughAndReconcileDecidesTheRest)
{
    struct Case {
        const char* name;
        ReconcileAction action;
        int changesLeft;
        int rowsInDataset;
    };
    const Case cases[] = {
        {"skip_keeps_the_refused_change", ReconcileAction::Skip, 1, 6},
        {"cancel_drops_the_refused_insert", ReconcileAction::Cancel, 0, 5},
        {"abort_keeps_the_refused_change", ReconcileAction::Abort, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the seeded rows back, since the previous case committed a price of 99. Inserting an
        // existing name into a QMap replaces its entry; the journal isn't reset by this and is
        // cleared separately.
        SetUp();
        fake.journal.clear();
        ClientDataSet ds;
        openProducts(ds);
        ds.Edit();
        ds.FieldByName("PRD_PRICE")->setValue(M("99"));
        ds.Post();
        ds.Append();
        ds.FieldByName("PRD_ID")->setAsInteger(2); // refused
        ds.Post();
        ds.SetOnReconcileError([&](ClientDataSet&, const ReconcileError&) { return c.action; });
        EXPECT_EQ(ds.ApplyUpdates(-1), 1);
        EXPECT_EQ(fake.journal.last(), "commit");
        EXPECT_EQ(fake.cell("PRODUCT", 0, "PRD_PRICE").value<Money>(), Money::fromInt(99));
        EXPECT_EQ(ds.ChangeCount(), c.changesLeft);
        EXPECT_EQ(ds.RecordCount(), c.rowsInDataset);
    }
}

TEST_F(Changes, RowChangedByAnotherUserIsRefusedWhereTheWhereClauseComparesIt)
{
    ClientDataSet ds;
    // The seeded definition flags this field InUpdate only, so another user's edit to it would go
    // unnoticed. InWhere adds its old value to the row lookup.
    ds.DeclareField("PRD_DESCRIPTION")->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
    openProducts(ds);
    // Must come after the open, so the dataset still holds "Arroz" as the old value. The lookup
    // then finds no row with key 1 and that text, although only the price was edited.
    fake.tables["PRODUCT"].rows[0][1] = QStringLiteral("Arroz integral"); // someone else saved meanwhile
    ds.Edit();
    ds.FieldByName("PRD_PRICE")->setValue(M("1"));
    ds.Post();
    QString message;
    ds.SetOnReconcileError([&](ClientDataSet&, const ReconcileError& e) {
        message = e.message;
        return ReconcileAction::Skip;
    });
    EXPECT_EQ(ds.ApplyUpdates(0), 1);
    EXPECT_EQ(message, "Registro não encontrado ou alterado por outro usuário");
    EXPECT_EQ(fake.cell("PRODUCT", 0, "PRD_PRICE").value<Money>(), *Money::parse("10.50"));
}

TEST_F(Changes, CancelUpdatesRestoresEveryRecord)
{
    ClientDataSet ds;
    openProducts(ds);
    const QStringList before = column(ds, "PRD_DESCRIPTION");
    // Reading the column left the cursor at Eof, so it has to return to product 1 before the edit.
    ds.First();
    ds.Edit();
    ds.FieldByName("PRD_DESCRIPTION")->setAsString("mudado");
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("PRD_ID")->setAsInteger(8);
    ds.Post();
    ds.Edit(); // a pending edit is dropped too
    ds.FieldByName("PRD_DESCRIPTION")->setAsString("pendente");
    // Has four things to undo: the posted edit of product 1, the delete of product 2, the posted
    // insert of 8 and the edit still open on that insert.
    ds.CancelUpdates();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(column(ds, "PRD_DESCRIPTION"), before);
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    // An empty log means the provider is not even asked to write.
    EXPECT_TRUE(fake.seen.empty());
}

TEST_F(Changes, BeforeUpdateHookCanTakeARecordSoNothingIsSent)
{
    ClientDataSet ds;
    openProducts(ds);
    fake.SetBeforeUpdateRecord([](const RecordChange& c, bool& applied) {
        // True for the first record, whose status becomes "X", and false for the second. Hence the
        // journal shows a single UPDATE for two logged changes.
        applied = c.kind == UpdateKind::Modify && c.newValue("PRD_STATUS").toString() == "X";
    });
    ds.Edit();
    ds.FieldByName("PRD_STATUS")->setAsString("X");
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName("PRD_STATUS")->setAsString("I");
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(fake.journal, QStringList({"begin", "UPDATE PRODUCT", "commit"}));
    EXPECT_EQ(ds.ChangeCount(), 0); // the taken record counts as applied
    // The hook claimed the record without writing anything, so the table keeps its old status.
    EXPECT_EQ(fake.cell("PRODUCT", 0, "PRD_STATUS").toString(), "A");
}

// Opening the master opens the detail as well, and moving the master refills it: order 10 holds
// products 1 and 5, order 11 holds product 2.
TEST_F(Changes, DetailsFollowTheirMasterRecord)
{
    ClientDataSet orders, items;
    linkItems(orders, items, kAllOrders);
    orders.Open();
    EXPECT_TRUE(items.Active());
    EXPECT_EQ(column(items, "PRD_ID"), QStringList({"1", "5"}));
    orders.Next();
    EXPECT_EQ(column(items, "PRD_ID"), QStringList({"2"}));
    // One fetch per master row, each with the master's key as the parameter.
    ASSERT_EQ(fake.fetchParams.size(), 3);
    EXPECT_EQ(fake.fetchParams[1].value("ODS_ID").toInt(), 10);
    EXPECT_EQ(fake.fetchParams[2].value("ODS_ID").toInt(), 11);
}

// Follows the life of a new order: items are posted under a provisional key while the master is
// still being inserted, the key then changes, and everything goes to the provider together.
TEST_F(Changes, NewMasterWithDetailsIsAppliedMasterFirstInOneTransaction)
{
    ClientDataSet orders, items;
    linkItems(orders, items, kOrders);
    orders.SetCascadeUpdates(true);
    // No seeded order has key 0, so the filter accepts no rows.
    orders.SetParam("ODS_ID", 0); // empty, to start a new order
    orders.Open();
    EXPECT_EQ(items.FieldCount(), 5); // the detail knows its fields without any master row
    orders.Append();
    orders.FieldByName("ODS_ID")->setAsInteger(99999); // placeholder until saved
    orders.FieldByName("ODS_CUSTOMER")->setAsString("Caio");
    for (int i = 1; i <= 2; ++i) {
        items.Append();
        items.FieldByName("IOS_ID")->setAsInteger(i);
        items.FieldByName("PRD_ID")->setAsInteger(i);
        EXPECT_EQ(items.FieldByName("ODS_ID")->asInteger(), 99999); // link field taken from the master
        items.Post();
    }
    orders.FieldByName("ODS_ID")->setAsInteger(12); // the real key, drawn at save
    orders.Post();
    // With cascading updates on, posting the master carried its key change from 99999 to 12 into
    // the items already posted.
    EXPECT_EQ(column(items, "ODS_ID"), QStringList({"12", "12"}));
    ASSERT_EQ(orders.ApplyUpdates(0), 0);
    EXPECT_EQ(fake.journal, QStringList({"begin", "INSERT ORDERS", "INSERT ITEMS", "INSERT ITEMS", "commit"}));
    // Entry 0 is the order, so entry 1 is the first item, one level below the master.
    EXPECT_EQ(fake.seen[1].level, 1);
    EXPECT_EQ(fake.seen[1].dataSet, &items);
    // Three seeded items plus the two new ones; (1, 12) and (2, 12) don't collide with existing
    // keys.
    EXPECT_EQ(fake.rowCount("ITEMS"), 5);
    EXPECT_EQ(orders.ChangeCount(), 0);
}

// The order's total is written first and the item is then refused, so the rollback has to cover
// both datasets.
TEST_F(Changes, FailedDetailRollsBackTheMasterAndKeepsEveryChange)
{
    ClientDataSet orders, items;
    linkItems(orders, items, kOrders);
    orders.SetParam("ODS_ID", 10);
    orders.Open();
    orders.Edit();
    orders.FieldByName("ODS_TOTAL")->setValue(M("40"));
    orders.Post();
    items.Append();
    // ODS_ID is filled from the master, which stands on order 10; that completes the duplicate
    // key.
    items.FieldByName("IOS_ID")->setAsInteger(2); // (2, 10) exists already
    items.Post();
    int reconciled = 0;
    orders.SetOnReconcileError([&](ClientDataSet&, const ReconcileError& e) {
        ++reconciled;
        EXPECT_EQ(e.change->dataSet, &items);
        return ReconcileAction::Skip;
    });
    EXPECT_EQ(items.ApplyUpdates(0), 1); // a detail applies through its master
    EXPECT_EQ(reconciled, 1);
    EXPECT_EQ(fake.journal, QStringList({"begin", "UPDATE ORDERS", "INSERT ITEMS", "rollback"}));
    EXPECT_EQ(fake.cell("ORDERS", 0, "ODS_TOTAL").value<Money>(), Money::fromInt(30));
    // The master's count includes its details: the edited order and the new item both remain
    // logged.
    EXPECT_EQ(orders.ChangeCount(), 2);
}

// Details must go first so that no item is left pointing at a deleted order. The count of 3 is the
// two items of order 10 plus the order itself.
TEST_F(Changes, CascadeDeleteSendsTheDetailsBeforeTheirMaster)
{
    ClientDataSet orders, items;
    linkItems(orders, items, kAllOrders);
    orders.SetCascadeDeletes(true);
    orders.Open();
    orders.Delete();
    EXPECT_EQ(orders.ChangeCount(), 3);
    ASSERT_EQ(orders.ApplyUpdates(0), 0);
    EXPECT_EQ(fake.journal, QStringList({"begin", "DELETE ITEMS", "DELETE ITEMS", "DELETE ORDERS", "commit"}));
    EXPECT_EQ(fake.rowCount("ITEMS"), 1);
    EXPECT_EQ(column(items, "PRD_ID"), QStringList({"2"})); // now on order 11
}

// The order has no change of its own, so applying must still look below it for edited details. The
// count of 1 on the master is the item's change.
TEST_F(Changes, DetailChangesUnderAnUntouchedMasterAreApplied)
{
    ClientDataSet orders, items;
    linkItems(orders, items, kAllOrders);
    orders.Open();
    orders.Next();
    items.Edit();
    items.FieldByName("IOS_QTY")->setAsFloat(4);
    items.Post();
    EXPECT_EQ(orders.ChangeCount(), 1);
    ASSERT_EQ(orders.ApplyUpdates(0), 0);
    EXPECT_EQ(kinds(fake.seen), QStringList({"UPDATE ITEMS"}));
    // Row 2 of ITEMS is the only item of order 11; its quantity goes from 1 to 4.
    EXPECT_EQ(fake.cell("ITEMS", 2, "IOS_QTY").toDouble(), 4.0);
}

// The item is posted under key 13 while that order is still being inserted. Cancelling the order
// must also drop the item from the log, or a later apply would send an item whose order was never
// saved.
TEST_F(Changes, CancellingANewMasterDropsTheDetailsKeyedUnderIt)
{
    ClientDataSet orders, items;
    linkItems(orders, items, kOrders);
    orders.SetParam("ODS_ID", 10);
    orders.Open();
    orders.Append();
    orders.FieldByName("ODS_ID")->setAsInteger(13);
    items.Append();
    items.FieldByName("IOS_ID")->setAsInteger(1);
    items.Post();
    orders.Cancel();
    EXPECT_EQ(column(items, "IOS_ID"), QStringList({"1", "2"})); // back on order 10
    EXPECT_EQ(orders.ChangeCount(), 0);
}

// The two cursors have their own position, filter and index, but work on one set of records and
// one log. A change made or applied through either is therefore visible in the other.
TEST_F(Changes, CloneSharesTheRecordsAndTheChangeLog)
{
    ClientDataSet ds, clone;
    openProducts(ds);
    clone.CloneCursor(&ds);
    clone.SetIndexFieldNames("PRD_DESCRIPTION");
    ds.SetFilter("COP_ID = 2");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(clone.RecordCount(), 5); // filter and index are each cursor's own
    clone.First();
    // The accented, lowercase name sorts ahead of "Arroz"; plain character codes would have put
    // the capitalised names first.
    EXPECT_EQ(clone.FieldByName("PRD_DESCRIPTION")->asString(), "açúcar");

    clone.Edit();
    clone.FieldByName("COP_ID")->setAsInteger(2);
    clone.Post();
    // Products 3 and 4 matched the filter before; the clone moved product 2 from COP_ID 1 to 2, so
    // it now passes too.
    EXPECT_EQ(ds.RecordCount(), 3); // the source sees the clone's edit at once
    EXPECT_EQ(ds.ChangeCount(), 1);
    ASSERT_EQ(clone.ApplyUpdates(0), 0);
    // Applying through the clone empties the shared log, so the source has nothing left to send.
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(fake.cell("PRODUCT", 1, "COP_ID").toInt(), 2);
}
