// The backup form on the shop database the schema library made: a press of
// "Backup" gives a zip whose restore equals the shop, and the form's own wiring
// (what it shows, the parameter it reads, the program it ends).
#include "core/maintenanceforms/MaintenanceForms.h"
#include "core/maintenanceforms/ProgramEnd.h"
#include "core/maintenance/ProgramEndNotice.h"
#include "core/maintenanceforms/TfrmBackup.h"
#include "core/maintenanceforms/tests/ShopFixture.h"

#include "core/base/Config.h"
#include "core/base/MessageRecorder.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/maintenance/tests/MaintenanceFixture.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/db/DbConnection.h"
#include "platform/fbservice/FbBackup.h"
#include "platform/fbservice/tests/DbSnapshot.h"
#include "platform/net/ZipArchive.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/FormRegistry.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Gives each test a connected shop, user 1 logged on, recorded message boxes and a program end
// that is only counted. The tests share one database, so what one writes the next one sees.
class BackupForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConnectShop();
        CurrentSession().logOn(ShopDatabase(), {1, QStringLiteral("ADMIN"), QStringLiteral("Administrador"), 0}, {1, {}});
        // The handler captures this fixture, so TearDown has to put the former one back before the
        // fixture is gone.
        previousEnd = SetProgramEndHandler([this] { ++ended; });
        QDir(BackupFolder()).removeRecursively();
    }
    void TearDown() override
    {
        SetProgramEndHandler(previousEnd);
        // The pointer is already null if the form freed itself on closing, and deleting null does
        // nothing.
        delete form.data();
        CurrentSession().clear();
        // Deleting a form sends no close event, so the form has not given the connection back by
        // itself.
        ConnectShop();
    }
    void open()
    {
        // The form is made by its registered name, not by its constructor, so the registration is
        // tested too. A failed assertion leaves only this helper, not the calling test.
        RegisterMaintenanceForms();
        form = qobject_cast<TfrmBackup*>(FormRegistry::create(QStringLiteral("TfrmBackup")));
        ASSERT_TRUE(form);
        form->show();
    }

    // A QPointer, because the form frees itself when closed.
    QPointer<TfrmBackup> form;
    MessageRecorder boxes;
    std::function<void()> previousEnd;
    int ended = 0;
};

TEST_F(BackupForm, TheDefaultParameterStopsTheRunWithAWarning)
{
    open();
    EXPECT_FALSE(SqlConection().isOpen()) << "opening the form closes the shop connection";
    EXPECT_EQ(form->edtBanco->text(), ShopDatabase());
    form->btnBackup->click();
    EXPECT_EQ(form->LastOutcome, BackupOutcome::NotConfigured);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Diretorio de backup não configurado nas parametrizações!\nInforme o "
                                                        "parâmetro FILETOBACKUP (Parâmetros do cadastro da empresa) ou a "
                                                        "pasta de destino do backup.")});
    // A run that stops leaves the button usable for another try and does not end the program.
    EXPECT_TRUE(form->btnBackup->isEnabled());
    EXPECT_EQ(ended, 0);
}

// The form takes the shop's connection away while it is open; a run that stops, and
// leaving the form, give it back, so the other forms go on working.
TEST_F(BackupForm, AStoppedRunAndLeavingTheFormGiveTheShopItsConnectionBack)
{
    open();
    ASSERT_FALSE(SqlConection().isOpen());
    form->btnBackup->click();
    EXPECT_EQ(form->LastOutcome, BackupOutcome::NotConfigured);
    // The form is still open here, so it is the stopped run and not the closing that reconnected.
    EXPECT_TRUE(SqlConection().isOpen());

    // The stopped run has opened the connection, so the form is shown anew by hand; otherwise the
    // check after closing would prove nothing.
    form->FormShow();
    ASSERT_FALSE(SqlConection().isOpen());
    form->btnSair->click();
    ASSERT_TRUE(SqlConection().isOpen());
    // A query shows the connection really works on the shop. At least one city is asked for, not
    // exactly one, because another test adds a second.
    EXPECT_GE(SqlConection().queryValue(QStringLiteral("SELECT COUNT(*) FROM CITY")).toInt(), 1);
}

TEST_F(BackupForm, ABackupMadeFromTheFormRestoresIntoAnEqualDatabase)
{
    // Both statements must come before open(), which closes this connection. The new value stays
    // in the shared database, so the tests that count on the default parameter stand above this
    // one.
    SqlConection().execute(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = 'LOJA' WHERE SP_CODE = 'FILETOBACKUP'"));
    // The accented name makes the comparison at the end cover text outside ASCII as well.
    SqlConection().execute(QStringLiteral("INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (2, 'São José dos Campos', 'SP')"));
    const QString destination = TestEnv::newDir(QStringLiteral("copias"));
    ZafirantaLibrary library(InstallSchemaLibrary());
    open();
    // The form only borrows the library, which has to live through the click below.
    form->Library = &library;
    form->edtLocalBackup->setText(destination);
    form->btnBackup->click();

    EXPECT_EQ(form->LastOutcome, BackupOutcome::Done);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Backup realizado com sucesso !") + kProgramEndsNotice);
    // The replaced handler counts the call; the real one would end the test program.
    EXPECT_EQ(ended, 1);
    // After a finished run the program is about to end, so no second backup may be started.
    EXPECT_FALSE(form->btnBackup->isEnabled());
    EXPECT_EQ(form->pgBackup->currentWidget(), form->TabSheet1);
    const QStringList memo = form->Memo1->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(memo.first(), QStringLiteral("Aguarde Inciando Backup..."));
    EXPECT_EQ(memo.last(), QStringLiteral("Transferência feita com sucesso!!!"));
    EXPECT_EQ(form->ProgressBar1->value(), 12);

    const QStringList zips = QDir(destination).entryList({QStringLiteral("LOJA*.zip")}, QDir::Files);
    // An assertion that stops the test, because the lines below index the first name.
    ASSERT_EQ(zips.size(), 1);
    const QString work = TestEnv::newDir(QStringLiteral("restore"));
    const QStringList entries = ZipEntryNames(destination + QLatin1Char('/') + zips[0]);
    ASSERT_EQ(entries.size(), 1);
    ASSERT_TRUE(UnzipEntry(destination + QLatin1Char('/') + zips[0], entries[0], work + QStringLiteral("/b.fbk")));
    const QString restored = work + QStringLiteral("/restored.fdb");
    FbRestoreDatabase(work + QStringLiteral("/b.fbk"), restored, QStringLiteral("SYSDBA"), QString(), false);
    // The backup keeps the stored procedures: the restored file posts sales as the
    // shop did, with no refresh needed.
    SqlConection().close();
    {
        // The block closes this connection before the snapshot below opens the same file.
        DbConnection check;
        DbConnectionParams p;
        p.database = restored;
        p.user = QStringLiteral("SYSDBA");
        check.open(p);
        // The flag leaves out the engine's own procedures, so only those of the shop count.
        EXPECT_GE(check.queryValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0")).toInt(), 16);
    }
    // An empty difference means equal databases. Comparing the text instead of a yes or no makes a
    // failure print what differs.
    EXPECT_EQ(SnapshotDiff(DbSnapshot(ShopDatabase()), DbSnapshot(restored)).toStdString(), "");
}

} // namespace
