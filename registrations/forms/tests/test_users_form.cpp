// The users' registration, the reference form, on a shop database with a few users:
// passwords are kept as salted hashes and never shown, an edit without a typed
// password keeps the stored one, inactive and reserved users do not load.
#include "registrations/forms/tests/RegistrationFormsFixture.h"

#include "registrations/RegistrationModule.h"
#include "registrations/forms/TFrmUsers.h"

#include "core/base/Scramble.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/logon/PasswordHash.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBRadioGroup.h"

#include <QRadioButton>

namespace {

// Seeds one user per case: a scrambled password, a hashed one, and a reserved user without any.
// The tests work through the form and then read the table directly, since the form never displays
// a stored password.
class UsersForm : public RegistrationFormsFixture
{
protected:
    void SetUp() override
    {
        RegistrationFormsFixture::SetUp();
        // MARIA has the reversible scrambled form and JOSE a hash, so both kinds of stored
        // password pass through an edit.
        addUser(1, "MARIA", EncodePassword(QStringLiteral("ABC")), "MARIA SILVA");
        addUser(2, "JOSE", HashPassword(QStringLiteral("J1"), 1000), "JOSE SOUZA");
        addUser(888888, "RES", QString(), "RESERVADO");
        // The next key is 3; the reserved user's high key does not move the counter.
        setSequence("USU_ID", 2);
    }
    // A null password is bound as an empty QVariant so that the column becomes NULL. Every user
    // added here is active and of type 0.
    void addUser(int id, const char* login, const QString& password, const char* name)
    {
        exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
             "VALUES (:ID, :NAME, :LOGIN, :PASSWORD, 'A', 0)",
             {{"ID", id}, {"NAME", QString::fromLatin1(name)}, {"LOGIN", QString::fromLatin1(login)},
              {"PASSWORD", password.isNull() ? QVariant() : QVariant(password)}});
    }
    QString storedPassword(int id) { return value("SELECT USU_PASSWORD FROM USERS WHERE USU_ID = :ID", {{"ID", id}}).toString(); }
    static void load(FormDriver& f, int id)
    {
        f.type("edtCodigo", QString::number(id));
        f.key("edtCodigo", Qt::Key_Return);
    }
};

TEST_F(UsersForm, NewUserIsSavedWithAHashedPasswordAndItsKeyFromTheCounter)
{
    FormDriver f("TFrmUsers");
    auto* form = f.as<TFrmUsers>();
    f.press("btnInsert");
    // A new user starts as type 0; choosing Supervisor below must store 1.
    EXPECT_EQ(form->dbrTypeUser->itemIndex(), 0);
    f.type("dbeName", "ana lima");
    f.type("dbeUsers", "ana");
    f.choose("dbrTypeUser", "Supervisor");
    f.type("dbePassword", "abc");
    // The field turns the text into capitals while it is typed, so the hash is made from ABC and
    // has to be verified with ABC.
    EXPECT_EQ(f.text("dbePassword"), "ABC");
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    EXPECT_TRUE(f.isEnabled("btnInsert"));
    EXPECT_TRUE(f.text("dbePassword").isEmpty());
    // The search by 'ANA' also proves that the login, typed as ana, was stored in capitals. The
    // row count is asserted because the reads below need row 0.
    const DbResult r = db.query("SELECT USU_ID, USU_NAME, USU_STATUS, USU_TYPEUSER, USU_PASSWORD, SYS_DATE FROM USERS WHERE USU_LOGIN = 'ANA'");
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.value(0, "USU_ID").toInt(), 3);
    EXPECT_EQ(r.value(0, "USU_NAME").toString(), "ANA LIMA");
    EXPECT_EQ(r.value(0, "USU_STATUS").toString(), "A");
    EXPECT_EQ(r.value(0, "USU_TYPEUSER").toInt(), 1);
    EXPECT_TRUE(r.value(0, "SYS_DATE").toDate().isValid());
    // A salted hash differs from one save to the next, so it is verified rather than compared with
    // a fixed text.
    EXPECT_TRUE(VerifyPassword("ABC", r.value(0, "USU_PASSWORD").toString()));
    EXPECT_FALSE(r.value(0, "USU_PASSWORD").toString().contains(EncodePassword("ABC")));
}

