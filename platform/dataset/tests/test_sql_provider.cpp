// The client dataset over Firebird: metadata, flags, and applying change logs to a
// scratch embedded database.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

// Drives ClientDataSet through SqlProvider against a scratch Firebird database and checks the
// stored rows with plain SQL on a second connection. The fixture seeds the tables and chains
// connection, query, provider and dataset; a test then sets the SQL, opens, edits and posts
// records, and calls ApplyUpdates to send the change log. Posted edits stay in the dataset until
// that call, and the second connection sees them once they are committed. Item datasets hang on
// the order's ODS_ID, so they open with their master and are applied with it.
const QString kProducts = QStringLiteral(
    "SELECT P.PRD_ID, P.PRD_DESCRIPTION, P.PRD_STATUS, P.PRD_PRICE, P.SSP_ID, P.SYS_DATE, P.PRD_OBS, P.PRD_CODE, "
    "P.PRD_QTY * 2 AS DOUBLE_QTY, S.SSP_DESCRIPTION FROM PRODUCT P "
    "LEFT JOIN SESSIONPRODUCT S ON S.SSP_ID = P.SSP_ID ORDER BY P.PRD_ID");

// GoogleTest builds a new fixture object for each test, so connections, prepared statements, hooks
// and change logs do not carry over from one test to the next.
class SqlProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DbConnectionParams p;
        p.database = TestEnv::createDatabase(QStringLiteral("provider"));
        p.user = QStringLiteral("SYSDBA");
        p.lockTimeoutSeconds = 0;
        db.open(p);
        // Both connections use the same parameters, so this one reaches the same database but runs
        // its own transactions and does not share uncommitted work with `db`.
        other.open(p);
        // ORDERSALE has to be created before ITEMORDERSALE, whose foreign key names it; the rows
        // below go in under the same constraint, order 10 before its item.
        for (const char* ddl : {
                 "CREATE TABLE SESSIONPRODUCT (SSP_ID INTEGER NOT NULL PRIMARY KEY, SSP_DESCRIPTION VARCHAR(40))",
                 "CREATE TABLE PRODUCT (PRD_ID INTEGER NOT NULL PRIMARY KEY, PRD_DESCRIPTION VARCHAR(50), "
                 "PRD_STATUS CHAR(1) DEFAULT 'A' NOT NULL, PRD_PRICE DECIMAL(15,2), SSP_ID INTEGER, "
                 "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRD_OBS BLOB SUB_TYPE 1, PRD_QTY DOUBLE PRECISION, "
                 "PRD_CODE VARCHAR(10) NOT NULL)",
                 "CREATE TABLE ORDERSALE (ODS_ID INTEGER NOT NULL PRIMARY KEY, ODS_TOTAL DECIMAL(15,2))",
                 "CREATE TABLE ITEMORDERSALE (IOS_ID INTEGER NOT NULL, ODS_ID INTEGER NOT NULL, PRD_ID INTEGER, "
                 "IOS_QUANTIDY DOUBLE PRECISION, PRIMARY KEY (IOS_ID, ODS_ID), "
                 "CONSTRAINT FK_ITEMORDERSALE_ORDER FOREIGN KEY (ODS_ID) REFERENCES ORDERSALE (ODS_ID))",
             })
            db.executeDirect(QString::fromLatin1(ddl));
        db.execute("INSERT INTO SESSIONPRODUCT VALUES (1, 'Mercearia')");
        db.execute("INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, PRD_PRICE, SSP_ID, PRD_OBS, PRD_QTY, PRD_CODE) "
                   "VALUES (1, 'Arroz', 10.5, 1, 'grão longo', 2, 'A1')");
        // This row leaves the description NULL, which the null-safe WHERE test depends on, and
        // takes PRD_STATUS and SYS_DATE from their column defaults.
        db.execute("INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, PRD_PRICE, SSP_ID, PRD_CODE) VALUES (2, NULL, 4.25, 1, 'B2')");
        db.execute("INSERT INTO ORDERSALE VALUES (10, 30)");
        db.execute("INSERT INTO ITEMORDERSALE VALUES (1, 10, 1, 2)");
        // The chain runs from dataset to provider to query to connection. Tests set the statement
        // on `query` but open, edit and apply through `cds`.
        query.SetConnection(&db);
        provider.SetDataSet(&query);
        cds.SetProvider(&provider);
    }

    void openProducts()
    {
        // The statement mixes own columns with an expression and a joined column, and its ORDER BY
        // puts product 1 first, so tests can edit the current record right after the open without
        // locating it.
        query.SetSQL(kProducts);
        cds.Open();
    }

    // Reads through the second connection on purpose: a value found here was committed, not merely
    // held by the dataset or by an open transaction of `db`.
    QVariant value(const QString& sql) { return other.queryValue(sql); }

    // No order yet (key 0), its items nested by `itemsSql`.
    void openOrderWithItems(ClientDataSet& items, const QString& itemsSql)
    {
        // The detail gets its statement and its link before the master opens, because opening
        // `cds` opens the detail as well; no test calls Open on `items`.
        items.SetCommandText(itemsSql);
        items.SetMasterLink(&cds, {{"ODS_ID", "ODS_ID"}});
        query.SetSQL("SELECT ODS_ID, ODS_TOTAL FROM ORDERSALE WHERE ODS_ID = :ODS_ID");
        // The one seeded order is 10, so key 0 matches nothing and the master opens with its
        // fields but no rows.
        cds.SetParam("ODS_ID", 0);
        cds.Open();
    }

    // Members are destroyed in reverse order of declaration, so the dataset goes before the
    // provider, the query and the connections it works through. Keep that order when adding
    // members.
    DbConnection db;
    DbConnection other; // a second user of the same database
    SqlQuery query;
    SqlProvider provider;
    ClientDataSet cds;
};

} // namespace

