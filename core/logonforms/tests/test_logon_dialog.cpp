// The log-on dialog as the main window runs it: the database list, its keys, the
// ways it may and may not close, the first administrator, and what the main window
// shows once the user is in.
#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/IniDatabaseSection.h"
#include "core/logon/tests/LogonFixture.h"
#include "core/logonforms/LogonFlow.h"
#include "core/logonforms/TFrmFirstAdministrator.h"
#include "core/logonforms/TFrmLogin.h"
#include "core/logonforms/TFrmSplashDataBase.h"
#include "core/shell/ProgramStarter.h"
#include "core/shell/ShellServices.h"
#include "core/shell/TFrmMenu.h"
#include "platform/ui/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

class LogonDialog : public LogonFixture
{
protected:
    void SetUp() override
    {
        LogonFixture::SetUp();
        database = createShopDatabase(QStringLiteral("dialog"));
        db.open(paramsFor(database));
        addUser(db, 1, "MARIA", HashPassword(QStringLiteral("ABC123"), 1000), 0);
        addUser(db, 2, "CHEFE", HashPassword(QStringLiteral("CH1"), 1000), 1);
        Config().Database = database;
        previousStarter = SetProgramStarter([this](const QString& path, const QStringList& args, const QString&) {
            started << path + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            return true;
        });
    }
    void TearDown() override
    {
        SetProgramStarter(previousStarter);
        QFile::remove(ProgramFile(QStringLiteral("TivraOrbe")));
        db.close();
        LogonFixture::TearDown();
    }
    static TFrmLogin* loginOf(QWidget* modal)
    {
        auto* d = qobject_cast<TFrmLogin*>(modal);
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        return d;
    }
    static void fill(TFrmLogin* d, const QString& login, const QString& password)
    {
        d->EdtLogin->clear();
        d->EdtSenha->clear();
        d->EdtLogin->setFocus();
        QTest::keyClicks(d->EdtLogin, login);
        QTest::keyClick(d->EdtLogin, Qt::Key_Return);
        QTest::keyClicks(d->EdtSenha, password);
    }

    QString database;
    DbConnection db;
    QStringList started;
    ProgramStarterFn previousStarter;
};

TEST_F(LogonDialog, DatabaseListFillsTheChoiceInItsOrder)
{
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
    const QString longEntry = QStringLiteral("/dados/") + QString(300, QLatin1Char('x')) + QStringLiteral("/loja.fdb");
    Config().Database = database + QLatin1Char(';') + longEntry;
    MessageRecorder boxes;
    TFrmLogin dialog;
    ASSERT_EQ(dialog.cbDataBase->count(), 2);
    EXPECT_EQ(dialog.cbDataBase->itemText(0), database.size() <= 80 ? database : dialog.cbDataBase->itemText(0));
    const QString shown = dialog.cbDataBase->itemText(1);
    EXPECT_LE(shown.size(), 80);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/dados/xxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xxx/loja.fdb")));
    dialog.cbDataBase->setCurrentIndex(1);
    EXPECT_EQ(dialog.SelectedDatabase(), longEntry);
    dialog.btnLogonClick();
    EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("Erro ao conectar DataBase[") + longEntry + QStringLiteral("] ")));
}

TEST_F(LogonDialog, FirstAdministratorDialogSaysWhatThePasswordMayBe)
{
    TFrmFirstAdministrator dialog;
    EXPECT_EQ(dialog.edtSenha->maxLength(), 6);
    EXPECT_TRUE(dialog.lblRegras->text().contains(QStringLiteral("no máximo 6 caracteres")));
    EXPECT_TRUE(dialog.lblRegras->text().contains(QStringLiteral("maiúsculas")));
}

