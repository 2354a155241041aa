/*
 * Runs one database backup from start to end and reports each stage to a view. RunBackup() makes a
 * Run for a single go(), which settles the file name and destination, restarts the database
 * service, writes a .fbk file, zips it and then sends the zip by FTP or copies it to a folder. The
 * steps share base, the common path of both files, and libraryLoaded, which tells the failure
 * paths whether procedures have to be recreated. Once the work has begun, early exits go through
 * small helpers that put the view back in order.
 */
#include "core/maintenance/BackupJob.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/maintenance/ProgramEndNotice.h"
#include "core/system/FileHelpers.h"
#include "core/system/FtpForceDir.h"
#include "core/system/ServiceControl.h"
#include "platform/base/IniFile.h"
#include "platform/fbservice/FbBackup.h"
#include "platform/fbservice/FbServiceError.h"
#include "platform/net/FtpClient.h"
#include "platform/net/NetError.h"
#include "platform/net/ZipArchive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTime>

namespace {

const QString kFailedText = QStringLiteral("Erro ao realziar Backup entre em contato dom o administrador!");

// Waits at least ms milliseconds in slices of 10, so that the view goes on reacting; one long
// sleep would freeze it.
void pause(BackupView& view, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        view.keepResponsive();
        QThread::msleep(10);
    }
}

class Run final
{
public:
    Run(const BackupRequest& request, BackupView& view) : r(request), v(view) {}