TEST_F(SqlProviderTest, FieldsComeFromTheStatementsMetadataAndTheSystemTables)
{
    openProducts();
    EXPECT_EQ(cds.UpdateTable(), "PRODUCT");
    struct Case {
        const char* field;
        FieldType type;
        ProviderFlags flags;
        bool required;
    };
    // A primary key column gets all three flags. The other own columns get InUpdate alone, so by
    // default a row is found by its key and not by its old values.
    const ProviderFlags key = ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey;
    // A field counts as required when the column is NOT NULL and has no default: PRD_CODE is,
    // PRD_STATUS is not, since the server can fill it. The expression and the joined column carry
    // no flags, which keeps them out of every written statement.
    const Case cases[] = {
        {"PRD_ID", FieldType::Integer, key, true},
        {"PRD_DESCRIPTION", FieldType::String, ProviderFlag::InUpdate, false},
        {"PRD_STATUS", FieldType::FixedChar, ProviderFlag::InUpdate, false}, // NOT NULL with a default
        {"PRD_CODE", FieldType::String, ProviderFlag::InUpdate, true},       // NOT NULL without one
        {"PRD_PRICE", FieldType::Money, ProviderFlag::InUpdate, false},
        {"SYS_DATE", FieldType::Date, ProviderFlag::InUpdate, false},
        {"PRD_OBS", FieldType::Memo, ProviderFlag::InUpdate, false},
        {"DOUBLE_QTY", FieldType::Float, {}, false},      // an expression
        {"SSP_DESCRIPTION", FieldType::String, {}, false}, // a joined table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const DataField* f = cds.FieldByName(c.field);
        EXPECT_EQ(f->type(), c.type);
        EXPECT_EQ(f->providerFlags(), c.flags);
        EXPECT_EQ(f->required(), c.required);
    }
    // The size is counted in characters, as declared by VARCHAR(50), and the scale below comes
    // from DECIMAL(15,2).
    EXPECT_EQ(cds.FieldByName("PRD_DESCRIPTION")->size(), 50);
    EXPECT_EQ(cds.FieldByName("PRD_PRICE")->scale(), 2);
    EXPECT_EQ(cds.FieldByName("PRD_PRICE")->asMoney(), *Money::parse("10.50"));
    EXPECT_EQ(cds.FieldByName("PRD_OBS")->asString(), "grão longo");
    EXPECT_EQ(cds.FieldByName("SSP_DESCRIPTION")->asString(), "Mercearia");
}

