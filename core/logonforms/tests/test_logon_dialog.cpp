// The log-on dialog as the main window runs it: the database list, its keys, the
// ways it may and may not close, the first administrator, the session it fills and
// what follows once the user is in.
#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/IniDatabaseSection.h"
#include "core/logon/tests/LogonFixture.h"
#include "core/logonforms/LogonFlow.h"
#include "core/logonforms/TFrmFirstAdministrator.h"
#include "core/logonforms/TFrmLogin.h"
#include "core/logonforms/TFrmSplashDataBase.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/session/Session.h"
#include "platform/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

// Plays the user at the log-on dialog with key presses and clicks, then reads what came of it.
// Some tests build TFrmLogin themselves; the others queue steps on a ModalDriver and call
// RunLogon, and each step acts on the modal window handed to it. Steps have to be queued before
// RunLogon, which returns once the dialog has ended. The outcome is read from the
// MessageRecorder's boxes, CurrentSession(), the list of started programs, the log and the
// database.
class LogonDialog : public WindowLogonFixture
{
protected:
    // The modal window must be the log-on dialog: the cast result is used at once. Waiting for
    // activation comes first because the focus changes that the key presses rely on need an active
    // window.
    static TFrmLogin* loginOf(QWidget* modal)
    {
        auto* d = qobject_cast<TFrmLogin*>(modal);
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        return d;
    }
    // Leaves the password typed but not submitted, so the caller chooses between Return and the
    // button. Keys are sent rather than setText, so the fields' handling of typed input takes
    // part: abc1234 arrives as ABC123. Both fields are cleared first, which lets one step make
    // several attempts.
    static void fill(TFrmLogin* d, const QString& login, const QString& password)
    {
        d->EdtLogin->clear();
        d->EdtSenha->clear();
        d->EdtLogin->setFocus();
        QTest::keyClicks(d->EdtLogin, login);
        QTest::keyClick(d->EdtLogin, Qt::Key_Return);
        QTest::keyClicks(d->EdtSenha, password);
    }
};

TEST_F(LogonDialog, DatabaseListFillsTheChoiceInItsOrder)
{
    // Entries are parted by semicolons alone; the colon in srv:/b/dois.fdb belongs to the entry,
    // which stays whole at index 1. The first entry is the one preselected.
    Config().Database = QStringLiteral("/a/um.fdb;srv:/b/dois.fdb;/c/tres.fdb");
    TFrmLogin dialog;
    ASSERT_EQ(dialog.cbDataBase->count(), 3);
    EXPECT_EQ(dialog.cbDataBase->itemText(1), QStringLiteral("srv:/b/dois.fdb"));
    EXPECT_EQ(dialog.cbDataBase->currentIndex(), 0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Login"));
}

// A long entry is shown by its ends, so that the list stays small to lay out; the
// log-on works with the whole entry.
TEST_F(LogonDialog, LongDatabaseEntriesAreShownShortAndUsedWhole)
{
    // 7 + 300 + 9 = 316 characters, far above the 80 that may be shown. No such database exists,
    // so the connection fails and the log line tells which text was used.
    const QString longEntry = QStringLiteral("/dados/") + QString(300, QLatin1Char('x')) + QStringLiteral("/loja.fdb");
    Config().Database = database + QLatin1Char(';') + longEntry;
    MessageRecorder boxes;
    TFrmLogin dialog;
    ASSERT_EQ(dialog.cbDataBase->count(), 2);
    // The length of the fixture's path is not fixed here. A path of up to 80 characters must be
    // shown unchanged; a longer one is compared with itself, so this line then checks nothing.
    EXPECT_EQ(dialog.cbDataBase->itemText(0), database.size() <= 80 ? database : dialog.cbDataBase->itemText(0));
    const QString shown = dialog.cbDataBase->itemText(1);
    EXPECT_LE(shown.size(), 80);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/dados/xxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xxx/loja.fdb")));
    dialog.cbDataBase->setCurrentIndex(1);
    // The choice is read back as the configured entry, not as the shortened item text; connecting
    // with the latter would look for a path that does not exist.
    EXPECT_EQ(dialog.SelectedDatabase(), longEntry);
    dialog.btnLogonClick();
    // The bracket straight after the entry shows that it reached the log uncut.
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("Erro ao conectar DataBase[") + longEntry + QStringLiteral("] ")));
}

TEST_F(LogonDialog, FirstAdministratorDialogSaysWhatThePasswordMayBe)
{
    TFrmFirstAdministrator dialog;
    // The limit equals that of the log-on dialog's password field, also 6. A longer password
    // accepted here could not be typed there afterwards.
    EXPECT_EQ(dialog.edtSenha->maxLength(), 6);
    EXPECT_TRUE(dialog.lblRegras->text().contains(QStringLiteral("no máximo 6 caracteres")));
    EXPECT_TRUE(dialog.lblRegras->text().contains(QStringLiteral("maiúsculas")));
}