// After "Gravar" the code field shows the key the new user got; a user chosen with
// F9 is loaded at once, as Enter in the code field would; a cancelled search loads
// nothing.
TEST_F(UsersForm, SavedKeyIsShownAndAUserChosenWithF9IsLoaded)
{
    FormDriver f("TFrmUsers");
    f.press("btnInsert");
    f.type("dbeName", "ana lima");
    f.type("dbeUsers", "ana");
    f.type("dbePassword", "a1");
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    EXPECT_EQ(f.text("edtCodigo"), "3");
    EXPECT_EQ(f.text("dbeName"), "ANA LIMA");

    // The search's answer is set before F9 because the key press opens the search and uses it at
    // once.
    f.answerSearch(2);
    f.key("edtCodigo", Qt::Key_F9);
    EXPECT_EQ(f.text("edtCodigo"), "2");
    EXPECT_EQ(f.text("dbeUsers"), "JOSE");
    EXPECT_EQ(f.text("dbeName"), "JOSE SOUZA");

    f.cancelSearch();
    f.key("edtCodigo", Qt::Key_F9);
    EXPECT_EQ(f.text("dbeName"), "JOSE SOUZA");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
}

TEST_F(UsersForm, EditingNeverShowsTheStoredPasswordAndKeepsItWhenNoneIsTyped)
{
    // The stored text is compared as a whole: hashing the same password again would give another
    // salt and another text, so equality proves that the column was left alone.
    const QString before = storedPassword(2);
    FormDriver f("TFrmUsers");
    load(f, 2);
    EXPECT_EQ(f.text("dbeName"), "JOSE SOUZA");
    EXPECT_TRUE(f.text("dbePassword").isEmpty());
    f.press("btnEdit");
    EXPECT_TRUE(f.text("dbePassword").isEmpty());
    f.type("dbeName", "jose de souza");
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    EXPECT_EQ(storedPassword(2), before);
    EXPECT_EQ(value("SELECT USU_NAME FROM USERS WHERE USU_ID = 2").toString(), "JOSE DE SOUZA");

    // A new text replaces the stored one, as a hash; the scrambled one of an earlier
    // version goes with it.
    load(f, 1);
    // User 1 starts with the scrambled ABC. After this save only NOVA, the capitals of what was
    // typed, verifies against the stored text.
    f.press("btnEdit");
    f.type("dbePassword", "nova");
    f.press("btnPost");
    EXPECT_TRUE(VerifyPassword("NOVA", storedPassword(1)));
    EXPECT_FALSE(VerifyPassword("ABC", storedPassword(1)));
}

TEST_F(UsersForm, InactiveAndReservedUsersCannotBeLoaded)
{
    FormDriver f("TFrmUsers");
    load(f, 1);
    f.press("btnEdit");
    f.tick("cbInativo", true);
    f.press("btnPost");
    EXPECT_EQ(value("SELECT USU_STATUS FROM USERS WHERE USU_ID = 1").toString(), "I");
    load(f, 1);
    EXPECT_FALSE(f.as<TFrmUsers>()->module()->HasRecord());
    // This user's status is A, so it is refused for being reserved and not for being inactive.
    load(f, 888888);
    EXPECT_FALSE(f.as<TFrmUsers>()->module()->HasRecord());
    EXPECT_EQ(f.focused(), "edtCodigo");
}

TEST_F(UsersForm, CodeFieldLoadsOnEnterAndDeleteAsksFirst)
{
    FormDriver f("TFrmUsers");
    load(f, 2);
    EXPECT_EQ(f.text("dbeUsers"), "JOSE");
    load(f, 77);
    EXPECT_EQ(f.focused(), "edtCodigo") << "nothing found: back to the code";

    load(f, 2);
    // The No covers one question only: the first press leaves the row, the second gets the
    // driver's default answer and deletes it. Hence the same question appears twice in the list.
    f.boxes().answer(mrNo);
    f.press("btnDelete");
    EXPECT_EQ(count("USERS", "USU_ID = 2"), 1);
    f.press("btnDelete");
    EXPECT_EQ(count("USERS", "USU_ID = 2"), 0);
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Deseja excluir este Registro? ", "Deseja excluir este Registro? "}));
    // After a deletion the data set is closed, so the form does not go on showing the deleted
    // user.
    EXPECT_FALSE(f.as<TFrmUsers>()->module()->dataSet()->Active());
}

} // namespace