TEST_F(SqlProviderTest, InsertsUpdatesAndDeletesReachTheTable)
{
    openProducts();
    cds.Edit();
    cds.FieldByName("PRD_PRICE")->setAsMoney(*Money::parse("11.99"));
    cds.FieldByName("PRD_OBS")->setAsString("integral");
    cds.Post();
    // Posting leaves the cursor on product 1, so Next lands on product 2 and the delete takes that
    // one. The log then holds one update, one delete and one insert.
    cds.Next();
    cds.Delete();
    cds.Append();
    cds.FieldByName("PRD_ID")->setAsInteger(3);
    cds.FieldByName("PRD_CODE")->setAsString("C3");
    cds.FieldByName("PRD_DESCRIPTION")->setAsString("Óleo");
    cds.Post();
    // The argument is the number of errors tolerated and the result the number met. ASSERT stops
    // the test here, since the queries below mean nothing after a failed apply.
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(value("SELECT PRD_PRICE FROM PRODUCT WHERE PRD_ID = 1").value<Money>(), *Money::parse("11.99"));
    EXPECT_EQ(value("SELECT PRD_OBS FROM PRODUCT WHERE PRD_ID = 1").toString(), "integral");
    EXPECT_EQ(value("SELECT COUNT(*) FROM PRODUCT WHERE PRD_ID = 2").toInt(), 0);
    // Fields left empty get the column defaults.
    EXPECT_EQ(value("SELECT PRD_STATUS FROM PRODUCT WHERE PRD_ID = 3").toString(), "A");
    EXPECT_EQ(value("SELECT SYS_DATE FROM PRODUCT WHERE PRD_ID = 3").toDate(), QDate::currentDate());
    // A successful apply empties the log, so the next ApplyUpdates sends just what was changed
    // since.
    EXPECT_EQ(cds.ChangeCount(), 0);

    // The same shapes again go through the statements prepared the first time.
    cds.Locate("PRD_ID", 3);
    cds.Edit();
    cds.FieldByName("PRD_DESCRIPTION")->setAsString("Óleo de soja");
    cds.Post();
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(value("SELECT PRD_DESCRIPTION FROM PRODUCT WHERE PRD_ID = 3").toString(), "Óleo de soja");
}

TEST_F(SqlProviderTest, JoinedColumnsAreNeverWritten)
{
    openProducts();
    cds.Edit();
    // This field has no InUpdate flag, so the edit is accepted in the record but left out of the
    // UPDATE, which sets the description of PRODUCT alone.
    cds.FieldByName("SSP_DESCRIPTION")->setAsString("Limpeza");
    cds.FieldByName("PRD_DESCRIPTION")->setAsString("Arroz tipo 1");
    cds.Post();
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(value("SELECT SSP_DESCRIPTION FROM SESSIONPRODUCT WHERE SSP_ID = 1").toString(), "Mercearia");
    EXPECT_EQ(value("SELECT PRD_DESCRIPTION FROM PRODUCT WHERE PRD_ID = 1").toString(), "Arroz tipo 1");
    // The dataset keeps what the form wrote into the joined column.
    EXPECT_EQ(cds.FieldByName("SSP_DESCRIPTION")->asString(), "Limpeza");
}

