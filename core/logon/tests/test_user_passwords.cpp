// The one password check of the log-on and the supervisor check, the upgrade of
// scrambled values, and the first administrator.
#include "core/logon/UserPasswords.h"
#include "core/logon/UserRights.h"
#include "core/logon/tests/LogonFixture.h"

namespace {

// Works on one connection to a shop database made in SetUp. The tests fill USERS themselves
// through addUser, so each expectation follows from rows visible in the test.
class UserPasswords : public LogonFixture
{
protected:
    void SetUp() override
    {
        LogonFixture::SetUp();
        db.open(paramsFor(createShopDatabase(QStringLiteral("users"))));
    }
    // Passes a count of 1000 iterations. The test of equal hash work at the end leaves the count
    // out, because there the default count is what matters.
    QString hash(const char* text) { return HashPassword(QString::fromLatin1(text), 1000); }

    DbConnection db;
};

// Covers the scope with a login and a false flag: the login picks the candidate rows and the
// password decides among them.
TEST_F(UserPasswords, LogonScopeFindsOnlyAnActiveUserWithThatLoginAndPassword)
{
    addUser(db, 1, "MARIA", hash("ABC123"), kUserTypeUser);
    // JOSE is inactive and RESERVA has the reserved id 888888. Both are tried with their right
    // password, so only the status and the id can cause the refusal.
    addUser(db, 2, "JOSE", hash("XYZ"), kUserTypeSupervisor, "I");
    addUser(db, 888888, "RESERVA", hash("XYZ"), kUserTypeSupervisor);
    // Two active users share the login ANA with different passwords and types, so a search that
    // stopped at the first row would miss user 4.
    addUser(db, 3, "ANA", hash("111"), kUserTypeUser);
    addUser(db, 4, "ANA", hash("222"), kUserTypeOperator);
    struct Case {
        const char* name;
        const char* login;
        const char* typed;
        int userId; // 0: no match
    } cases[] = {
        {"right login and password", "MARIA", "ABC123", 1},
        {"login with blanks around it", "  MARIA ", "ABC123", 1},
        {"password typed in lower case", "MARIA", "abc123", 1},
        {"wrong password", "MARIA", "ABC124", 0},
        {"another user's password", "MARIA", "111", 0},
        {"inactive user", "JOSE", "XYZ", 0},
        {"reserved user", "RESERVA", "XYZ", 0},
        {"second of two users sharing a login", "ANA", "222", 4},
        {"login with a quote", "O'BRIEN", "ABC123", 0},
        {"empty password", "MARIA", "", 0},
    };
    // Ten cases run on the same rows. A refusal must leave userId at 0 as well as found at false.
    for (const Case& c : cases) {
        const UserPasswordMatch m = CheckUserPassword(db, {QString::fromLatin1(c.login), false}, QString::fromLatin1(c.typed));
        EXPECT_EQ(m.found, c.userId != 0) << c.name;
        EXPECT_EQ(m.userId, c.userId) << c.name;
    }
    // A refusal is no error and logs nothing. This also covers the login O'BRIEN: put into the SQL
    // text as it stands, its quote would break the statement and leave a line here.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(QLatin1Char('\n')).toStdString();
    // The type and name must come from the row whose password fitted (id 4, operator), not from
    // the first ANA.
    const UserPasswordMatch ana = CheckUserPassword(db, {QStringLiteral("ANA"), false}, QStringLiteral("222"));
    EXPECT_EQ(ana.userType, kUserTypeOperator);
    EXPECT_EQ(ana.name, QStringLiteral("ANA"));
}

// With an empty login and a true flag, the password alone finds the user: GE1 leads to id 3 and
// ch1, in lower case, to id 2.
TEST_F(UserPasswords, SupervisorScopeTakesAnyActiveSupervisorsPassword)
{
    addUser(db, 1, "CAIXA", hash("CX1"), kUserTypeUser);
    addUser(db, 2, "CHEFE", hash("CH1"), kUserTypeSupervisor);
    addUser(db, 3, "GERENTE", hash("GE1"), kUserTypeSupervisor);
    addUser(db, 4, "ANTIGO", hash("AN1"), kUserTypeSupervisor, "I");
    const UserPasswordScope supervisors{QString(), true};
    EXPECT_EQ(CheckUserPassword(db, supervisors, QStringLiteral("GE1")).userId, 3);
    EXPECT_EQ(CheckUserPassword(db, supervisors, QStringLiteral("ch1")).userId, 2);
    // CX1 is the right password of an active user who is no supervisor, and AN1 that of an
    // inactive supervisor. A null password matches nobody.
    EXPECT_FALSE(CheckUserPassword(db, supervisors, QStringLiteral("CX1")).found);
    EXPECT_FALSE(CheckUserPassword(db, supervisors, QStringLiteral("AN1")).found);
    EXPECT_FALSE(CheckUserPassword(db, supervisors, QString()).found);
}

TEST_F(UserPasswords, ScrambledValueIsAcceptedOnceAndReplacedByAHash)
{
    // EncodePassword gives the scrambled form, which IsPasswordHash tells apart from a hash. The
    // row starts with it as if it had never been upgraded.
    const QString scrambled = EncodePassword(QStringLiteral("ABC"));
    addUser(db, 7, "PEDRO", scrambled, kUserTypeSupervisor);

    // Typing "abc" must fit the scrambled "ABC", and this one successful check also writes the
    // hash back to the row.
    const UserPasswordMatch first = CheckUserPassword(db, {QStringLiteral("PEDRO"), false}, QStringLiteral("abc"));
    EXPECT_TRUE(first.found);
    EXPECT_TRUE(first.upgraded);
    const QString stored = storedPassword(db, 7);
    EXPECT_TRUE(IsPasswordHash(stored)) << stored.toStdString();

    // The second check runs against the hash. It reports no upgrade and leaves the row as it was,
    // so the rewrite happens once.
    const UserPasswordMatch again = CheckUserPassword(db, {QStringLiteral("PEDRO"), false}, QStringLiteral("ABC"));
    EXPECT_TRUE(again.found);
    EXPECT_FALSE(again.upgraded);
    EXPECT_EQ(storedPassword(db, 7), stored);
    // The scrambled text itself is no key to the account any more.
    EXPECT_FALSE(CheckUserPassword(db, {QStringLiteral("PEDRO"), false}, scrambled).found);
}

// The replacement may only follow a match. ABD differs from ABC in the last letter, and the stored
// text must stay exactly the same, or PEDRO could no longer log on with ABC.
TEST_F(UserPasswords, WrongPasswordLeavesAScrambledValueAlone)
{
    const QString scrambled = EncodePassword(QStringLiteral("ABC"));
    addUser(db, 7, "PEDRO", scrambled);
    EXPECT_FALSE(CheckUserPassword(db, {QStringLiteral("PEDRO"), false}, QStringLiteral("ABD")).found);
    EXPECT_EQ(storedPassword(db, 7), scrambled);
}

TEST_F(UserPasswords, FailedQueryIsLoggedAndMatchesNobody)
{
    // Without the table the query itself fails, which is a different path from finding no row.
    db.executeDirect(QStringLiteral("DROP TABLE USERS"));
    EXPECT_FALSE(CheckUserPassword(db, {QStringLiteral("MARIA"), false}, QStringLiteral("X")).found);
    // The lines are counted before NeedsFirstAdministrator runs, so the single line belongs to the
    // password check.
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("Erro ao executar query SELECT USU_ID"))) << logLines()[0].toStdString();
    EXPECT_FALSE(NeedsFirstAdministrator(db)) << "an unreadable table must not offer a new administrator";
}

