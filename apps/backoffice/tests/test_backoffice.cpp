// The back office's main window as the program wires it: the log-on dialog at the
// first show, then the user's name, database and menu rows on the window, the
// certificate warning and the sibling program.
#include "apps/backoffice/BackOffice.h"
#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/IniDatabaseSection.h"
#include "core/logon/tests/LogonFixture.h"
#include "core/logonforms/TFrmFirstAdministrator.h"
#include "core/logonforms/TFrmLogin.h"
#include "core/session/Session.h"
#include "platform/ui/ModalDriver.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using BackOfficeWindow = WindowLogonFixture;

TEST_F(BackOfficeWindow, ALogOnShowsTheUserTheDatabaseAndTheUsersMenuThenWarnsOfTheCertificate)
{
    db.execute(QStringLiteral("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_STATUS, CET_VALIDATE) VALUES (1, 'A', CURRENT_DATE + 5)"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 2, 'frmCity')"));
    QFile(ProgramFile(QStringLiteral("TivraOrbe"))).open(QIODevice::WriteOnly);
    Config().EnableMenu = true;
    MessageRecorder boxes;
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        auto* d = qobject_cast<TFrmLogin*>(modal);
        d->EdtLogin->setText(QStringLiteral("CHEFE"));
        d->EdtSenha->setText(QStringLiteral("CH1"));
        d->btnLogon->click();
        if (d->isVisible())
            d->btnSair->click();
    });
    TFrmMenu menu(BackOfficeMenuServices());
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTRY_VERIFY(CurrentSession().isLoggedOn() && !menu.lblDate->text().isEmpty());

    EXPECT_EQ(menu.StatusBar1->panelText(0), QStringLiteral("Usuário: CHEFE"));
    EXPECT_EQ(menu.StatusBar1->panelText(2), QStringLiteral("Server: ") + database.toUpper());
    EXPECT_TRUE(menu.menuItem(QStringLiteral("frmCity"))->isVisible());
    EXPECT_FALSE(menu.menuItem(QStringLiteral("frmProduct"))->isVisible());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Certificado Digital com Expiração menor que 10 dias!")});
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].path, ProgramFile(QStringLiteral("TivraOrbe")));
}

// A new shop as a new user meets it: the empty database is upgraded at the first
// press, the second asks for the first administrator, and with the per-user menu on
// (the ini's default) that administrator finds and opens the users, their rights,
// the backup and the SQL tool.
TEST_F(BackOfficeWindow, ANewShopsFirstAdministratorOpensUsersRightsBackupAndTheSqlTool)
{
    RegisterBackOfficeForms();
    const QString fresh = TestEnv::createDatabase(QStringLiteral("newshop"));
    WriteIniDatabaseSection(ProgramFile(QStringLiteral("Zafiranta.ini")), fresh, QStringLiteral("x"));
    ASSERT_TRUE(ReadIniConfig());
    ASSERT_TRUE(Config().EnableMenu);
    const QString library = ProgramFile(QStringLiteral("libZafirantaDll.so"));
    QFile::remove(library);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TIVRA_BIN_DIR "/libZafirantaDll.so"), library));

    MessageRecorder boxes;
    ModalDriver driver;
    driver.then([](QWidget* modal) {
        auto* d = qobject_cast<TFrmLogin*>(modal);
        d->btnLogon->click(); // the upgrade
        d->btnLogon->click(); // nobody can log on yet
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
    TFrmMenu menu(BackOfficeMenuServices());
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTRY_VERIFY_WITH_TIMEOUT(CurrentSession().isLoggedOn() && !menu.lblDate->text().isEmpty(), 60000);
    QFile::remove(library);
    EXPECT_EQ(CurrentSession().user().login, QStringLiteral("ADMIN"));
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

} // namespace
