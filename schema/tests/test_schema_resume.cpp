// Upgrades that were cut short and then run again. Every column the catalogue moves
// aside for a type change (RENAME to name + "OLD", then the name added again with
// its new type) is a point where a killed upgrade leaves the name free; the walk is
// stopped there, attached again as the next log-on would, and run on. The result must
// be the schema one uninterrupted walk gives, every row kept. An older shop layout,
// with rows and keys that hold nulls, must come to the definitions of a new database.
#include "schema/SchemaLibrary.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaUpgrade.h"
#include "schema/tests/SchemaTestSupport.h"

#include "core/base/testsupport/ShopDatabase.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A column move of the list: the RENAME at `rename`, the FIELD that adds the name
// again at `readd` (the step after the rename when the list has none).
struct ColumnMove {
    QString table, column;
    int rename = 0;
    int readd = 0;
    bool oldColumnMadeByTheList = false; // a FIELD before the rename creates it
};

QList<ColumnMove> ColumnMoves(const SchemaStepList& list)
{
    QList<ColumnMove> out;
    for (int i = 0; i < list.steps.size(); ++i) {
        const SchemaStep& s = list.steps[i];
        if (s.kind != SchemaStepKind::Rename)
            continue;
        ColumnMove m{s.args[0], s.args[1], i, i + 1, false};
        for (int j = 0; j < list.steps.size(); ++j) {
            const SchemaStep& f = list.steps[j];
            if (f.kind != SchemaStepKind::Field || f.args[0] != m.table || f.args[1] != m.column)
                continue;
            if (j < i)
                m.oldColumnMadeByTheList = true;
            else if (m.readd == i + 1 && j > i)
                m.readd = j;
        }
        out << m;
    }
    return out;
}

// Step counts after which to stop so that every move is cut between its rename and
// its re-adding: a count k stops a move when rename < k <= readd. As few counts as
// cover them all, smallest first.
QList<int> StopCounts(QList<ColumnMove> moves)
{
    std::sort(moves.begin(), moves.end(), [](const ColumnMove& a, const ColumnMove& b) { return a.readd < b.readd; });
    QList<int> stops;
    for (const ColumnMove& m : moves)
        if (stops.isEmpty() || stops.last() <= m.rename)
            stops << m.readd;
    return stops;
}

bool Covers(const QList<int>& stops, const ColumnMove& m)
{
    return std::any_of(stops.begin(), stops.end(), [&](int k) { return m.rename < k && k <= m.readd; });
}

// The walk stopped after each count in turn, the attachment dropped each time as a
// killed program's is, then the library's upgrade run to its end as the next log-on
// runs it.
void WalkCutShortAt(ScratchDb& db, const SchemaStepList& list, const QList<int>& stops)
{
    for (int k : stops) {
        ASSERT_TRUE(RunSchemaSteps(db.session(), list, k)) << "stopped after " << k;
        db.reopen();
    }
    WriteZafirantaIni(db.path());
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path()), 0);
    EXPECT_EQ(ZafirantaLib::CreatedProcedure(db.path()), 0);
    EXPECT_EQ(ZafirantaLib::UpdateVersion(db.path()), 0);
    WriteZafirantaIni(QString());
    db.reopen();
}

// Among them ITEMDRIVESALE.IDS_QUANTIDY, made INTEGER NOT NULL,
// moved to IDS_QUANTIDYOLD and added again as FLOAT further down the block.
TEST(ResumedUpgrade, NewDatabaseCutAfterEachMoveOfAColumnTheListMadeEndsAsOneWalk)
{
    const SchemaStepList& list = SchemaStepList::builtIn();
    QList<ColumnMove> moves = ColumnMoves(list);
    moves.removeIf([](const ColumnMove& m) { return !m.oldColumnMadeByTheList; });
    ASSERT_FALSE(moves.isEmpty());
    const QList<int> stops = StopCounts(moves);

    ScratchDb cut(QStringLiteral("cut-new"));
    WalkCutShortAt(cut, list, stops);
    ScratchDb whole(QStringLiteral("whole-new"), ShopDatabaseTemplate());

    const QStringList expected = MetadataSnapshot(whole.db());
    const QStringList actual = MetadataSnapshot(cut.db());
    EXPECT_TRUE(actual == expected) << Difference(expected, actual);
    EXPECT_EQ(cut.value(QStringLiteral("SELECT F.RDB$FIELD_TYPE || '/' || COALESCE(RF.RDB$NULL_FLAG, 0) "
                                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                       "WHERE RF.RDB$RELATION_NAME = 'ITEMDRIVESALE' AND RF.RDB$FIELD_NAME = 'IDS_QUANTIDY'")),
              QStringLiteral("10/0"));
    // The version row carries the day each was written.
    const QSet<QString> dated{QStringLiteral("SOFTWAREVERSION.SYS_DATE")};
    const QStringList actualRows = TableRows(cut.db(), dated);
    const QStringList expectedRows = TableRows(whole.db(), dated);
    EXPECT_TRUE(actualRows == expectedRows) << Difference(expectedRows, actualRows);
}

// A shop database of an older version: the moved columns still under their names with
// their earlier types, key columns that accept nulls (two sale items have none), no
// keys yet, and the rows the programs of that version wrote (invoice items without
// their invoice would be dropped by the upgrade, so that table stays empty).
const char* const kOlderLayout[] = {
    "CREATE TABLE GROUPPRODUCT (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, GRP_ID INTEGER NOT NULL, "
    "GRP_DESCRIPTION VARCHAR(50) NOT NULL, GRP_STATUS CHAR(1) DEFAULT 'A')",
    "CREATE TABLE PRODUCT (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRD_ID INTEGER NOT NULL, GRP_ID INTEGER NOT NULL, "
    "PRD_BARCODE VARCHAR(15), PRD_DESCRIPTION VARCHAR(50))",
    "CREATE TABLE ITEMPOINTSALE (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IPT_ID INTEGER, POS_ID INTEGER, PST_ID INTEGER, "
    "IPS_ID INTEGER, PRD_ID INTEGER NOT NULL, IPS_QUANTIDY FLOAT NOT NULL, IPS_VALUEUNIT DECIMAL(10,2), "
    "IPS_VALUETOT DECIMAL(10,2), IPS_VALUEICMS DECIMAL(10,2), IPS_ST VARCHAR(15))",
    "CREATE TABLE ITEMPOINTSALESTG (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IPT_ID INTEGER, POS_ID INTEGER, "
    "PST_ID INTEGER, IPS_ID INTEGER, PRD_ID INTEGER NOT NULL, IPS_VALUEICMS DECIMAL(10,2))",
    "CREATE TABLE PRODUCTXTERMINAL (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRD_ID INTEGER NOT NULL, "
    "PST_ID INTEGER NOT NULL, PRD_CODFISCAL VARCHAR(12))",
    "CREATE TABLE DRIVESALE (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, DVS_ID INTEGER NOT NULL, DVS_NUMBER VARCHAR(15))",
    "CREATE TABLE ITEMDRIVESALE (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, DVS_ID INTEGER NOT NULL, IDS_ID INTEGER NOT NULL, "
    "PRD_ID INTEGER NOT NULL, IDS_QUANTIDY INTEGER NOT NULL, IDS_VALUEUNIT DECIMAL(10,2), IDS_VALUETOT DECIMAL(10,2), "
    "IDS_VALUEICMS DECIMAL(10,2))",
    "CREATE TABLE ORDERSALE (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, ODS_ID INTEGER NOT NULL, ODS_OBS VARCHAR(500))",
    "CREATE TABLE ITEMORDERSALE (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IOS_ID INTEGER NOT NULL, ODS_ID INTEGER NOT NULL, "
    "PRD_ID INTEGER NOT NULL, IOS_QUANTIDY DECIMAL(10,2), IOS_VALUEUNIT DECIMAL(10,2))",
    "CREATE TABLE ORDERBUY (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, ODB_ID INTEGER NOT NULL, ODB_NUMBER INTEGER, "
    "ODB_OBS VARCHAR(500))",
    "CREATE TABLE ITEMORDERBUY (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, IOB_ID INTEGER NOT NULL, ODB_ID INTEGER NOT NULL, "
    "PRD_ID INTEGER NOT NULL, IOB_QUANTIDY DECIMAL(10,2))",
    "CREATE TABLE DRIVEBUY (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, DVB_ID INTEGER NOT NULL, DVB_NUMBER VARCHAR(15))",
    "CREATE TABLE ITEMDRIVEBUY (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, DVB_ID INTEGER NOT NULL, IDB_ID INTEGER NOT NULL, "
    "PRD_ID INTEGER NOT NULL, IDB_QUANTIDY INTEGER NOT NULL, IDB_VALUEUNIT DECIMAL(10,2), IDB_VALUETOT DECIMAL(10,2))",
    "CREATE TABLE PRICEPRODUCT (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRP_ID INTEGER NOT NULL, PRD_ID INTEGER NOT NULL, "
    "PRP_BONIF DECIMAL(10,2), PRP_FRETE DECIMAL(10,2), PRP_ICMSFONT DECIMAL(10,2), PRP_DESPACES DECIMAL(10,2), "
    "PRP_PRICECUST DECIMAL(10,2), PRP_PRICEREP DECIMAL(10,2), PRP_CUSTMER DECIMAL(10,2), PRP_IPIENTRADA DECIMAL(10,2))",
    "CREATE TABLE PRODUCTXSTOCK (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL, PRS_ID INTEGER NOT NULL, PRD_ID INTEGER NOT NULL, "
    "PRS_QTDE INTEGER NOT NULL, PRS_STATUS CHAR(1) DEFAULT 'A')",
};