TEST_F(LogonDialog, OnlyEntrarAndSairCloseIt)
{
    ModalDriver driver;
    bool openAfterEsc = false;
    bool openAfterClose = false;
    // Visibility is noted inside the step, between the attempts, because the dialog has ended by
    // the time RunLogon returns. The click on btnSair comes last, as it is what lets RunLogon
    // return, with false and no session.
    driver.then([&](QWidget* modal) {
        TFrmLogin* d = loginOf(modal);
        QTest::keyClick(d->EdtLogin, Qt::Key_Escape);
        openAfterEsc = d->isVisible();
        d->close();
        openAfterClose = d->isVisible();
        d->btnSair->click();
    });
    QWidget window;
    EXPECT_FALSE(RunLogon(&window));
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(openAfterClose);
    EXPECT_FALSE(CurrentSession().isLoggedOn());
}

TEST_F(LogonDialog, EnterWalksLoginPasswordAndEntrarUntilTheUserIsRight)
{
    MessageRecorder boxes;
    ModalDriver driver;
    QString typedPassword;
    int passwordLimit = 0;
    QStringList afterEmptyLogin;
    driver.then([&](QWidget* modal) {
        TFrmLogin* d = loginOf(modal);
        // A login of blanks counts as empty: it is refused with a message of its own and both
        // fields are emptied.
        fill(d, QStringLiteral("   "), QStringLiteral("abc"));
        QTest::keyClick(d->EdtSenha, Qt::Key_Return);
        afterEmptyLogin = {d->EdtLogin->text(), d->EdtSenha->text()};
        // Five characters of the right six: a wrong password for a known login, which gives the
        // second message and leaves the dialog open for another try.
        fill(d, QStringLiteral("maria"), QStringLiteral("abc12"));
        QTest::keyClick(d->EdtSenha, Qt::Key_Return);
        // The seventh key is dropped by the limit of 6 and the rest is raised to upper case, so
        // abc1234 becomes ABC123, the right password.
        fill(d, QStringLiteral("maria"), QStringLiteral("abc1234"));
        typedPassword = d->EdtSenha->text();
        passwordLimit = d->EdtSenha->maxLength();
        QTest::keyClick(d->EdtSenha, Qt::Key_Return);
        // Should the log-on be refused, this ends the dialog, so that the test fails at the
        // assertion on RunLogon instead of waiting forever.
        if (d->isVisible())
            d->btnSair->click();
    });
    QWidget window;
    ASSERT_TRUE(RunLogon(&window));
    EXPECT_EQ(afterEmptyLogin, (QStringList{QString(), QString()}));
    EXPECT_EQ(typedPassword, QStringLiteral("ABC123"));
    EXPECT_EQ(passwordLimit, 6);
    // Two refusals, two texts, in the order of the attempts; the third attempt adds no box.
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Login ou senha inválido"), QStringLiteral("Usuário ou senha inválido!")}));
    const Session& session = CurrentSession();
    EXPECT_TRUE(session.isLoggedOn());
    EXPECT_EQ(session.user().login, QStringLiteral("MARIA"));
    EXPECT_EQ(session.user().id, 1);
    EXPECT_EQ(session.user().type, 0);
    EXPECT_EQ(session.databaseName(), database);
}

TEST_F(LogonDialog, ASupervisorIsLoggedOnAndWarnedOfTheCertificateAndTheSiblingStarts)
{
    // Five days ahead lies inside the 10-day limit named in the warning.
    db.execute(QStringLiteral("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_STATUS, CET_VALIDATE) VALUES (1, 'A', CURRENT_DATE + 5)"));
    // An empty file under the sibling's name is enough for its start to be recorded. The temporary
    // QFile closes at the end of the statement, leaving the file in place.
    QFile(ProgramFile(QStringLiteral("TivraOrbe"))).open(QIODevice::WriteOnly);
    MessageRecorder boxes;
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        TFrmLogin* d = loginOf(modal);
        fill(d, QStringLiteral("chefe"), QStringLiteral("ch1"));
        d->btnLogon->click();
        if (d->isVisible())
            d->btnSair->click();
    });
    QWidget window;
    ASSERT_TRUE(RunLogon(&window));
    EXPECT_EQ(CurrentSession().user().id, 2);
    EXPECT_EQ(CurrentSession().user().type, 1);
    EXPECT_TRUE(boxes.isEmpty()) << "nothing is said before the window shows the user";
    AfterLogon();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Certificado Digital com Expiração menor que 10 dias!")});
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].path, ProgramFile(QStringLiteral("TivraOrbe")));
    EXPECT_TRUE(started[0].args.isEmpty());
}

