// Statements that apply change-log records, and the table a SELECT writes to.
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/UpdateSql.h"
#include "platform/dataset/tests/FakeProvider.h"
#include "platform/base/Money.h"

#include <gtest/gtest.h>

namespace {

// Checks the statements BuildUpdateStatement derives from change records, and the table
// UpdateTableOf finds in a SELECT, with no database involved. `change` makes a PRODUCT record
// whose old and new values line up by index with its field list; an insert has only new values, a
// delete only old ones and a modify both. The tests then blank a value, the table name or the
// flags to reach the special cases.
RecordChange change(UpdateKind kind)
{
    auto fields = std::make_shared<std::vector<FieldDef>>();
    fields->push_back(KeyFd("PRD_ID"));
    fields->push_back(Fd("PRD_DESCRIPTION", FieldType::String, ProviderFlag::InUpdate | ProviderFlag::InWhere));
    fields->push_back(Fd("PRD_PRICE", FieldType::Money));
    fields->push_back(Fd("SSP_DESCRIPTION", FieldType::String, {})); // joined, never written
    // Carries InWhere, yet the expected UPDATE and DELETE do not compare it: a memo stays out of
    // the row search.
    fields->push_back(Fd("PRD_OBS", FieldType::Memo, ProviderFlag::InUpdate | ProviderFlag::InWhere));
    RecordChange c;
    c.kind = kind;
    c.table = "PRODUCT";
    c.fields = fields;
    if (kind != UpdateKind::Insert)
        c.oldValues = {7, QVariant(), QVariant::fromValue(Money::fromInt(1)), QString("Seção"), QString("obs")};
    // Against the old values, the description and the joined column differ, while key, price and
    // memo are equal. A modify therefore has one column to set.
    if (kind != UpdateKind::Delete)
        c.newValues = {7, QString("Sal"), QVariant::fromValue(Money::fromInt(1)), QString("Outra"), QString("obs")};
    return c;
}

} // namespace

TEST(UpdateSql, InsertWritesOwnNonNullFieldsAndReadsBackTheOnesLeftForTheDefaults)
{
    RecordChange c = change(UpdateKind::Insert);
    c.newValues[2] = QVariant(); // left for the column default
    c.newValues[3] = QVariant(); // joined: neither written nor read back
    const UpdateStatement s = BuildUpdateStatement(c);
    EXPECT_EQ(s.sql, "INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, PRD_OBS) VALUES (:PRD_ID, :PRD_DESCRIPTION, :PRD_OBS) "
                     "RETURNING PRD_PRICE");
    EXPECT_EQ(s.names, QStringList({"PRD_ID", "PRD_DESCRIPTION", "PRD_OBS"}));
    EXPECT_EQ(s.values, QVariantList({7, QString("Sal"), QString("obs")}));
    // Holds positions in the field list, not names: 2 is PRD_PRICE, so the returned value can be
    // put back into the right field.
    EXPECT_EQ(s.returning, std::vector<int>({2}));

    // Every written field set: the statement the shape always had, nothing to read back.
    const UpdateStatement full = BuildUpdateStatement(change(UpdateKind::Insert));
    EXPECT_FALSE(full.sql.contains("RETURNING"));
    EXPECT_TRUE(full.returning.empty());
}

TEST(UpdateSql, UpdateSetsChangedFieldsAndFindsTheRowNullSafely)
{
    const UpdateStatement s = BuildUpdateStatement(change(UpdateKind::Modify));
    // The description was NULL when read: the WHERE clause must still find the row.
    EXPECT_EQ(s.sql, "UPDATE PRODUCT SET PRD_DESCRIPTION = :PRD_DESCRIPTION WHERE PRD_ID IS NOT DISTINCT FROM :OLD_PRD_ID "
                     "AND PRD_DESCRIPTION IS NOT DISTINCT FROM :OLD_PRD_DESCRIPTION");
    // Values follow the placeholders: the new description for SET, then the old key 7 and the old
    // NULL description for WHERE.
    EXPECT_EQ(s.values, QVariantList({QString("Sal"), 7, QVariant()}));
}

TEST(UpdateSql, UpdateWithoutWrittenChangesSendsNothing)
{
    RecordChange c = change(UpdateKind::Modify);
    c.newValues[1] = QVariant(); // back to the old value; only the joined column differs
    // An empty statement means there is nothing to execute for this record, which is not an error.
    EXPECT_TRUE(BuildUpdateStatement(c).sql.isEmpty());
}

TEST(UpdateSql, DeleteAndTheRecordsItCannotFind)
{
    EXPECT_EQ(BuildUpdateStatement(change(UpdateKind::Delete)).sql,
              "DELETE FROM PRODUCT WHERE PRD_ID IS NOT DISTINCT FROM :OLD_PRD_ID AND PRD_DESCRIPTION IS NOT DISTINCT FROM "
              ":OLD_PRD_DESCRIPTION");
    RecordChange noKey = change(UpdateKind::Delete);
    // The record shares its field list through a pointer, so the test strips the flags from a copy
    // and swaps that in.
    auto fields = std::make_shared<std::vector<FieldDef>>(*noKey.fields);
    for (FieldDef& f : *fields)
        f.providerFlags &= ~ProviderFlags(ProviderFlag::InKey | ProviderFlag::InWhere);
    noKey.fields = fields;
    // With no key or WHERE field left, the DELETE would have no condition and hit every row, so
    // building it throws.
    EXPECT_THROW(BuildUpdateStatement(noKey), DataSetError);
    RecordChange noTable = change(UpdateKind::Insert);
    noTable.table.clear();
    EXPECT_THROW(BuildUpdateStatement(noTable), DataSetError);
}

TEST(UpdateSql, TableOfASelectIsTheFirstAfterTheTopLevelFrom)
{
    struct Case {
        const char* sql;
        const char* table;
    };
    // A FROM inside parentheses, a string or a comment is passed over, so the third case yields
    // ITEMORDERSALE and not OTHER or X. Unquoted names become upper case, as in Firebird, and
    // quoted ones keep theirs. A derived table or a missing FROM gives an empty name.
    const Case cases[] = {
        {"SELECT * FROM PRODUCT", "PRODUCT"},
        {"select p.*, s.SSP_DESCRIPTION from product p left join SESSIONPRODUCT s on s.SSP_ID = p.SSP_ID", "PRODUCT"},
        {"SELECT (SELECT MAX(X) FROM OTHER) AS M, 'FROM X' AS T FROM\n  ITEMORDERSALE I WHERE I.ODS_ID = :ODS_ID", "ITEMORDERSALE"},
        {"SELECT A -- FROM COMMENTED\nFROM /* FROM NOTE */ CITY", "CITY"},
        {"SELECT * FROM \"Mixed\"", "Mixed"},
        {"SELECT * FROM (SELECT 1 FROM RDB$DATABASE)", ""},
        {"SELECT CURRENT_DATE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(UpdateTableOf(QString::fromLatin1(c.sql)), QString::fromLatin1(c.table));
    }
}
