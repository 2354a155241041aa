// The supervisor's consent: who is asked, which passwords count, and what each
// answer shows.
#include "core/base/MessageRecorder.h"
#include "core/logon/tests/LogonFixture.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "platform/ui/ModalDriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Checks AskSupervisorPassword against a scratch database with a cashier, two active supervisors
// whose passwords are stored in different forms, and an inactive supervisor. Each call of ask()
// queues one answer, returns the verdict and leaves in asked how many dialogs appeared, which
// tells consent given silently from consent typed in. Refusal messages are caught by a
// MessageRecorder.
class Supervisor : public LogonFixture
{
protected:
    void SetUp() override
    {
        LogonFixture::SetUp();
        db.open(paramsFor(createShopDatabase(QStringLiteral("sup"))));
        addUser(db, 1, "CAIXA", HashPassword(QStringLiteral("CX1"), 1000), 0);
        addUser(db, 2, "CHEFE", HashPassword(QStringLiteral("CH1"), 1000), 1);
        addUser(db, 3, "GERENTE", EncodePassword(QStringLiteral("GE1")), 1);
        addUser(db, 4, "ANTIGO", HashPassword(QStringLiteral("AN1"), 1000), 1, "I");
    }
    // Answers the dialog with `typed` (Enter), or cancels it when typed is null.
    bool ask(const QString& login, const char* typed, bool alwaysAsk = false)
    {
        ModalDriver driver;
        driver.then([typed](QWidget* modal) {
            auto* d = qobject_cast<TFrmPasswordSup*>(modal);
            if (!typed) {
                d->btnSair->click();
                return;
            }
            // The text is set directly, already in upper case like the stored passwords;
            // DialogTakesUpperCaseMaskedTextAndEscCancels covers real key presses.
            d->edtSenha->setText(QString::fromUtf8(typed).toUpper());
            d->BitBtn1->click();
        });
        const bool allowed = AskSupervisorPassword(nullptr, db, login, alwaysAsk);
        // Stays 0 when the call decides without a dialog; the queued answer is then not used.
        asked = driver.shownCount();
        return allowed;
    }
    DbConnection db;
    int asked = 0;
};

TEST_F(Supervisor, ALoggedOnSupervisorIsNotAskedUnlessTheOperationAlwaysAsks)
{
    MessageRecorder boxes;
    // XX is nobody's password, so consent here can only mean that nothing was asked.
    EXPECT_TRUE(ask(QStringLiteral("CHEFE"), "XX"));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(ask(QStringLiteral("CHEFE"), "XX", true));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ask(QStringLiteral("CHEFE"), "CH1", true));
}

TEST_F(Supervisor, AnyActiveSupervisorsPasswordIsAccepted)
{
    // Cancelling and an empty password are both refused, but only the empty one brings the
    // warning. The three answers refused with a box stay below the five wrong passwords that lock
    // the check for CAIXA.
    struct Case {
        const char* name;
        const char* typed;
        bool allowed;
        bool box;
    } cases[] = {
        {"a supervisor's password", "CH1", true, false},
        {"typed in lower case", "ch1", true, false},
        {"another supervisor's, stored scrambled", "GE1", true, false},
        {"an inactive supervisor's", "AN1", false, true},
        {"a user's who is no supervisor", "CX1", false, true},
        {"empty", "", false, true},
        {"cancelled", nullptr, false, false},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so that a box counts for the case that raised it.
        MessageRecorder boxes;
        EXPECT_EQ(ask(QStringLiteral("CAIXA"), c.typed), c.allowed) << c.name;
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_EQ(boxes.texts(), c.box ? QStringList{QStringLiteral("Senha de Supervisor Inválida!")} : QStringList()) << c.name;
    }
    // The global pointer to the dialog is null again once the answers are done.
    EXPECT_TRUE(FrmPasswordSup.isNull());
}

// Five wrong passwords lock the check for the user asking: the dialog is not shown
// and the warning says for how long; the lock is in the day log.
TEST_F(Supervisor, RepeatedWrongPasswordsLockTheCheckForAWhile)
{
    MessageRecorder boxes;
    for (int i = 0; i < LogonThrottle::kFreeAttempts; ++i)
        EXPECT_FALSE(ask(QStringLiteral("CAIXA"), "ERRADA"));
    // CH1 is a right password, so this refusal comes from the lock; asked at 0 confirms that no
    // dialog opened.
    EXPECT_FALSE(ask(QStringLiteral("CAIXA"), "CH1"));
    EXPECT_EQ(asked, 0);
    // The list constructor repeats the warning once per free attempt, and the lock's text is
    // appended for the sixth call.
    EXPECT_EQ(boxes.texts(), QStringList(LogonThrottle::kFreeAttempts, QStringLiteral("Senha de Supervisor Inválida!"))
                                 << LockedSupervisorText(1));
    // The 5 is written out in the expected line, so a change of kFreeAttempts needs it changed
    // too.
    EXPECT_EQ(logLines().filter(QStringLiteral("bloqueio")),
              QStringList{QStringLiteral("Senha de supervisor pedida por CAIXA: bloqueio de 1 minuto(s) após 5 senha(s) inválida(s)")});
}

TEST_F(Supervisor, DialogTakesUpperCaseMaskedTextAndEscCancels)
{
    ModalDriver driver;
    QString typed;
    bool masked = false;
    driver.then([&](QWidget* modal) {
        auto* d = qobject_cast<TFrmPasswordSup*>(modal);
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        d->edtSenha->setFocus();
        QTest::keyClicks(d->edtSenha, QStringLiteral("ch1"));
        typed = d->edtSenha->text();
        masked = d->edtSenha->echoMode() == QLineEdit::Password;
        QTest::keyClick(d->edtSenha, Qt::Key_Escape);
        // Ends the dialog if Esc did not. The typed text is a valid password, so the refusal below
        // has to come from Esc.
        if (d->isVisible())
            d->accept();
    });
    MessageRecorder boxes;
    EXPECT_FALSE(AskSupervisorPassword(nullptr, db, QStringLiteral("CAIXA")));
    EXPECT_EQ(driver.titles(), QStringList{QStringLiteral("Senha Supervisor")});
    EXPECT_EQ(typed, QStringLiteral("CH1"));
    EXPECT_TRUE(masked);
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace
