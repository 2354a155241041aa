// Menu rights switched item by item, and the rows the main window reads.
#include "core/logon/UserRights.h"
#include "core/logon/tests/LogonFixture.h"

namespace {

// Users 1 and 3 share the name MARIA SILVA, user 2 is inactive and 888888 is the reserved id. The
// tests rely on these four rows.
class UserRights : public LogonFixture
{
protected:
    void SetUp() override
    {
        LogonFixture::SetUp();
        db.open(paramsFor(createShopDatabase(QStringLiteral("rights"))));
        addUser(db, 1, "MARIA", QString(), 0, "A", "MARIA SILVA");
        addUser(db, 2, "JOSE", QString(), 0, "I", "JOSE");
        addUser(db, 3, "MARIA2", QString(), 0, "A", "MARIA SILVA");
        addUser(db, 888888, "RES", QString(), 1, "A", "RESERVADO");
    }
    // Lists a user's items by ascending USO_ID, so an item granted later under a higher key comes
    // later in the list.
    QStringList rights(int userId)
    {
        QStringList out;
        const DbResult r = db.query(QStringLiteral("SELECT USO_LONGDESC FROM USERSXOPTIONS WHERE USU_ID = :ID ORDER BY USO_ID"),
                                    {{QStringLiteral("ID"), userId}});
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString();
        return out;
    }
    DbConnection db;
};

TEST_F(UserRights, UserListHoldsTheActiveUsersButTheReservedOne)
{
    // Both active users appear although their names are equal; the list is not reduced to distinct
    // names.
    EXPECT_EQ(ActiveUserNames(db), (QStringList{QStringLiteral("MARIA SILVA"), QStringLiteral("MARIA SILVA")}));
    // For a shared name the id found is 1, not 3. Zero stands for no active user of that name, as
    // for the inactive JOSE.
    EXPECT_EQ(ActiveUserIdByName(db, QStringLiteral("MARIA SILVA")), 1);
    EXPECT_EQ(ActiveUserIdByName(db, QStringLiteral("JOSE")), 0);
    // Put into the SQL text as it stands, this name would make the condition true for every row;
    // taken as a plain value it matches nobody.
    EXPECT_EQ(ActiveUserIdByName(db, QStringLiteral("X' OR 'A'='A")), 0);
}

TEST_F(UserRights, DoubleClickGrantsThenRemovesAndGrantsAgainUnderANewKey)
{
    ASSERT_TRUE(ToggleUserOption(db, 1, QStringLiteral("frmProduct")));
    ASSERT_TRUE(ToggleUserOption(db, 1, QStringLiteral("frmCity")));
    EXPECT_EQ(rights(1), (QStringList{QStringLiteral("frmProduct"), QStringLiteral("frmCity")}));
    const int firstKey = db.queryValue(QStringLiteral("SELECT USO_ID FROM USERSXOPTIONS WHERE USO_LONGDESC = 'frmProduct'")).toInt();

    ASSERT_TRUE(ToggleUserOption(db, 1, QStringLiteral("frmProduct")));
    EXPECT_EQ(rights(1), QStringList{QStringLiteral("frmCity")});
    ASSERT_TRUE(ToggleUserOption(db, 1, QStringLiteral("frmProduct")));
    // The item granted again now comes after frmCity, because its new row has a higher key than
    // before.
    EXPECT_EQ(rights(1), (QStringList{QStringLiteral("frmCity"), QStringLiteral("frmProduct")}));
    EXPECT_NE(db.queryValue(QStringLiteral("SELECT USO_ID FROM USERSXOPTIONS WHERE USO_LONGDESC = 'frmProduct'")).toInt(), firstKey);
    // User 3 has the same name as user 1 but gets no right: the switch goes by the id.
    EXPECT_TRUE(rights(3).isEmpty());
}

TEST_F(UserRights, DuplicateRowsAreAllRemovedByOneSwitch)
{
    // Two rows give user 1 the same right. One switch must delete both 50 and 51, since a
    // remaining row would keep the right alive, while row 52 of user 3 stays.
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (50, 1, 'frmBank')"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (51, 1, 'frmBank')"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (52, 3, 'frmBank')"));
    ASSERT_TRUE(ToggleUserOption(db, 1, QStringLiteral("frmBank")));
    EXPECT_TRUE(rights(1).isEmpty());
    EXPECT_EQ(rights(3), QStringList{QStringLiteral("frmBank")});
}

TEST_F(UserRights, FailuresGoToTheDayLog)
{
    // The tables are dropped one after the other, so each call fails on its own and leaves one
    // line, two in all.
    db.executeDirect(QStringLiteral("DROP TABLE USERSXOPTIONS"));
    EXPECT_FALSE(ToggleUserOption(db, 1, QStringLiteral("frmBank")));
    db.executeDirect(QStringLiteral("DROP TABLE USERS"));
    EXPECT_TRUE(ActiveUserNames(db).isEmpty());
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Erro - ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Erro - ")));
}

// Uses a small table of its own instead of the shop database, since only USERSXOPTIONS is read.
TEST(UserMenuOptions, RowsOfTheUserInTheirOrder)
{
    DbConnectionParams p;
    p.database = TestEnv::createDatabase(QStringLiteral("menu"));
    p.user = QStringLiteral("SYSDBA");
    DbConnection db(p);
    db.execute(QStringLiteral("CREATE TABLE USERSXOPTIONS (USO_ID INTEGER, USU_ID INTEGER, USO_LONGDESC VARCHAR(60), "
               "SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL)"));
    // Key 2 is inserted before key 1, so the expected order can only come from sorting by USO_ID.
    // The row of user 6 must not show up for user 5.
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (2, 5, 'frmProduct')"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 5, 'frmCity')"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (3, 6, 'frmUsers')"));
    EXPECT_EQ(UserMenuOptions(db, 5), (QStringList{QStringLiteral("frmCity"), QStringLiteral("frmProduct")}));
    EXPECT_TRUE(UserMenuOptions(db, 9).isEmpty());
}

} // namespace