TEST_F(SqlProviderTest, WhereClauseColumnsRefuseARowAnotherUserChanged)
{
    // The field is declared before the open so that these flags stand in place of the derived
    // ones. With InWhere added, the old description becomes part of the row search.
    cds.DeclareField("PRD_DESCRIPTION")->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
    openProducts();
    // Committed after the dataset has read 'Arroz'. The UPDATE for product 1 will look for the key
    // together with that old text and match no row.
    other.execute("UPDATE PRODUCT SET PRD_DESCRIPTION = 'Arroz agulhinha' WHERE PRD_ID = 1");
    cds.Edit();
    cds.FieldByName("PRD_PRICE")->setAsInteger(1);
    cds.Post();
    // Row 2 was read with a NULL description: the null-safe comparison still finds it.
    cds.Next();
    cds.Edit();
    cds.FieldByName("PRD_PRICE")->setAsInteger(2);
    cds.Post();
    QStringList errors;
    // Skip leaves the failed change in the log and lets the apply move on to the next record.
    cds.SetOnReconcileError([&](ClientDataSet&, const ReconcileError& e) {
        errors << e.message;
        return ReconcileAction::Skip;
    });
    // With -1 the number of errors is not limited: product 1 is refused, product 2 is still
    // written and committed, and the one error is returned.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(errors, QStringList({"Registro não encontrado ou alterado por outro usuário"}));
    EXPECT_EQ(value("SELECT PRD_PRICE FROM PRODUCT WHERE PRD_ID = 1").value<Money>(), *Money::parse("10.50"));
    EXPECT_EQ(value("SELECT PRD_PRICE FROM PRODUCT WHERE PRD_ID = 2").value<Money>(), Money::fromInt(2));
    // The refused change to product 1 is still pending; the one to product 2 has left the log.
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(SqlProviderTest, DatabaseRefusalCarriesTheServersCode)
{
    openProducts();
    cds.Append();
    // Product 1 is already in the table, so the server refuses the insert. The dataset accepts the
    // record at Post, and the clash surfaces when it is applied.
    cds.FieldByName("PRD_ID")->setAsInteger(1);
    cds.FieldByName("PRD_CODE")->setAsString("X");
    cds.Post();
    int code = 0;
    cds.SetOnReconcileError([&](ClientDataSet&, const ReconcileError& e) {
        code = e.code;
        // Cancel drops the failed change instead of keeping it, which is why the appended record
        // disappears, leaving the two seeded rows and an empty log.
        return ReconcileAction::Cancel;
    });
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(code, 335544665); // unique key violation
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(SqlProviderTest, FailedDetailRollsTheMasterBackToo)
{
    SqlQuery itemsQuery;
    ClientDataSet items;
    items.SetCommandText("SELECT IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY FROM ITEMORDERSALE WHERE ODS_ID = :ODS_ID");
    items.SetMasterLink(&cds, {{"ODS_ID", "ODS_ID"}});
    // Lets a change of the master's key reach the items already linked to it, which the
    // renumbering from 99999 to 11 below relies on.
    cds.SetCascadeUpdates(true);
    query.SetSQL("SELECT ODS_ID, ODS_TOTAL FROM ORDERSALE WHERE ODS_ID = :ODS_ID");
    cds.SetParam("ODS_ID", 0);
    cds.Open();
    EXPECT_EQ(items.UpdateTable(), "ITEMORDERSALE");

    cds.Append();
    // A provisional key: the items appended next take it through the master link. Setting 11
    // before the Post then moves them along, as the final count of two items under order 11 shows.
    cds.FieldByName("ODS_ID")->setAsInteger(99999);
    cds.FieldByName("ODS_TOTAL")->setAsInteger(15);
    for (int id : {1, 2, 2}) { // the second item 2 breaks the key
        items.Append();
        items.FieldByName("IOS_ID")->setAsInteger(id);
        items.FieldByName("IOS_QUANTIDY")->setAsFloat(1.5);
        items.Post();
    }
    cds.FieldByName("ODS_ID")->setAsInteger(11);
    cds.Post();
    // The order and the first two items are acceptable by themselves, but with no errors tolerated
    // the third item's key clash undoes them too.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ORDERSALE WHERE ODS_ID = 11").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMORDERSALE WHERE ODS_ID = 11").toInt(), 0);
    // One order and three items: the rollback leaves all four changes pending, so the user can
    // correct the order and apply again.
    EXPECT_EQ(cds.ChangeCount(), 4);

    // Without the bad item the same order goes in whole, in one transaction.
    items.Last();
    // The cursor is on the second item numbered 2, which was never stored. Deleting it leaves
    // items 1 and 2 to go in with the order.
    items.Delete();
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(value("SELECT ODS_TOTAL FROM ORDERSALE WHERE ODS_ID = 11").value<Money>(), Money::fromInt(15));
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMORDERSALE WHERE ODS_ID = 11").toInt(), 2);
}

TEST_F(SqlProviderTest, BadStatementFailsTheOpenWithTheServersMessage)
{
    query.SetSQL("SELECT NO_SUCH FROM PRODUCT");
    try {
        cds.Open();
        // FAIL records the failure and returns from the test, so an open that does not throw never
        // reaches the check of Active below.
        FAIL() << "opened";
    } catch (const DataSetError& e) {
        EXPECT_TRUE(e.message().contains("NO_SUCH")) << e.what();
        EXPECT_NE(e.code(), 0);
    }
    EXPECT_FALSE(cds.Active());
}

TEST_F(SqlProviderTest, DecimalValuesHoldWhatTheServerStoresForTheColumnsScale)
{
    // Three scales for the same input, so one typed value can be a tie in one column and exact in
    // another: 1.235 needs rounding at two decimals but fits at three and four.
    db.executeDirect("CREATE TABLE ROUNDING (RND_ID INTEGER NOT NULL PRIMARY KEY, RND_PRICE DECIMAL(15,2), "
                     "RND_RATE NUMERIC(9,3), RND_COST NUMERIC(18,4))");
    struct Case {
        const char* typed;
        bool asDouble; // a value that arrives as a double, not as text
    };
    // The values cover ties, negatives, a carry (9.9995 at three decimals) and amounts near zero.
    // As a double, 1.005 lies slightly below the decimal it was typed as, yet it must round like
    // the server's exact 1.005.
    const Case cases[] = {
        {"1.2345", false}, {"1.235", false},  {"-1.235", false}, {"0.005", false},      {"-0.0049", false},
        {"2.0049", false}, {"9.9995", false}, {"1.005", true},   {"1234.5678", false},
    };
    // What the server itself makes of each value, stored into the same columns.
    for (size_t i = 0; i < std::size(cases); ++i)
        db.execute(QStringLiteral("INSERT INTO ROUNDING VALUES (%1, %2, %2, %2)").arg(i + 1).arg(QLatin1String(cases[i].typed)));

    cds.AddAggregateField("TOTAL", "SUM(RND_PRICE)");
    // The rows the server rounded have keys 1 to 9, so this filter hides them and the dataset
    // starts empty.
    query.SetSQL("SELECT RND_ID, RND_PRICE, RND_RATE, RND_COST FROM ROUNDING WHERE RND_ID > 100 ORDER BY RND_ID");
    cds.Open();
    Money serverTotal;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.typed);
        const QVariant typed = c.asDouble ? QVariant(QString::fromLatin1(c.typed).toDouble()) : QVariant(QString::fromLatin1(c.typed));
        cds.Append();
        // Key 101 + i pairs with the server's row i + 1, always 100 apart; the join at the end
        // relies on that distance.
        cds.FieldByName("RND_ID")->setAsInteger(int(101 + i));
        for (const char* column : {"RND_PRICE", "RND_RATE", "RND_COST"})
            cds.FieldByName(column)->setValue(typed);
        const DbResult stored = other.query(QStringLiteral("SELECT RND_PRICE, RND_RATE, RND_COST FROM ROUNDING WHERE RND_ID = %1").arg(i + 1));
        // Compared before Post and before any apply, so the field has to show the column's
        // rounding as soon as the value is set.
        EXPECT_EQ(cds.FieldByName("RND_PRICE")->asMoney(), stored.value(0, 0).value<Money>());
        EXPECT_EQ(cds.FieldByName("RND_RATE")->asMoney(), stored.value(0, 1).value<Money>());
        EXPECT_EQ(cds.FieldByName("RND_COST")->asMoney(), stored.value(0, 2).value<Money>());
        cds.Post();
        // Adds the amounts as rounded by the server, not as typed; summing first and rounding
        // afterwards could give another total.
        serverTotal += stored.value(0, 0).value<Money>();
    }
    // The cursor is on the last case, 1234.5678, which two decimals turn into 1234,57, shown with
    // a decimal comma.
    EXPECT_EQ(cds.FieldByName("RND_PRICE")->asString(), "1234,57");
    EXPECT_EQ(cds.FieldByName("TOTAL")->asMoney(), serverTotal) << "the aggregate adds what the table holds";
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    // Joins each applied row to the one the server rounded itself. The count reaches nine only if
    // all three columns agree in every pair.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ROUNDING A JOIN ROUNDING B ON B.RND_ID = A.RND_ID + 100 "
                    "WHERE A.RND_PRICE = B.RND_PRICE AND A.RND_RATE = B.RND_RATE AND A.RND_COST = B.RND_COST")
                  .toInt(),
              int(std::size(cases)));
    EXPECT_EQ(value("SELECT SUM(RND_PRICE) FROM ROUNDING WHERE RND_ID > 100").value<Money>(), serverTotal);
}

