// A whole backup run on a scratch shop database: to a folder and to a loopback FTP
// server of the test's own, what it shows, what it leaves where, and how each
// failure ends (reported, files kept, form open or program ended).
#include "core/maintenance/BackupJob.h"
#include "core/maintenance/ProgramEndNotice.h"
#include "core/maintenance/tests/MaintenanceFixture.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/MessageRecorder.h"
#include "core/logon/ZafirantaLibrary.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/db/DbConnection.h"
#include "platform/fbservice/FbBackup.h"
#include "platform/fbservice/tests/DbSnapshot.h"
#include "platform/net/ZipArchive.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The run's texts are compared character by character, including the lone \r and the spelling, so
// a change of wording in the job must be repeated here.
const QString kServerWarning =
    QStringLiteral("O Backup deve ser realizado somente no servidor, \re reiniciará todo serviço de banco de dados!!");
const QString kFailed = QStringLiteral("Erro ao realziar Backup entre em contato dom o administrador!");
// Without FILETOBACKUP the FTP upload has no folder name; the text says what to set.
const QString kNotConfigured = QStringLiteral("Diretorio de backup não configurado nas parametrizações!\nInforme o parâmetro "
                                              "FILETOBACKUP (Parâmetros do cadastro da empresa) ou a pasta de destino do backup.");

QByteArray read(const QString& path)
{
    // A file that cannot be opened reads as empty, so a missing upload shows up as a difference
    // from the expected bytes.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// The database as the shop names it: "loja.fdb" in a folder of its own.
QString makeLoja()
{
    // The file name matters: its stem gives the upload folder LOJA and, without FILETOBACKUP, the
    // name of the zip.
    const QString path = TestEnv::newDir(QStringLiteral("shop")) + QStringLiteral("/loja.fdb");
    QString error;
    EXPECT_TRUE(CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error)) << error.toStdString();
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    DbConnection db(p);
    db.executeDirect(QStringLiteral("CREATE TABLE PRODUCT (PRD_ID INTEGER NOT NULL PRIMARY KEY, PRD_NAME VARCHAR(60), "
                                    "PRD_PRICE DECIMAL(10,2))"));
    DbTransaction tx = db.begin();
    DbStatement ins = db.prepare(QStringLiteral("INSERT INTO PRODUCT VALUES (:ID, :NAME, 1.5)"));
    // Three hundred rows with a non-ASCII character in each name give the snapshot comparison real
    // content, so lost rows or damaged text would show after the restore.
    for (int i = 1; i <= 300; ++i)
        ins.execute(tx, QVariantList{i, QStringLiteral("Produto nº %1").arg(i)});
    tx.commit();
    return path;
}

// The zip's backup restored into a new database.
QStringList restoredSnapshot(const QString& zip)
{
    // The zip must hold exactly one entry. Otherwise the entry names are returned in place of a
    // snapshot, and the caller's comparison fails with a message that says what was found.
    const QStringList entries = ZipEntryNames(zip);
    if (entries.size() != 1)
        return {QStringLiteral("zip entries: ") + entries.join(QLatin1Char(','))};
    const QString dir = TestEnv::newDir(QStringLiteral("restore"));
    QString error;
    // The unzip error is returned the same way and so appears in the test's diff.
    if (!UnzipEntry(zip, entries[0], dir + QStringLiteral("/b.fbk"), &error))
        return {error};
    const QString restored = dir + QStringLiteral("/restored.fdb");
    FbRestoreDatabase(dir + QStringLiteral("/b.fbk"), restored, QStringLiteral("SYSDBA"), QString(), false);
    return DbSnapshot(restored);
}

// Gives each test a fresh shop database, an ini pointing at it and a request that is ready except
// for its destination. With the destination left empty the run would choose FTP, so a test sets a
// folder or, in the derived fixture, a server. The view records what the run shows, and boxes
// catches message boxes opened around it.
class BackupJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = makeLoja();
        WriteShopIni(database);
        // Leftovers from an earlier test would be mistaken for files this run kept, or be uploaded
        // with its zip.
        QDir(BackupFolder()).removeRecursively();
        QFile::remove(ProgramFile(QStringLiteral("Pelvan.ini")));
        // Pelvan.ini starts with an unrelated key only, so a PATHBACKUP found there later was
        // written by the run.
        IniFile(ProgramFile(QStringLiteral("Pelvan.ini"))).writeString(QStringLiteral("SETTING"), QStringLiteral("PDV"), QStringLiteral("1"));
        request.database = database;
        request.user = QStringLiteral("SYSDBA");
        request.fileToBackup = QStringLiteral("LOJA");
        // A fixed time makes the file names predictable: with LOJA the stem is LOJA26122024183005.
        request.now = QDateTime(QDate(2024, 12, 26), QTime(18, 30, 5));
    }
    void TearDown() override
    {
        // Whatever the run has to say must go through the view's tell; a box opened directly fails
        // the test here.
        EXPECT_TRUE(boxes.isEmpty()) << "the run shows nothing itself: " << boxes.texts().join(QLatin1Char('|')).toStdString();
        // An empty database name removes the ini and resets Config(), so the next test does not
        // inherit them.
        WriteShopIni(QString());
    }

    // Path of the run's files without extension, computed from the fixture's request. A test that
    // changes name or time in a copy of the request gets a different path from the run.
    QString base() const { return BackupBaseName(request.fileToBackup, request.now); }
    QString pelvanBackup() const
    {
        // The file is loaded anew on each call, so the value is what the run left on disk.
        IniFile ini(ProgramFile(QStringLiteral("Pelvan.ini")));
        ini.load();
        return ini.readString(QStringLiteral("SETTING"), QStringLiteral("PATHBACKUP"));
    }

    QString database;
    BackupRequest request;
    RecordingView view;
    MessageRecorder boxes;
};

// The full successful run to a folder. It checks the restored content of the zip, the clean-up of
// the backup folder, the texts and pages shown, and the destination remembered in both ini files.
TEST_F(BackupJobTest, FolderDestinationGetsAZipThatRestoresTheDatabase)
{
    // Only the parent folder exists; "copias" has to be created by the run.
    const QString destination = TestEnv::newDir(QStringLiteral("dest")) + QStringLiteral("/copias");
    request.destination = destination;
    EXPECT_EQ(RunBackup(request, view), BackupOutcome::Done);

    const QString zip = destination + QStringLiteral("/LOJA26122024183005.zip");
    ASSERT_TRUE(QFile::exists(zip));
    // The backup is proven by restoring it: the snapshot of the restored database must equal that
    // of the source.
    EXPECT_EQ(SnapshotDiff(DbSnapshot(database), restoredSnapshot(zip)).toStdString(), "");
    // After a successful copy neither the zip nor the .fbk may stay behind in the backup folder.
    EXPECT_FALSE(QFile::exists(base() + QStringLiteral(".zip")));
    EXPECT_FALSE(QFile::exists(base() + QStringLiteral(".fbk")));

    EXPECT_EQ(view.told, (QStringList{kServerWarning, QStringLiteral("Backup realizado com sucesso !") + kProgramEndsNotice}));
    EXPECT_EQ(view.kinds, (QList<Outcome::Kind>{Outcome::Done, Outcome::Done}));
    // Guards the access to the first and the last four lines below.
    ASSERT_GT(view.lines.size(), 6);
    EXPECT_EQ(view.lines.first(), QStringLiteral("Aguarde Inciando Backup..."));
    // More than 12 output lines are required so that the bar check further down means something:
    // the position must stop at kBackupProgressSteps although more lines arrived.
    EXPECT_GT(view.lines.filter(QStringLiteral("Realizando Backup...[ ")).size(), 12);
    EXPECT_EQ(view.lines.mid(view.lines.size() - 4),
              (QStringList{QStringLiteral("Aguarde Zipando Arquivo..."), QStringLiteral("Arquivo compactado com sucesso..."),
                           QStringLiteral("Transferindo Backup para [") + destination + QStringLiteral("]"),
                           QStringLiteral("Transferência feita com sucesso!!!")}));
    EXPECT_EQ(view.lastPosition, kBackupProgressSteps);
    EXPECT_EQ(view.lastMaximum, kBackupProgressSteps);
    EXPECT_EQ(view.pages, (QStringList{QStringLiteral("Status"), QStringLiteral("Backup")}));
    // The recording view starts with the button enabled, so the run itself must have disabled it,
    // and it stays so because the program ends.
    EXPECT_FALSE(view.backupEnabled);
    EXPECT_EQ(view.ended, 1);
    IniFile ini(IniConfigPath());
    ini.load();
    EXPECT_EQ(ini.readString(QStringLiteral("SETTING"), QStringLiteral("PATHBACKUP")), destination);
    EXPECT_EQ(pelvanBackup(), destination);
    EXPECT_EQ(view.destination, destination);
}

