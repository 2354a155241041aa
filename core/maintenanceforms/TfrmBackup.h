#pragma once
// "Backup ": backs the shop database up through the services manager, shows the
// backup's output and progress, zips it and copies it to a folder or uploads it by
// FTP (BackupJob has the rules); a run that gets as far as zipping ends the
// program. Opening it closes the shop connection, which is back when the form closes
// or a run stops short. MDI child of the main window,
// frees itself when closed; it cannot be closed while a run is going. UI thread.

#include "core/forms/TFrmPadrao.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/maintenance/BackupJob.h"

#include <QPointer>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;

class TfrmBackup final : public TFrmPadrao, private BackupView
{
    Q_OBJECT

public:
    explicit TfrmBackup(QWidget* parent = nullptr);
    ~TfrmBackup() override;

    QTabWidget* pgBackup;
    QWidget* TabSheet1;
    QWidget* TabSheet3;
    QLineEdit* edtBanco;
    QLineEdit* edtLocalBackup;
    BitButton* btnBackup;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgressBar1;

    // The schema library; null uses the one of the program folder.
    ZafirantaLibrary* Library = nullptr;
    // What the last press of "Backup" came to.
    BackupOutcome LastOutcome = BackupOutcome::Stopped;

public slots:
    void FormShow() override;
    void btnBackupClick();
    void FormCloseQuery(bool& canClose) override;
    // FTP progress: a transfer of `size` bytes starts; `done` bytes have gone.
    void FtpWorkBegin(qint64 size);
    void FtpWork(qint64 done);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void reconnectShop();
    void setBusy(bool busy) override;
    void setDestination(const QString& destination) override;
    void clearLines() override;
    void addLine(const QString& line) override;
    void showStatusPage() override;
    void showBackupPage() override;
    void setProgress(qint64 position, qint64 maximum) override;
    void setBackupEnabled(bool enabled) override;
    void keepResponsive() override;
    void tell(const Outcome& said) override;
    void endProgram() override;

    ZafirantaLibrary m_library;
    bool m_running = false;
    bool m_busy = false;
};