TEST_F(LogonDialog, WithoutASiblingProgramNothingIsStarted)
{
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        TFrmLogin* d = loginOf(modal);
        fill(d, QStringLiteral("MARIA"), QStringLiteral("ABC123"));
        d->btnLogon->click();
        if (d->isVisible())
            d->btnSair->click();
    });
    QWidget window;
    ASSERT_TRUE(RunLogon(&window));
    // No TivraOrbe file was created in this test, so AfterLogon finds nothing to start.
    AfterLogon();
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(LogonDialog, FirstAdministratorTypesThePasswordTwice)
{
    // With no user left, pressing the log-on button leads to the administrator dialog, although
    // login and password are empty. The steps are queued in the order in which the two dialogs
    // appear.
    db.execute(QStringLiteral("DELETE FROM USERS"));
    MessageRecorder boxes;
    ModalDriver driver;
    driver.then([](QWidget* modal) { qobject_cast<TFrmLogin*>(modal)->btnLogon->click(); });
    driver.then([](QWidget* modal) {
        auto* d = qobject_cast<TFrmFirstAdministrator*>(modal);
        d->edtLogin->setText(QStringLiteral("ADMIN"));
        d->edtSenha->setText(QStringLiteral("SEG1"));
        d->edtConfirma->setText(QStringLiteral("SEG2"));
        d->btnOk->click();
        // The mismatch leaves the dialog open with its fields, so correcting the confirmation is
        // enough for the second press.
        d->edtConfirma->setText(QStringLiteral("SEG1"));
        d->btnOk->click();
    });
    QWidget window;
    ASSERT_TRUE(RunLogon(&window));
    EXPECT_EQ(driver.titles(), (QStringList{QStringLiteral("Login"), QStringLiteral("Administrador do Sistema")}));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("As senhas digitadas não conferem!")});
    // The new administrator is logged on by the same run, without typing the password again in the
    // log-on dialog.
    EXPECT_EQ(CurrentSession().user().login, QStringLiteral("ADMIN"));
    const QString stored = db.queryValue(QStringLiteral("SELECT USU_PASSWORD FROM USERS WHERE USU_LOGIN = 'ADMIN'")).toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("SEG1"), stored));
}

TEST_F(LogonDialog, SplashStandsOverTheUpgradeWithTheWaitCursor)
{
    QWidget window;
    TFrmLogin dialog(&window);
    // The callbacks are called by hand, so the splash is checked without running an upgrade.
    const TDmLogon::Services services = dialog.DefaultServices();
    // Looks the splashes up afresh at each call and counts visible ones, so the check holds
    // whether hideSplash deletes the window or just hides it.
    auto splashes = [] {
        QList<TFrmSplashDataBase*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TFrmSplashDataBase*>(w); s && s->isVisible())
                out << s;
        return out;
    };
    MessageRecorder boxes;
    services.showSplash(QStringLiteral("A Atualização deve ser realizada somente no servidor"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("A Atualização deve ser realizada somente no servidor")})
        << "the notice comes before the splash";
    ASSERT_EQ(splashes().size(), 1);
    EXPECT_EQ(splashes().first()->StatusBar1->currentMessage(), QStringLiteral("Aguarde...Atualizando Data Base"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    services.hideSplash();
    EXPECT_TRUE(splashes().isEmpty());
    // Null means that no override cursor is left; one set without being restored would keep the
    // wait cursor over the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The upgrade of an empty database runs aside: while it works the splash stands over
// the dialog, which takes no press, and says which step runs (a timer of the window's thread
// sees it, so the windows are repainted); when it ends the user is told that the
// database is current and that "Entrar" logs on.
TEST_F(LogonDialog, UpgradeShowsItsStepsOnAPaintedSplashAndSaysEntrarLogsOn)
{
    const QString fresh = TestEnv::createDatabase(QStringLiteral("fresh"));
    // The library reads the shop's ini file of the program folder for its credentials.
    WriteIniDatabaseSection(ProgramFile(QStringLiteral("Zafiranta.ini")), fresh, QStringLiteral("x"));
    Config().Database = fresh;

    // Declared before the dialog, which receives its address, so that it is destroyed after it.
    ZafirantaLibrary library(QStringLiteral(TIVRA_BIN_DIR "/libZafirantaDll.so"));
    MessageRecorder boxes;
    QWidget window;
    TFrmLogin dialog(&window, std::nullopt, &library);
    dialog.show();
    QStringList seen;
    QTimer sampler;
    // The timer fires only while the window's thread handles events, so a blocked thread would
    // leave the list empty. Each distinct step is kept once, and an enabled dialog is noted in
    // place of the step.
    QObject::connect(&sampler, &QTimer::timeout, [&seen, &dialog] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* splash = qobject_cast<TFrmSplashDataBase*>(w); splash && splash->isVisible()) {
                const QString step = dialog.isEnabled() ? QStringLiteral("dialog takes input") : splash->lblStep->text();
                if (!seen.contains(step))
                    seen << step;
            }
    });
    sampler.start(1);
    dialog.btnLogonClick();
    sampler.stop();

    EXPECT_TRUE(seen.contains(QStringLiteral("Etapa 2 de 4: atualizando as tabelas"))) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("dialog takes input"))) << "a second press could start a second upgrade";
    // The notice comes before the upgrade and the result after it. In the first text \r is a
    // carriage return, and the e behind it is a word of the sentence.
    EXPECT_EQ(boxes.texts(),
              (QStringList{QStringLiteral("A Atualização deve ser realizada somente no servidor, \re reiniciará todo serviço de "
                                          "banco de dados!!"),
                           QStringLiteral("O banco de dados foi atualizado. Pressione \"Entrar\" para acessar o sistema.")}));
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for the press that logs on";
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_FALSE(CurrentSession().isLoggedOn());
}

} // namespace