// A new shop has no FILETOBACKUP yet: a copy to a folder is named after the
// database file and goes through.
TEST_F(BackupJobTest, ANewShopsBackupToAFolderIsNamedAfterTheDatabase)
{
    const QString destination = TestEnv::newDir(QStringLiteral("copias-novas"));
    request.destination = destination;
    // "-" stands for a parameter that is not set. With a folder as destination the run goes on;
    // the table of stopped runs below shows the same value refused for FTP.
    request.fileToBackup = QStringLiteral("-");
    EXPECT_EQ(RunBackup(request, view), BackupOutcome::Done);
    // For loja.fdb the stem is "loja", in the case of the file name, so the zip is
    // loja26122024183005.zip. Only the remote folder is upper-cased.
    const QString stem = QFileInfo(request.database).completeBaseName().section(QLatin1Char('.'), 0, 0);
    EXPECT_TRUE(QFile::exists(destination + QLatin1Char('/') + stem + request.now.toString(QStringLiteral("ddMMyyyyHHmmss")) +
                              QStringLiteral(".zip")))
        << QDir(destination).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(view.told.last(), QStringLiteral("Backup realizado com sucesso !") + kProgramEndsNotice);
}

// A table of runs that do not succeed. Each case changes a copy of the good request in one way and
// states the outcome, the exact messages, whether the files stay and whether the program ends.
TEST_F(BackupJobTest, StoppedAndFailedRunsSayWhatHappenedAndKeepWhatIsNotSafe)
{
    // A plain file used as a parent folder: no folder can be created below it, which makes the
    // copy fail without relying on access rights.
    const QString blocker = TestEnv::newDir(QStringLiteral("blocker")) + QStringLiteral("/um-arquivo");
    write(blocker, "x");
    struct Case {
        const char* name;
        std::function<void(BackupRequest&)> change;
        BackupOutcome outcome;
        QStringList told;
        bool filesKept; // the run's .fbk and .zip are still in the backup folder
        int ended;
    };
    const Case cases[] = {
        {"not_configured_for_the_ftp_server", [](BackupRequest& r) { r.fileToBackup = QStringLiteral("-"); },
         BackupOutcome::NotConfigured, {kNotConfigured}, false, 0},
        {"ini_without_setting_section",
         [&](BackupRequest& r) {
             // Rewrites the ini without its [SETTING] section. This works because the loop applies
             // the change after its own WriteShopIni.
             WriteShopIni(database, false);
             r.destination = TestEnv::newDir(QStringLiteral("d"));
         },
         BackupOutcome::Stopped, {}, false, 0},
        {"backup_refused_by_the_server",
         [](BackupRequest& r) {
             // A path where no database was created. The warning is still told first, since the
             // failure comes only from the services manager.
             r.database = TestEnv::newDatabasePath(QStringLiteral("absent"));
             r.destination = TestEnv::newDir(QStringLiteral("d"));
         },
         BackupOutcome::BackupFailed, {kServerWarning, kFailed}, false, 0},
        {"copy_refused", [&](BackupRequest& r) { r.destination = blocker + QStringLiteral("/sub"); }, BackupOutcome::Failed,
         {kServerWarning, kFailed + kProgramEndsNotice}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the full ini, which the case without the section leaves incomplete for the next
        // one.
        WriteShopIni(database);
        QDir(BackupFolder()).removeRecursively();
        BackupRequest r = request;
        c.change(r);
        RecordingView v;
        // Set just before the run, so the log checks below see the lines of this case only.
        DayLogMark mark;
        EXPECT_EQ(RunBackup(r, v), c.outcome);
        EXPECT_EQ(v.told, c.told);
        // base() uses the fixture's request. The case that keeps its files changes only the
        // destination, so name and time still match.
        EXPECT_EQ(QFile::exists(base() + QStringLiteral(".fbk")), c.filesKept);
        EXPECT_EQ(QFile::exists(base() + QStringLiteral(".zip")), c.filesKept);
        EXPECT_EQ(v.ended, c.ended);
        // The busy state must be lifted on each of these ways out, or the form would stay blocked.
        EXPECT_FALSE(v.busy);
        if (c.outcome == BackupOutcome::Failed) {
            // The day log says why the copy failed, not only that it did.
            const QStringList copy = mark.lines().filter(QStringLiteral("Erro ao copiar Backup para ["));
            ASSERT_EQ(copy.size(), 1);
            EXPECT_TRUE(copy[0].contains(QStringLiteral("] não foi possível criar a pasta ") + blocker + QStringLiteral("/sub")))
                << copy[0].toStdString();
        }
        if (c.outcome == BackupOutcome::BackupFailed) {
            // A backup that was not finished must not reach the zip step.
            EXPECT_FALSE(v.lines.contains(QStringLiteral("Aguarde Zipando Arquivo...")));
            EXPECT_FALSE(mark.lines().filter(QStringLiteral("Erro ao realizar Backup de [")).isEmpty());
        }
    }
}

// The procedures stay in place during the backup; when the database cannot be
// reached the backup fails and the refresh at the end is tried and logged.
TEST_F(BackupJobTest, AnUnreachableDatabaseFailsTheBackupAndLogsTheRefresh)
{
    // The request holds a plain pointer, so the library has to live until RunBackup returns.
    ZafirantaLibrary library(InstallSchemaLibrary());
    request.library = &library;
    request.database = TestEnv::newDatabasePath(QStringLiteral("gone"));
    request.destination = TestEnv::newDir(QStringLiteral("d"));
    DayLogMark mark;
    EXPECT_EQ(RunBackup(request, view), BackupOutcome::BackupFailed);
    EXPECT_EQ(view.told.first(), kServerWarning);
    // This line is written by the refresh at the end, which shows that it is tried even after the
    // backup has failed.
    EXPECT_TRUE(mark.lines().contains(QStringLiteral("Erro ao recriar procedure Backup!")))
        << mark.lines().join(QLatin1Char('\n')).toStdString();
}

// Adds a loopback FTP server with an empty root folder to the shop fixture and points the request
// at it. The destination stays empty, which is what selects the upload.
class BackupFtpTest : public BackupJobTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since it creates the request's database and name; only the
        // FTP fields are added afterwards.
        BackupJobTest::SetUp();
        root = TestEnv::newDir(QStringLiteral("ftp-root"));
        server = std::make_unique<LocalServer>(
            QStringLiteral("ftp_server.py"),
            QStringList{QStringLiteral("--root"), root, QStringLiteral("--user"), QStringLiteral("backup"),
                        QStringLiteral("--password"), QStringLiteral("Ftp-S3nha"), QStringLiteral("--lifetime"),
                        QStringLiteral("90")});
        // A fatal failure in SetUp keeps the test body from running, so no upload is tried against
        // a server that is not there.
        ASSERT_TRUE(server->started()) << server->errors().toStdString();
        request.ftp = {QStringLiteral("127.0.0.1"), QStringLiteral("backup"), QStringLiteral("Ftp-S3nha")};
        // The company's port column doubles as the FTP server's port.
        request.companyPort = QString::number(server->port());
    }

    QString root;
    std::unique_ptr<LocalServer> server;
};