TEST_F(UserPasswords, FirstAdministratorIsNeededWhileNobodyCanLogOn)
{
    EXPECT_TRUE(NeedsFirstAdministrator(db));
    // None of these four rows ends the need for an administrator: an operator, an inactive
    // supervisor, a supervisor without a password and the reserved id.
    addUser(db, 1, "CAIXA", hash("CX1"), kUserTypeOperator);
    addUser(db, 2, "ANTIGO", hash("AN1"), kUserTypeSupervisor, "I");
    addUser(db, 3, "SEMSENHA", QString(), kUserTypeSupervisor);
    addUser(db, 888888, "RESERVA", hash("R"), kUserTypeSupervisor);
    EXPECT_TRUE(NeedsFirstAdministrator(db));
    // An active plain user with a password is enough; the type need not be supervisor.
    addUser(db, 4, "MARIA", hash("M1"), kUserTypeUser);
    EXPECT_FALSE(NeedsFirstAdministrator(db));
}

TEST_F(UserPasswords, FirstAdministratorIsASupervisorWithAHashedPassword)
{
    QString error;
    // Blanks alone count as an empty login. Each refusal must return false and leave USERS empty,
    // which the count below checks.
    EXPECT_FALSE(CreateFirstAdministrator(db, QStringLiteral("  "), QStringLiteral("ABC"), &error));
    EXPECT_EQ(error, QStringLiteral("O Campo login deve ser preenchido!"));
    EXPECT_FALSE(CreateFirstAdministrator(db, QStringLiteral("ADMIN"), QString(), &error));
    EXPECT_EQ(error, QStringLiteral("O campo senha deve ser preenchido!"));
    // Seven characters are one more than a password may have, and ADMINISTRADOR has 13 letters
    // where a login may have 10. Both are refused, not cut.
    EXPECT_FALSE(CreateFirstAdministrator(db, QStringLiteral("ADMIN"), QStringLiteral("1234567"), &error));
    EXPECT_FALSE(CreateFirstAdministrator(db, QStringLiteral("ADMINISTRADOR"), QStringLiteral("123"), &error));
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 0);

    // The login is trimmed and turned to upper case before it is stored, so " admin " becomes
    // ADMIN, which also serves as the name.
    ASSERT_TRUE(CreateFirstAdministrator(db, QStringLiteral(" admin "), QStringLiteral("abc"), &error)) << error.toStdString();
    const DbResult r = db.query(QStringLiteral("SELECT USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER FROM USERS"));
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, "USU_ID").toInt(), 1);
    EXPECT_EQ(r.value(0, "USU_LOGIN").toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(r.value(0, "USU_NAME").toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(r.value(0, "USU_STATUS").toString(), QStringLiteral("A"));
    EXPECT_EQ(r.value(0, "USU_TYPEUSER").toInt(), kUserTypeSupervisor);
    EXPECT_TRUE(IsPasswordHash(r.value(0, "USU_PASSWORD").toString()));
    // The password was given as "abc" and is checked as "ABC", so creating and checking must agree
    // on upper case.
    EXPECT_EQ(CheckUserPassword(db, {QStringLiteral("ADMIN"), false}, QStringLiteral("ABC")).userId, 1);

    // Once somebody can log on, the door is shut.
    EXPECT_FALSE(CreateFirstAdministrator(db, QStringLiteral("OUTRO"), QStringLiteral("X"), &error));
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 1);
}