    BackupOutcome go()
    {
        QString fileToBackup = r.fileToBackup.trimmed();
        if (fileToBackup == QLatin1String("-") || fileToBackup.isEmpty()) {
            // The name matters for the FTP server's folder; a copy to a folder of
            // this machine (what a new shop has) is named after the database file.
            if (r.destination.trimmed().isEmpty()) {
                Outcome refused = Outcome::Refusal(QString(), QStringLiteral("Diretorio de backup não configurado nas parametrizações!"));
                refused.reason = QStringLiteral("Informe o parâmetro FILETOBACKUP (Parâmetros do cadastro da empresa) ou a pasta "
                                                "de destino do backup.");
                v.tell(refused);
                return BackupOutcome::NotConfigured;
            }
            fileToBackup = DatabaseFileStem(r.database);
        }
        v.setBusy(true);
        destination = r.destination;
        if (!destination.trimmed().isEmpty()) {
            // A destination given in the request is stored before the service is touched; without
            // a SETTING section, or when the write fails, the run ends here.
            IniFile ini(IniConfigPath());
            if (!ini.exists() || !ini.load() || !ini.sectionExists(QStringLiteral("SETTING")) ||
                !ini.writeString(QStringLiteral("SETTING"), QStringLiteral("PATHBACKUP"), destination))
                return stopped();
        } else {
            destination = r.ftp.host;
            v.setDestination(destination);
        }
        // True for a blank destination, replaced by the host above, and also when the request
        // names the host itself. The match is exact, so a host typed with a stray blank or in
        // another case counts as a folder.
        const bool ftp = destination == r.ftp.host;
        bool portOk = false;
        const int port = r.companyPort.trimmed().toInt(&portOk);
        // 0 means that the port was blank, not a number or not positive, and upload() then keeps
        // the port FtpSettings comes with: 2121 gives 2121, but abc or -1 gives 0.
        ftpPort = portOk && port > 0 ? port : 0;
        // Built once from r.now, so the .fbk and the .zip keep the same name however long the run
        // takes.
        base = BackupBaseName(fileToBackup, r.now);

        v.tell(Outcome::Notice(
            QStringLiteral("O Backup deve ser realizado somente no servidor, \re reiniciará todo serviço de banco de dados!!")));

        // Taking the database down and back ends every other attachment on a server;
        // an embedded file needs nothing of the kind (the Classic engine shares it).
        const QString machine = QStringLiteral("LocalHost");
        const QString service = QStringLiteral("FirebirdServerDefaultInstance");
        // When the stop does not succeed the block is skipped: the service is not started, the
        // library is not loaded and the backup runs all the same.
        if (ServiceStop(machine, service, r.database)) {
            pause(v, 100);
            ServiceStart(machine, service, r.database);
            // The stored procedures stay in place during the backup: a file taken
            // without them restores into a shop database that cannot post a sale and
            // that no log-on would upgrade (its version row is there). They are
            // refreshed after the backup as before.
            if (r.library && r.library->exists() && r.library->load())
                libraryLoaded = true;
        }

        if (!backup())
            return backupFailed();
        // A result of -1 stands for failure. stopped() then tries the procedures once more through
        // recreate(), and the .fbk stays on disk.
        if (libraryLoaded && r.library->CreatedProcedure(r.database) == -1)
            return stopped();

        v.addLine(QStringLiteral("Aguarde Zipando Arquivo..."));
        QString zipError;
        const bool zipped = ZipFiles(base + QStringLiteral(".zip"), {base + QStringLiteral(".fbk")}, &zipError);
        v.setBackupEnabled(false);
        pause(v, 100);
        bool result = false;
        if (zipped) {
            v.addLine(QStringLiteral("Arquivo compactado com sucesso..."));
            if (ftp) {
                // Three results: true is sent, false is no zip to send, and no value is a server
                // error that upload() has already shown, so the closing steps below, endProgram()
                // included, are skipped.
                const std::optional<bool> uploaded = upload();
                if (!uploaded)
                    return transferError();
                result = *uploaded;
            } else {
                result = copy();
            }
        } else {
            v.addLine(zipError);
            WriteLog(QStringLiteral("Erro ao compactar Backup: ") + zipError);
        }
        // Here the value comes before the key, unlike in writeString(). For a blank destination
        // this is where the FTP host gets into PATHBACKUP.
        v.setDestination(WritePosIniValue(QStringLiteral("SETTING"), destination, QStringLiteral("PATHBACKUP")));
        v.setBusy(false);
        if (result) {
            v.tell(Outcome::Notice(QStringLiteral("Backup realizado com sucesso !") + kProgramEndsNotice));
            // Only after success; otherwise both files stay. After an upload they may already be
            // gone, and QFile::remove() on a missing file just returns false.
            QFile::remove(base + QStringLiteral(".zip"));
            QFile::remove(base + QStringLiteral(".fbk"));
        } else {
            v.tell(Outcome::Failure(kFailedText + kProgramEndsNotice));
        }
        v.showBackupPage();
        v.endProgram();
        return result ? BackupOutcome::Done : BackupOutcome::Failed;
    }

private:
    bool backup()
    {
        v.clearLines();
        v.showStatusPage();
        QDir().mkpath(BackupFolder());
        v.addLine(QStringLiteral("Aguarde Inciando Backup..."));
        qint64 step = 0;
        v.setProgress(0, kBackupProgressSteps);
        FbServiceProgress progress;
        progress.line = [&](const QString& line) {
            v.addLine(QStringLiteral("Realizando Backup...[ ") + line + QStringLiteral(" ]"));
            // The number of lines is not known beforehand, so the bar moves one step for each and
            // stops at kBackupProgressSteps; the call after the backup fills it up.
            step = std::min<qint64>(step + 1, kBackupProgressSteps);
            v.setProgress(step, kBackupProgressSteps);
            v.keepResponsive();
        };
        progress.idle = [&] { v.keepResponsive(); };
        try {
            FbBackupDatabase(r.database, base + QStringLiteral(".fbk"), r.user, r.password, progress);
        } catch (const FbServiceError& e) {
            backupError = e.message();
            return false;
        }
        v.setProgress(kBackupProgressSteps, kBackupProgressSteps);
        return true;
    }

    bool copy()
    {
        const QString folder = destination.trimmed();
        v.addLine(QStringLiteral("Transferindo Backup para [") + folder + QStringLiteral("]"));
        // A trailing separator makes the destination a folder, created when missing.
        const QString target = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        QString error;
        const bool ok = CopyFilesShell(base + QStringLiteral(".zip"), target, &error);
        if (ok) {
            v.addLine(QStringLiteral("Transferência feita com sucesso!!!"));
        } else {
            v.addLine(error);
            WriteLog(QStringLiteral("Erro ao copiar Backup para [") + folder + QStringLiteral("] ") + error);
        }
        return ok;
    }