// Uploads twice, once into an existing folder LOJA and once with the folder missing, and expects
// the same result. A zip left over from an earlier run must go up together with the new one.
TEST_F(BackupFtpTest, EmptyDestinationUploadsEveryZipIntoTheDatabasesFolder)
{
    for (const bool folderExists : {true, false}) {
        SCOPED_TRACE(folderExists ? "existing empty folder" : "missing folder");
        // Root and the older zip are rebuilt for each pass, because the first pass fills the one
        // and empties the backup folder of the other.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        if (folderExists)
            QDir(root).mkpath(QStringLiteral("LOJA"));
        QDir().mkpath(BackupFolder());
        // Not a real archive: the text only has to arrive byte for byte, which also shows that
        // older files are sent unchanged.
        const QByteArray older("zip de um backup anterior que não subiu");
        write(BackupFolder() + QStringLiteral("/LOJA25122024180000.zip"), older);
        RecordingView v;
        EXPECT_EQ(RunBackup(request, v), BackupOutcome::Done);

        EXPECT_EQ(read(root + QStringLiteral("/LOJA/LOJA25122024180000.zip")), older);
        const QString uploaded = root + QStringLiteral("/LOJA/LOJA26122024183005.zip");
        ASSERT_TRUE(QFile::exists(uploaded));
        EXPECT_EQ(SnapshotDiff(DbSnapshot(database), restoredSnapshot(uploaded)).toStdString(), "");
        EXPECT_TRUE(QDir(root).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty()) << "nothing in the log-in folder";
        EXPECT_TRUE(QDir(BackupFolder()).entryList(QDir::Files).isEmpty()) << "the backup folder is emptied after the upload";
        EXPECT_EQ(v.told, (QStringList{kServerWarning, QStringLiteral("Backup realizado com sucesso !") + kProgramEndsNotice}));
        EXPECT_TRUE(v.lines.contains(QStringLiteral("Enviando Backup [LOJA25122024180000.zip ]")));
        EXPECT_TRUE(v.lines.contains(QStringLiteral("Enviando Backup [LOJA26122024183005.zip ]")));
        EXPECT_TRUE(v.lines.last().endsWith(QStringLiteral(" -  Dados Enviados com Sucesso!"))) << v.lines.last().toStdString();
        EXPECT_EQ(v.destination, QStringLiteral("127.0.0.1")) << "the field shows the FTP host, read back from Pelvan.ini";
        EXPECT_EQ(pelvanBackup(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(v.ended, 1);
    }
}

// With a wrong password the run reports the failure but leaves the form open. Both files stay in
// the backup folder, where a later upload can pick up the zip.
TEST_F(BackupFtpTest, ARefusedLogInIsShownAndTheZipWaitsInTheBackupFolder)
{
    request.ftp.password = QStringLiteral("senha-errada-123");
    EXPECT_EQ(RunBackup(request, view), BackupOutcome::TransferError);
    // Stops the test before index 1 is read if the second message is missing.
    ASSERT_EQ(view.told.size(), 2);
    EXPECT_EQ(view.kinds[1], Outcome::Failed);
    // The error shown to the user must not repeat the password that was tried.
    EXPECT_FALSE(view.told[1].contains(QStringLiteral("senha-errada-123"))) << view.told[1].toStdString();
    EXPECT_TRUE(QFile::exists(base() + QStringLiteral(".zip")));
    EXPECT_TRUE(QFile::exists(base() + QStringLiteral(".fbk")));
    EXPECT_EQ(view.ended, 0);
    // Folders are listed as well: a refused log-in must not leave even an empty LOJA on the
    // server.
    EXPECT_TRUE(QDir(root).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