TEST_F(SqlProviderTest, InsertedRowShowsTheColumnDefaultsOnceAppliedAndClearingOneIsSent)
{
    db.executeDirect("CREATE TABLE CUSTOMER (CUS_ID INTEGER NOT NULL PRIMARY KEY, CUS_NAME VARCHAR(40), "
                     "CUS_STATUS CHAR(1) DEFAULT 'A' NOT NULL, CUS_LIMIT DECIMAL(15,2) DEFAULT 150.5, "
                     "CUS_EXPORTED CHAR(1) DEFAULT 'N', SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)");
    query.SetSQL("SELECT CUS_ID, CUS_NAME, CUS_STATUS, CUS_LIMIT, CUS_EXPORTED, SYS_DATE FROM CUSTOMER WHERE CUS_ID = :CUS_ID");
    cds.SetParam("CUS_ID", 0);
    cds.Open();
    // Sets just the key and the name. The other four columns stay null in the record, so the
    // INSERT leaves them to their defaults.
    auto append = [&](int id, const char* name) {
        cds.Append();
        cds.FieldByName("CUS_ID")->setAsInteger(id);
        cds.FieldByName("CUS_NAME")->setAsString(name);
        cds.Post();
    };
    append(1, "Ana");
    append(1, "Bia"); // a duplicate key: the all-or-nothing apply rolls back, Ana's defaults included
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    cds.First();
    EXPECT_TRUE(cds.FieldByName("CUS_STATUS")->isNull()) << "nothing was stored";
    // Still marked as inserted after the rollback, so the next apply sends Ana again as a new row.
    EXPECT_EQ(cds.RecordUpdateStatus(), UpdateStatus::Inserted);

    cds.Last();
    cds.Delete();
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    cds.First();
    // The dataset was not reopened: these values came back from the INSERT itself and were placed
    // into the record.
    EXPECT_EQ(cds.FieldByName("CUS_STATUS")->asString(), "A");
    EXPECT_EQ(cds.FieldByName("CUS_LIMIT")->asMoney(), *Money::parse("150.50"));
    EXPECT_EQ(cds.FieldByName("CUS_EXPORTED")->asString(), "N");
    EXPECT_EQ(cds.FieldByName("SYS_DATE")->asDate(), QDate::currentDate());
    EXPECT_EQ(cds.FieldByName("CUS_NAME")->asString(), "Ana");
    // Taking over the defaults does not count as an edit, so the record is unmodified and the log
    // stays empty.
    EXPECT_EQ(cds.RecordUpdateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(cds.ChangeCount(), 0);

    // The dataset knows the stored 'N', so clearing it is a change that reaches the table.
    cds.Edit();
    // If the record still held null here, clearing would change nothing, no UPDATE would be sent
    // and the table would keep 'N'.
    cds.FieldByName("CUS_EXPORTED")->clear();
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 1);
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_TRUE(value("SELECT CUS_EXPORTED FROM CUSTOMER WHERE CUS_ID = 1").isNull());
    EXPECT_EQ(value("SELECT CUS_STATUS FROM CUSTOMER WHERE CUS_ID = 1").toString(), "A");
}