// With the per-user menu on, a user without rights sees nothing: the first
// administrator gets a right to every item the menu wires, so that the rights of the
// others can be given in "Perfil de Usuários".
TEST_F(UserPasswords, FirstAdministratorMayOpenEveryItemOfTheMenu)
{
    QString error;
    ASSERT_TRUE(CreateFirstAdministrator(db, QStringLiteral("ADMIN"), QStringLiteral("A1"), &error)) << error.toStdString();
    // Reading in USO_ID order lets the list be compared with GrantableMenuItems() in content and
    // in order.
    const DbResult r = db.query(QStringLiteral("SELECT USU_ID, USO_LONGDESC FROM USERSXOPTIONS ORDER BY USO_ID"));
    QStringList rights;
    for (int i = 0; i < r.rowCount(); ++i) {
        EXPECT_EQ(r.value(i, 0).toInt(), 1);
        rights << r.value(i, 1).toString();
    }
    EXPECT_EQ(rights, GrantableMenuItems());
    for (const char* item : {"frmUsers", "frmPermitionUsers", "frmBackup", "frmExecuteScript", "GrupodeReceitas", "FrenteCaixa"})
        EXPECT_TRUE(rights.contains(QLatin1String(item))) << item;
    // These names must stay out of the grantable list, so no right to them is written.
    for (const char* hidden : {"N1", "ContasReceber1", "FrmGroupCostCenter"})
        EXPECT_FALSE(rights.contains(QLatin1String(hidden))) << hidden;
    // As many distinct keys as rows means that no USO_ID was given twice while the rights were
    // written in one go.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(DISTINCT USO_ID) FROM USERSXOPTIONS")).toInt(), rights.size());
}

// The time of a refusal must not tell a login that exists from one that does not:
// both cost one check of a hash of the iteration count new passwords get.
TEST_F(UserPasswords, UnknownLoginCostsTheSameHashWorkAsAKnownOne)
{
    // No iteration count is given here, so the stored hash has the count of a new password.
    addUser(db, 1, "MARIA", HashPassword(QStringLiteral("CERTA")), kUserTypeUser);
    addUser(db, 2, "ANTIGO", EncodePassword(QStringLiteral("VELHA")), kUserTypeUser);
    // PasswordHashIterationsRun() is a running total, so the cost of one check is the difference
    // between the values after and before it.
    const auto work = [&](const char* login) {
        const qint64 before = PasswordHashIterationsRun();
        EXPECT_FALSE(CheckUserPassword(db, {QLatin1String(login), false}, QStringLiteral("ERRADA")).found) << login;
        return PasswordHashIterationsRun() - before;
    };
    EXPECT_EQ(work("MARIA"), kPasswordHashIterations);
    // With no row there is no hash to check, yet the same work must be done. The scrambled value
    // of ANTIGO needs it too.
    EXPECT_EQ(work("NINGUEM"), kPasswordHashIterations);
    EXPECT_EQ(work("ANTIGO"), kPasswordHashIterations);
}

} // namespace