const char* const kOlderRows[] = {
    "INSERT INTO GROUPPRODUCT (SYS_DATE, GRP_ID, GRP_DESCRIPTION) VALUES ('2015-06-01', 1, 'Mercearia')",
    "INSERT INTO PRODUCT (SYS_DATE, PRD_ID, GRP_ID, PRD_BARCODE, PRD_DESCRIPTION) "
    "VALUES ('2015-06-01', 1, 1, '7891234567895', 'Café torrado 500 g')",
    "INSERT INTO PRODUCT (SYS_DATE, PRD_ID, GRP_ID, PRD_BARCODE, PRD_DESCRIPTION) "
    "VALUES ('2015-06-01', 2, 1, '7894900011517', 'Açúcar cristal 1 kg')",
    "INSERT INTO ITEMPOINTSALE (SYS_DATE, IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
    "IPS_VALUEICMS, IPS_ST) VALUES ('2015-06-02', NULL, 1, 1, 1, 1, 1.5, 4.99, 7.49, 1.35, 'F1')",
    "INSERT INTO ITEMPOINTSALE (SYS_DATE, IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
    "IPS_VALUEICMS, IPS_ST) VALUES ('2015-06-02', NULL, 1, 1, 2, 2, 2, 3.20, 6.40, 1.15, 'T18')",
    "INSERT INTO ITEMPOINTSALE (SYS_DATE, IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, IPS_VALUETOT, "
    "IPS_VALUEICMS, IPS_ST) VALUES ('2015-06-03', 7, 2, 1, 1, 1, 1, 4.99, 4.99, 0.90, 'T07')",
    "INSERT INTO ITEMDRIVEBUY (SYS_DATE, DVB_ID, IDB_ID, PRD_ID, IDB_QUANTIDY, IDB_VALUEUNIT, IDB_VALUETOT) "
    "VALUES ('2015-06-01', 20, 1, 1, 12, 3.10, 37.20)",
    "INSERT INTO ITEMDRIVEBUY (SYS_DATE, DVB_ID, IDB_ID, PRD_ID, IDB_QUANTIDY, IDB_VALUEUNIT, IDB_VALUETOT) "
    "VALUES ('2015-06-01', 20, 2, 2, 5, 2.40, 12.00)",
    "INSERT INTO PRICEPRODUCT (SYS_DATE, PRP_ID, PRD_ID, PRP_BONIF, PRP_FRETE, PRP_ICMSFONT, PRP_DESPACES, PRP_PRICECUST, "
    "PRP_PRICEREP, PRP_CUSTMER, PRP_IPIENTRADA) VALUES ('2015-06-01', 1, 1, 0, 0.15, 0.30, 0.05, 3.10, 3.60, 3.25, 0.20)",
    "INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_QTDE) VALUES ('2015-06-01', 1, 1, 12)",
    "INSERT INTO PRODUCTXSTOCK (SYS_DATE, PRS_ID, PRD_ID, PRS_QTDE) VALUES ('2015-06-02', 2, 1, -3)",
};