    // nullopt: the FTP server refused or dropped us (shown; the files stay).
    std::optional<bool> upload()
    {
        v.addLine(QStringLiteral("Conectando FTP"));
        FtpSettings s;
        s.host = r.ftp.host;
        s.user = r.ftp.user;
        s.password = r.ftp.password;
        if (ftpPort > 0)
            s.port = ftpPort;
        s.passive = false;
        s.stallTimeoutSeconds = 50;
        // False, not an empty result: go() then ends with the ordinary failure message instead of
        // the transfer error path.
        if (!QFile::exists(base + QStringLiteral(".zip")))
            return false;
        v.addLine(QStringLiteral("Aguarde Transmitindo Backup"));
        FtpClient client(s);
        client.setProgress([this](qint64 done, qint64 total) {
            v.setProgress(done, total > 0 ? total : 0);
            v.keepResponsive();
        });
        try {
            client.connect();
            const QString folder = RemoteBackupFolder(r.database);
            if (!folder.isEmpty()) {
                // An existing folder is entered whether or not it holds files, so the
                // zips never land in the log-in folder.
                FtpForceDir(QStringLiteral("/") + folder, client);
                v.addLine(QStringLiteral("Diretório Existente ..."));
            }
            // With an empty folder name this changes to the root, /.
            client.changeDir(QStringLiteral("/") + folder);
            v.addLine(QStringLiteral("ChangeDir..."));
            QStringList remote;
            client.nameList(QString(), remote);
            QDir dir(BackupFolder());
            // Sends each zip in the folder, so those left behind by an earlier failed transfer go
            // along; the pattern also takes names such as a.zip.1.
            for (const QString& name : dir.entryList({QStringLiteral("*.zip*")}, QDir::Files, QDir::Name)) {
                v.addLine(QStringLiteral("Enviando Backup [") + name + QStringLiteral(" ]"));
                client.put(dir.filePath(name), name);
            }
            v.addLine(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" - ") +
                      QStringLiteral(" Dados Enviados com Sucesso!"));
        } catch (const NetError& e) {
            // The busy state is cleared here, since go() returns through transferError() without
            // reaching its own setBusy(false).
            v.setBusy(false);
            WriteLog(QStringLiteral("Erro ao enviar Backup por FTP: ") + e.message());
            v.tell(Outcome::Failure(e.message()));
            return std::nullopt;
        }
        // Reached only when no put() raised a NetError; clearing earlier would lose zips that were
        // not sent.
        ClearFolderFiles(BackupFolder());
        client.disconnect();
        return true;
    }

    // Ends the run without a message to the user. After a failed write of the settings
    // libraryLoaded is still false, so recreate() does nothing.
    BackupOutcome stopped()
    {
        v.setBusy(false);
        recreate();
        return BackupOutcome::Stopped;
    }

    BackupOutcome backupFailed()
    {
        v.setBusy(false);
        // A broken-off backup can leave a partial file, which must not be taken for a good one.
        QFile::remove(base + QStringLiteral(".fbk"));
        v.addLine(QStringLiteral("Erro no Backup: ") + backupError);
        WriteLog(QStringLiteral("Erro ao realizar Backup de [") + r.database + QStringLiteral("] ") + backupError);
        recreate();
        v.tell(Outcome::Failure(kFailedText));
        v.showBackupPage();
        return BackupOutcome::BackupFailed;
    }

    // Only the page is left to restore: upload() has already logged and shown the error.
    BackupOutcome transferError()
    {
        v.showBackupPage();
        return BackupOutcome::TransferError;
    }

    // Acts only when go() loaded the library, and a failure is just logged, as the run is already
    // ending with an outcome of its own.
    void recreate()
    {
        if (libraryLoaded && r.library->CreatedProcedure(r.database) == -1)
            WriteLog(QStringLiteral("Erro ao recriar procedure Backup!"));
    }

    const BackupRequest& r;
    BackupView& v;
    QString destination;
    QString base;
    QString backupError;
    int ftpPort = 0;
    bool libraryLoaded = false;
};

} // namespace

BackupOutcome RunBackup(const BackupRequest& request, BackupView& view)
{
    return Run(request, view).go();
}