// A new shop as a new user meets it: the empty database is upgraded at the first
// press, the second asks for the first administrator, and with the per-user menu on
// (the ini's default) that administrator finds and opens the users, their rights,
// the backup and the SQL tool.
TEST_F(LogonDialog, NewShopsFirstAdministratorOpensUsersRightsBackupAndTheSqlTool)
{
    const QString fresh = TestEnv::createDatabase(QStringLiteral("newshop"));
    const QString ini = ProgramFile(QStringLiteral("Zafiranta.ini"));
    WriteIniDatabaseSection(ini, fresh, QStringLiteral("x"));
    ASSERT_TRUE(ReadIniConfig());
    ASSERT_TRUE(Config().EnableMenu);
    const QString library = ProgramFile(QStringLiteral("libZafirantaDll.so"));
    QFile::remove(library);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TIVRA_BIN_DIR "/libZafirantaDll.so"), library));

    MessageRecorder boxes;
    ModalDriver driver;
    driver.then([](QWidget* modal) {
        TFrmLogin* d = loginOf(modal);
        d->btnLogonClick(); // upgrade
        d->btnLogonClick(); // nobody can log on yet
        if (d->isVisible())
            d->btnSair->click();
    });
    driver.then([](QWidget* modal) {
        auto* d = qobject_cast<TFrmFirstAdministrator*>(modal);
        d->edtLogin->setText(QStringLiteral("ADMIN"));
        d->edtSenha->setText(QStringLiteral("SEG1"));
        d->edtConfirma->setText(QStringLiteral("SEG1"));
        d->btnOk->click();
    });
    TFrmMenu menu(DefaultMenuServices());
    ASSERT_TRUE(RunLogon(menu));
    QFile::remove(library);
    menu.show();
    EXPECT_EQ(menu.UserLogin, QStringLiteral("ADMIN"));
    for (const char* item : {"frmUsers", "frmPermitionUsers", "frmBackup", "frmExecuteScript"}) {
        SCOPED_TRACE(item);
        QAction* action = menu.menuItem(QLatin1String(item));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible());
        action->trigger();
        QWidget* form = menu.findOpenForm(QLatin1String(item));
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        form->close();
    }
    EXPECT_TRUE(boxes.texts().filter(QStringLiteral("Erro")).isEmpty()) << boxes.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(LogonDialog, OnlyEntrarAndSairCloseIt)
{
    ModalDriver driver;
    bool openAfterEsc = false;
    bool openAfterClose = false;
    driver.then([&](QWidget* modal) {
        TFrmLogin* d = loginOf(modal);
        QTest::keyClick(d->EdtLogin, Qt::Key_Escape);
        openAfterEsc = d->isVisible();
        d->close();
        openAfterClose = d->isVisible();
        d->btnSair->click();
    });
    TFrmMenu menu;
    EXPECT_FALSE(RunLogon(menu));
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(menu.UserLogin.isEmpty());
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
        fill(d, QStringLiteral("   "), QStringLiteral("abc"));
        QTest::keyClick(d->EdtSenha, Qt::Key_Return);
        afterEmptyLogin = {d->EdtLogin->text(), d->EdtSenha->text()};
        fill(d, QStringLiteral("maria"), QStringLiteral("abc12"));
        QTest::keyClick(d->EdtSenha, Qt::Key_Return);
        fill(d, QStringLiteral("maria"), QStringLiteral("abc1234"));
        typedPassword = d->EdtSenha->text();
        passwordLimit = d->EdtSenha->maxLength();
        QTest::keyClick(d->EdtSenha, Qt::Key_Return);
        if (d->isVisible())
            d->btnSair->click();
    });
    TFrmMenu menu;
    ASSERT_TRUE(RunLogon(menu));
    EXPECT_EQ(afterEmptyLogin, (QStringList{QString(), QString()}));
    EXPECT_EQ(typedPassword, QStringLiteral("ABC123"));
    EXPECT_EQ(passwordLimit, 6);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("Login ou senha inválido"), QStringLiteral("Usuário ou senha inválido!")}));
    EXPECT_EQ(menu.UserLogin, QStringLiteral("MARIA"));
    EXPECT_EQ(menu.UserId, 1);
    EXPECT_EQ(menu.DataBaseName, database);
}

TEST_F(LogonDialog, MainWindowShowsWhoIsLoggedOnAndWarnsOfTheCertificate)
{
    db.execute(QStringLiteral("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_STATUS, CET_VALIDATE) VALUES (1, 'A', CURRENT_DATE + 5)"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 2, 'frmCity')"));
    QFile(ProgramFile(QStringLiteral("TivraOrbe"))).open(QIODevice::WriteOnly);
    Config().EnableMenu = true;
    MessageRecorder boxes;
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        TFrmLogin* d = loginOf(modal);
        fill(d, QStringLiteral("chefe"), QStringLiteral("ch1"));
        d->btnLogon->click();
        if (d->isVisible())
            d->btnSair->click();
    });
    TFrmMenu menu(DefaultMenuServices());
    ASSERT_TRUE(RunLogon(menu));
    EXPECT_EQ(menu.StatusBar1->panelText(0), QStringLiteral("Usuário: CHEFE"));
    EXPECT_EQ(menu.StatusBar1->panelText(2), QStringLiteral("Server: ") + database.toUpper());
    EXPECT_TRUE(menu.StatusBar1->panelText(3).startsWith(QStringLiteral(" Version: ")));
    EXPECT_TRUE(menu.lblKeyHd->text().startsWith(QStringLiteral("Hard Disk: ")));
    EXPECT_EQ(menu.lblDate->text().size(), 8);
    EXPECT_EQ(menu.UserId, 2);
    EXPECT_TRUE(menu.menuItem(QStringLiteral("frmCity"))->isVisible());
    EXPECT_FALSE(menu.menuItem(QStringLiteral("frmProduct"))->isVisible());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Certificado Digital com Expiração menor que 10 dias!")});
    EXPECT_EQ(started, QStringList{ProgramFile(QStringLiteral("TivraOrbe")) + QLatin1Char(' ')});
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
    TFrmMenu menu;
    ASSERT_TRUE(RunLogon(menu));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(LogonDialog, FirstAdministratorTypesThePasswordTwice)
{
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
        d->edtConfirma->setText(QStringLiteral("SEG1"));
        d->btnOk->click();
    });
    TFrmMenu menu;
    ASSERT_TRUE(RunLogon(menu));
    EXPECT_EQ(driver.titles(), (QStringList{QStringLiteral("Login"), QStringLiteral("Administrador do Sistema")}));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("As senhas digitadas não conferem!")});
    EXPECT_EQ(menu.UserLogin, QStringLiteral("ADMIN"));
    const QString stored = db.queryValue(QStringLiteral("SELECT USU_PASSWORD FROM USERS WHERE USU_LOGIN = 'ADMIN'")).toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("SEG1"), stored));
}

TEST_F(LogonDialog, SplashStandsOverTheUpgradeWithTheWaitCursor)
{
    TFrmMenu menu;
    TFrmLogin dialog(&menu);
    const TDmLogon::Services services = dialog.DefaultServices();
    auto splashes = [] {
        QList<TFrmSplashDataBase*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TFrmSplashDataBase*>(w); s && s->isVisible())
                out << s;
        return out;
    };
    services.showSplash();
    ASSERT_EQ(splashes().size(), 1);
    EXPECT_EQ(splashes().first()->StatusBar1->currentMessage(), QStringLiteral("Aguarde...Atualizando Data Base"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    services.hideSplash();
    EXPECT_TRUE(splashes().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