TEST_F(SqlProviderTest, WithoutReadBackTheDefaultsAreStoredButTheRecordKeepsWhatWasWritten)
{
    db.executeDirect("CREATE TABLE CUSTOMER (CUS_ID INTEGER NOT NULL PRIMARY KEY, CUS_NAME VARCHAR(40), "
                     "CUS_STATUS CHAR(1) DEFAULT 'A' NOT NULL)");
    query.SetSQL("SELECT CUS_ID, CUS_NAME, CUS_STATUS FROM CUSTOMER WHERE CUS_ID = :CUS_ID");
    cds.SetParam("CUS_ID", 0);
    cds.Open();
    auto insert = [&](int id) {
        cds.Append();
        cds.FieldByName("CUS_ID")->setAsInteger(id);
        cds.FieldByName("CUS_NAME")->setAsString("Ana");
        cds.Post();
        return cds.ApplyUpdates(0);
    };
    // Without read-back the server still stores 'A', but the record goes on showing null until it
    // is read again.
    provider.SetReadBack(false);
    ASSERT_EQ(insert(1), 0);
    EXPECT_TRUE(cds.FieldByName("CUS_STATUS")->isNull());
    EXPECT_EQ(value("SELECT CUS_STATUS FROM CUSTOMER WHERE CUS_ID = 1").toString(), "A");
    // Switched back on, the same shape of insert reads the default again.
    provider.SetReadBack(true);
    // This insert fills the same columns as the first one, so a statement kept from the time
    // read-back was off must not be reused for it.
    ASSERT_EQ(insert(2), 0);
    EXPECT_EQ(cds.FieldByName("CUS_STATUS")->asString(), "A");
}