// The tables that hold rows, each with a column that tells its rows apart.
const QMap<QString, QString> kRowTags{
    {"GROUPPRODUCT", "GRP_ID"}, {"PRODUCT", "PRD_ID"},      {"ITEMPOINTSALE", "IPS_ST"},
    {"ITEMDRIVEBUY", "IDB_ID"}, {"PRICEPRODUCT", "PRP_ID"}, {"PRODUCTXSTOCK", "PRS_ID"},
};

// The columns an older layout keeps beside a new database's: those it moved aside
// for a type change that a new database never had under their earlier type.
const QStringList kKeptOldColumns{
    "DRIVEBUY: DVB_NUMBEROLD VARCHAR(15) CHARACTER SET UTF8",
    "DRIVESALE: DVS_NUMBEROLD VARCHAR(15) CHARACTER SET UTF8",
    "ITEMDRIVEBUY: IDB_VALUETOTOLD DECIMAL(10,2)",
    "ITEMDRIVEBUY: IDB_VALUEUNITOLD DECIMAL(10,2)",
    "ITEMDRIVESALE: IDS_VALUEICMSOLD DECIMAL(10,2)",
    "ITEMORDERSALE: IOS_VALUEUNITOLD DECIMAL(10,2)",
    "ITEMPOINTSALE: IPS_VALUEICMSOLD DECIMAL(10,2)",
    "ITEMPOINTSALESTG: IPS_VALUEICMSOLD DECIMAL(10,2)",
    "ORDERBUY: ODS_OBSOLD VARCHAR(500) CHARACTER SET UTF8",
    "ORDERSALE: ODS_OBSOLD VARCHAR(500) CHARACTER SET UTF8",
    "PRICEPRODUCT: PRP_BONIFOLD DECIMAL(10,2)",
    "PRICEPRODUCT: PRP_CUSTMEROLD DECIMAL(10,2)",
    "PRICEPRODUCT: PRP_DESPACESOLD DECIMAL(10,2)",
    "PRICEPRODUCT: PRP_FRETEOLD DECIMAL(10,2)",
    "PRICEPRODUCT: PRP_ICMSFONTOLD DECIMAL(10,2)",
    "PRICEPRODUCT: PRP_IPIENTRADAOLD DECIMAL(10,2)",
    "PRICEPRODUCT: PRP_PRICECUSTOLD DECIMAL(10,2)",
    "PRICEPRODUCT: PRP_PRICEREPOLD DECIMAL(10,2)",
    "PRODUCTXTERMINAL: PRD_CODFISCALOLD VARCHAR(12) CHARACTER SET UTF8",
};

using Row = QHash<QString, QString>;

// Every row of the table by its tag, each as column -> value text.
QMap<QString, Row> RowsByTag(DbConnection& db, const QString& table, const QString& tag)
{
    QMap<QString, Row> out;
    const DbResult r = db.query(QStringLiteral("SELECT * FROM %1").arg(table));
    for (int i = 0; i < r.rowCount(); ++i) {
        Row row;
        for (int c = 0; c < r.columnCount(); ++c)
            row.insert(r.columns()[c].name, CellText(r.value(i, c)));
        out.insert(row.value(tag), row);
    }
    return out;
}

// Definitions as "TABLE: line", so that one table's columns and keys can be told
// from another's.
QStringList TableLines(const QStringList& definitions)
{
    QStringList out;
    QString table;
    for (const QString& line : definitions) {
        if (!line.startsWith(QLatin1Char(' '))) {
            table = line.section(QLatin1Char(' '), 1);
            continue;
        }
        out << table + QStringLiteral(": ") + line.trimmed();
    }
    std::sort(out.begin(), out.end());
    return out;
}

class OlderLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* sql : kOlderLayout)
            db.exec(QString::fromUtf8(sql));
        for (const char* sql : kOlderRows)
            db.exec(QString::fromUtf8(sql));
        for (auto it = kRowTags.cbegin(); it != kRowTags.cend(); ++it)
            before.insert(it.key(), RowsByTag(db.db(), it.key(), it.value()));
    }

    ScratchDb db{QStringLiteral("older-layout")};
    QMap<QString, QMap<QString, Row>> before;
};

TEST_F(OlderLayout, CutAfterEveryMoveComesToTheDefinitionsOfANewDatabaseWithEveryRow)
{
    const SchemaStepList& list = SchemaStepList::builtIn();
    const QList<ColumnMove> moves = ColumnMoves(list);
    ASSERT_GE(moves.size(), 27);
    const QList<int> stops = StopCounts(moves);
    for (const ColumnMove& m : moves)
        ASSERT_TRUE(Covers(stops, m)) << m.table.toStdString() << '.' << m.column.toStdString();
    WalkCutShortAt(db, list, stops);

    ScratchDb fresh(QStringLiteral("older-layout-new"), ShopDatabaseTemplate());
    const QStringList expected = TableLines(DefinitionsIgnoringPositions(MetadataSnapshot(fresh.db())));
    QStringList actual = TableLines(DefinitionsIgnoringPositions(MetadataSnapshot(db.db())));
    QStringList kept;
    for (const QString& line : kKeptOldColumns)
        if (actual.removeAll(line) == 1)
            kept << line;
    EXPECT_EQ(kept, kKeptOldColumns);
    EXPECT_TRUE(actual == expected) << Difference(expected, actual);

    // Every row is there with every value it had, a moved column's under its new name;
    // only the keys that were null got values, drawn for them.
    for (auto table = before.cbegin(); table != before.cend(); ++table) {
        const QMap<QString, Row> after = RowsByTag(db.db(), table.key(), kRowTags.value(table.key()));
        ASSERT_EQ(after.keys(), table.value().keys()) << table.key().toStdString();
        for (auto row = table.value().cbegin(); row != table.value().cend(); ++row) {
            const Row& now = after.value(row.key());
            for (auto cell = row.value().cbegin(); cell != row.value().cend(); ++cell) {
                if (cell.value() == QLatin1String("<null>"))
                    continue;
                const QString moved = cell.key() + QStringLiteral("OLD");
                const QString column = now.contains(moved) ? moved : cell.key();
                EXPECT_EQ(now.value(column), cell.value())
                    << table.key().toStdString() << ' ' << row.key().toStdString() << ' ' << column.toStdString();
            }
        }
    }
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(DISTINCT IPT_ID) || '/' || COUNT(*) || '/' || MIN(IPT_ID) FROM ITEMPOINTSALE")),
              QStringLiteral("3/3/7"));
    // The quantities the programs read are back under their names, in their new type.
    EXPECT_EQ(db.value(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK")), QStringLiteral("9"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT SFT_VERSION FROM SOFTWAREVERSION WHERE SFT_NAME = 'ZafirantaDll'")),
              QLatin1String(ZafirantaLib::kVersion));
}

// The upgrade's lock is held all through the walk; the fills of the null keys must
// not stay behind it as record versions that the key, made right after them, finds
// null: one log-on's upgrade brings such a database to the current version.
TEST_F(OlderLayout, NullKeysAreFilledAndKeyedInOneUpgrade)
{
    WriteZafirantaIni(db.path());
    DayLogMark mark;
    EXPECT_EQ(ZafirantaLib::UpdateDataBaseZafiranta(db.path()), 0);
    EXPECT_EQ(ZafirantaLib::CreatedProcedure(db.path()), 0);
    EXPECT_EQ(ZafirantaLib::UpdateVersion(db.path()), 0);
    WriteZafirantaIni(QString());
    db.reopen();
    EXPECT_EQ(mark.grep(QStringLiteral("PK_ITEMPOINTSALE")), QStringList());
    EXPECT_EQ(mark.grep(QStringLiteral("Chave ITEMPOINTSALE.IPT_ID preenchida em 2 linha(s)")).size(), 1);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'ITEMPOINTSALE' "
                                      "AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")),
              QStringLiteral("1"));
    EXPECT_EQ(db.value(QStringLiteral("SELECT SFT_VERSION FROM SOFTWAREVERSION WHERE SFT_NAME = 'ZafirantaDll'")),
              QLatin1String(ZafirantaLib::kVersion));
}

} // namespace
