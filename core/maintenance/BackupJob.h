#pragma once
// One press of "Backup": the database backed up through the services manager with
// its output as progress, the stored procedures dropped before and rebuilt after
// through the schema library, the backup zipped and copied to a folder or uploaded
// by FTP, and the outcome shown. The form supplies the inputs and a BackupView, which
// shows what the run tells the user as it goes (tell). UI thread; never throws.
//
// The files of a run stay in the backup folder until their copy or upload has gone
// through; a backup the server did not finish is reported as failed.

#include "core/base/Outcome.h"
#include "core/maintenance/BackupSettings.h"

#include <QDateTime>
#include <QString>

class ZafirantaLibrary;

// What the form shows while a run goes on.
class BackupView
{
public:
    virtual ~BackupView() = default;
    virtual void setBusy(bool busy) = 0;
    virtual void setDestination(const QString& destination) = 0; // edtLocalBackup
    virtual void clearLines() = 0;
    virtual void addLine(const QString& line) = 0;                // Memo1
    virtual void showStatusPage() = 0;
    virtual void showBackupPage() = 0;
    virtual void setProgress(qint64 position, qint64 maximum) = 0;
    virtual void setBackupEnabled(bool enabled) = 0;
    // Lets the window paint and take input between lines and blocks.
    virtual void keepResponsive() = 0;
    // Shows what the run says now (the notice before it, its end, a failure), before
    // it goes on.
    virtual void tell(const Outcome& said) = 0;
    virtual void endProgram() = 0;
};

struct BackupRequest {
    QString database;     // edtBanco
    QString destination;  // edtLocalBackup: a folder, or empty for the FTP server
    QString user;         // the ini's database user and password
    QString password;
    QString fileToBackup; // the system parameter FILETOBACKUP
    BackupFtpSettings ftp;
    QString companyPort;  // COP_PORT of the company row: the FTP port when positive
    QDateTime now = QDateTime::currentDateTime();
    ZafirantaLibrary* library = nullptr; // none: the procedures are left alone
};

enum class BackupOutcome {
    NotConfigured, // FILETOBACKUP is "-": warned, form open
    Stopped,       // ini missing or the library failed: form open
    BackupFailed,  // the services manager did not finish the backup: form open
    TransferError, // FTP refused or dropped the upload: form open, files kept
    Failed,        // zip, copy or upload did not go through: program ends
    Done,          // program ends
};

BackupOutcome RunBackup(const BackupRequest& request, BackupView& view);

// Bar steps of the backup's output: one per line, full at this many.
inline constexpr int kBackupProgressSteps = 12;