TEST_F(SqlProviderTest, TheBeforeCommitHookWritesInTheApplysTransactionAndItsRefusalUndoesIt)
{
    openProducts();
    cds.Edit();
    cds.FieldByName("PRD_PRICE")->setAsMoney(*Money::parse("12.00"));
    cds.Post();
    // The hook runs after the changes are sent and before the commit. It executes on the
    // transaction it is handed, so its own UPDATE shares the fate of the product's.
    provider.SetBeforeCommit([this](DbTransaction& tx) {
        db.prepare("UPDATE SESSIONPRODUCT SET SSP_DESCRIPTION = 'Padaria' WHERE SSP_ID = 1").execute(tx);
        throw DataSetError("recusado");
    });
    // A throw from the hook leaves ApplyUpdates as an exception, not as a counted error, and both
    // the price and the hook's text are rolled back.
    EXPECT_THROW(cds.ApplyUpdates(0), DataSetError);
    EXPECT_EQ(value("SELECT PRD_PRICE FROM PRODUCT WHERE PRD_ID = 1").value<Money>(), *Money::parse("10.50"));
    EXPECT_EQ(value("SELECT SSP_DESCRIPTION FROM SESSIONPRODUCT WHERE SSP_ID = 1").toString(), "Mercearia");
    EXPECT_EQ(cds.ChangeCount(), 1) << "the change waits for another apply";

    // Replaces the refusing hook. The price of 12.00 is still in the log, so the second apply
    // needs no new edit.
    provider.SetBeforeCommit([this](DbTransaction& tx) {
        db.prepare("UPDATE SESSIONPRODUCT SET SSP_DESCRIPTION = 'Padaria' WHERE SSP_ID = 1").execute(tx);
    });
    ASSERT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(value("SELECT PRD_PRICE FROM PRODUCT WHERE PRD_ID = 1").value<Money>(), *Money::parse("12.00"));
    EXPECT_EQ(value("SELECT SSP_DESCRIPTION FROM SESSIONPRODUCT WHERE SSP_ID = 1").toString(), "Padaria");
}

