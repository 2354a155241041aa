// The back office's main window as the program wires it: the log-on dialog at the
// first show, then the user's name, database and menu rows on the window, the
// certificate warning and the sibling program.
#include "core/app/BackOffice.h"
#include "core/base/MessageRecorder.h"
#include "core/logon/tests/LogonFixture.h"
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
    // Five days ahead falls inside the 10 days of the warning expected below.
    db.execute(QStringLiteral("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_STATUS, CET_VALIDATE) VALUES (1, 'A', CURRENT_DATE + 5)"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 2, 'frmCity')"));
    // Opening for writing creates an empty file, and the temporary closes it at once, so a file
    // stands at the path the last check expects to be started.
    QFile(ProgramFile(QStringLiteral("TivraOrbe"))).open(QIODevice::WriteOnly);
    Config().EnableMenu = true;
    MessageRecorder boxes;
    ModalDriver driver;
    // Queued before the window is shown, because the log-on dialog is modal and needs its input
    // from here.
    driver.then([&](QWidget* modal) {
        auto* d = qobject_cast<TFrmLogin*>(modal);
        d->EdtLogin->setText(QStringLiteral("CHEFE"));
        d->EdtSenha->setText(QStringLiteral("CH1"));
        d->btnLogon->click();
        // A dialog still visible means the log-on was not accepted; btnSair is then clicked, so
        // the test can fail at its checks instead of waiting on the dialog.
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
    // Stops the test unless exactly one program was started, since the next line reads the first
    // entry.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].path, ProgramFile(QStringLiteral("TivraOrbe")));
}

} // namespace