TEST_F(SqlProviderTest, InsideAJoinedTransactionAnApplyStandsOrFallsAloneAndTheOwnerCommits)
{
    ClientDataSet items;
    openOrderWithItems(items, "SELECT IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY FROM ITEMORDERSALE WHERE ODS_ID = :ODS_ID");

    DbTransaction batch = db.begin();
    // From here until leaveTransaction the statements and applies of `db` run inside `batch`, so a
    // successful apply does not commit anything by itself.
    db.joinTransaction(batch);
    db.execute("INSERT INTO ORDERSALE VALUES (20, 1)");
    auto order = [&](int id, QList<int> itemIds) {
        cds.Append();
        // The order's key is set before any item is appended, so the items pick up the final
        // number through the link; cascading is not switched on here.
        cds.FieldByName("ODS_ID")->setAsInteger(id);
        cds.FieldByName("ODS_TOTAL")->setAsInteger(5);
        for (int item : itemIds) {
            items.Append();
            items.FieldByName("IOS_ID")->setAsInteger(item);
            items.Post();
        }
        cds.Post();
        return cds.ApplyUpdates(0);
    };
    EXPECT_EQ(order(21, {1, 2}), 0);
    // Only the work of this apply is undone: orders 20 and 21, written earlier in the same
    // transaction, remain.
    EXPECT_EQ(order(22, {1, 1}), 1); // the second item breaks the key: the order goes with it
    // The failed order is still in the change log. Without this call it would be sent again
    // together with order 23.
    cds.CancelUpdates();
    EXPECT_EQ(order(23, {1}), 0);
    // The joined work reads its own rows; the others see nothing until the owner commits.
    cds.Close();
    cds.SetParam("ODS_ID", 21);
    cds.Open();
    EXPECT_EQ(items.RecordCount(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ORDERSALE WHERE ODS_ID >= 20").toInt(), 0);
    // The connection steps out of the transaction first, then its owner commits; that commit makes
    // orders 20, 21 and 23 visible to others at once.
    db.leaveTransaction();
    batch.commit();
    EXPECT_EQ(value("SELECT LIST(ODS_ID) FROM (SELECT ODS_ID FROM ORDERSALE WHERE ODS_ID >= 20 ORDER BY ODS_ID)").toString(),
              "20,21,23");
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMORDERSALE WHERE ODS_ID = 22").toInt(), 0);
}

TEST_F(SqlProviderTest, AReopenedDetailWhoseStatementChangedShowsItsNewFieldsWithoutMasterRows)
{
    ClientDataSet items;
    openOrderWithItems(items, "SELECT IOS_ID, ODS_ID FROM ITEMORDERSALE WHERE ODS_ID = :ODS_ID");
    // FindField answers null for an unknown name. The column is missing because the detail's
    // statement does not select it yet.
    EXPECT_EQ(items.FindField("IOS_QUANTIDY"), nullptr);
    EXPECT_EQ(items.FieldByName("IOS_ID")->type(), FieldType::Integer);
    cds.Close();
    // Changed while the master is closed. Reopening must describe the detail again, even though
    // key 0 gives no master row to fetch items for.
    items.SetCommandText("SELECT IOS_ID, ODS_ID, IOS_QUANTIDY FROM ITEMORDERSALE WHERE ODS_ID = :ODS_ID");
    cds.Open();
    ASSERT_NE(items.FindField("IOS_QUANTIDY"), nullptr);
    EXPECT_EQ(items.FieldByName("IOS_QUANTIDY")->type(), FieldType::Float);
    cds.Close();
    // Order 10 has one seeded item with quantity 2, so this open proves that the new field also
    // receives data.
    cds.SetParam("ODS_ID", 10);
    cds.Open();
    ASSERT_EQ(items.RecordCount(), 1);
    EXPECT_EQ(items.FieldByName("IOS_QUANTIDY")->asFloat(), 2.0);
}

TEST_F(SqlProviderTest, AnEmptyOpenShowsTheFieldsWithoutRowsAndItsNewRecordsApply)
{
    ClientDataSet items;
    items.SetCommandText("SELECT IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY FROM ITEMORDERSALE WHERE ODS_ID = :ODS_ID");
    items.SetMasterLink(&cds, {{"ODS_ID", "ODS_ID"}});
    query.SetSQL("SELECT ODS_ID, ODS_TOTAL FROM ORDERSALE WHERE ODS_ID = :ODS_ID");
    // The order the parameter names exists: an empty open still shows none of it.
    cds.SetParam("ODS_ID", 10);
    cds.OpenEmpty();
    ASSERT_TRUE(cds.Active());
    EXPECT_EQ(cds.RecordCount(), 0);
    EXPECT_EQ(cds.UpdateTable(), "ORDERSALE");
    // An empty open still derives the full description: key flags, scales and the detail's fields
    // match those of a normal open, which the inserts below need.
    EXPECT_EQ(cds.FieldByName("ODS_ID")->providerFlags(),
              ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey);
    EXPECT_EQ(cds.FieldByName("ODS_TOTAL")->scale(), 2);
    ASSERT_TRUE(items.Active());
    EXPECT_EQ(items.RecordCount(), 0);
    EXPECT_EQ(items.FieldByName("IOS_QUANTIDY")->type(), FieldType::Float);

    cds.Append();
    cds.FieldByName("ODS_ID")->setAsInteger(11);
    cds.FieldByName("ODS_TOTAL")->setAsMoney(*Money::parse("7.50"));
    items.Append();
    items.FieldByName("IOS_ID")->setAsInteger(1);
    items.FieldByName("PRD_ID")->setAsInteger(2);
    items.FieldByName("IOS_QUANTIDY")->setAsFloat(3);
    // The item is posted before its order, but the apply has to insert the order first, because
    // the foreign key refuses an item without one.
    items.Post();
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // The cast makes the server render the amount as text, so the check covers the two stored
    // decimals as well as the value.
    EXPECT_EQ(value("SELECT CAST(ODS_TOTAL AS VARCHAR(20)) FROM ORDERSALE WHERE ODS_ID = 11").toString(), "7.50");
    EXPECT_EQ(value("SELECT IOS_QUANTIDY FROM ITEMORDERSALE WHERE ODS_ID = 11 AND IOS_ID = 1").toDouble(), 3.0);

    // A later full open of the same statement reads the rows again.
    cds.Close();
    cds.Open();
    // The parameter still names order 10, so this reads that order and its one seeded item, not
    // the new order 11.
    ASSERT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(items.RecordCount(), 1);
}
