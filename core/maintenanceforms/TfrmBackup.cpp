/*
 * Collects the settings for a backup, starts it and shows how it goes. The form is also the view
 * of the job: btnBackupClick passes itself to RunBackup, which reports back through the private
 * overrides while that click is still on the stack. The shop connection is closed on showing,
 * opened briefly to read one parameter and closed again before the job starts; reconnectShop
 * brings it back after a stopped run or an accepted close. m_running keeps a second press and a
 * close out during the run.
 */
#include "core/maintenanceforms/TfrmBackup.h"

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/maintenanceforms/ProgramEnd.h"
#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The COP_PORT of the company row the connection module shows, as text.
QString companyPort()
{
    // No module, no open row and no such field all give an empty port, which goes into the request
    // as it is.
    if (!DmConexao || !DmConexao->cdsCompany->Active() || DmConexao->cdsCompany->IsEmpty())
        return QString();
    const DataField* f = DmConexao->cdsCompany->FindField(QStringLiteral("COP_PORT"));
    return f ? f->asString() : QString();
}

} // namespace

TfrmBackup::TfrmBackup(QWidget* parent) : TFrmPadrao(parent)
{
    setWindowTitle(QStringLiteral("Backup "));
    setBorderIcons(biSystemMenu | biMinimize);
    resize(560, 360);

    auto* layout = new QVBoxLayout(pnDados);
    pgBackup = new QTabWidget(pnDados);
    pgBackup->setObjectName(QStringLiteral("pgBackup"));
    layout->addWidget(pgBackup);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* form = new QFormLayout(TabSheet1);
    edtBanco = new QLineEdit(TabSheet1);
    edtBanco->setObjectName(QStringLiteral("edtBanco"));
    edtBanco->setReadOnly(true);
    form->addRow(new QLabel(QStringLiteral("Local Banco"), TabSheet1));
    form->addRow(edtBanco);
    edtLocalBackup = new QLineEdit(TabSheet1);
    edtLocalBackup->setObjectName(QStringLiteral("edtLocalBackup"));
    form->addRow(new QLabel(QStringLiteral("Local backup"), TabSheet1));
    form->addRow(edtLocalBackup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnBackup = new BitButton(QStringLiteral("&Backup"), TabSheet1);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    buttons->addWidget(btnBackup);
    // The page holds both buttons; the base form's bar is not used.
    btnSair->setParent(TabSheet1);
    buttons->addWidget(btnSair);
    form->addRow(buttons);
    // btnSair has already moved to the page, so hiding the bar does not take it away.
    pnBotoes->hide();
    pgBackup->addTab(TabSheet1, QStringLiteral("Backup"));

    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* status = new QVBoxLayout(TabSheet3);
    Memo1 = new QPlainTextEdit(TabSheet3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    QPalette black = Memo1->palette();
    black.setColor(QPalette::Base, Qt::black);
    black.setColor(QPalette::Text, Qt::white);
    Memo1->setPalette(black);
    status->addWidget(Memo1);
    ProgressBar1 = new QProgressBar(TabSheet3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    status->addWidget(ProgressBar1);
    pgBackup->addTab(TabSheet3, QStringLiteral("Status"));

    ConnectGuarded(btnBackup, &QPushButton::clicked, this, &TfrmBackup::btnBackupClick);
}

TfrmBackup::~TfrmBackup()
{
    // The wait cursor belongs to the whole application, so a form destroyed while busy would leave
    // it on. The call does nothing when the form is not busy.
    setBusy(false);
}

void TfrmBackup::FormShow()
{
    TFrmPadrao::FormShow();
    // Nothing of this program stays attached while the database is backed up and
    // taken down; leaving the form, or a run that stops, attaches again.
    SqlConection().close();
    // A run may have switched the button off through setBackupEnabled, so each showing starts with
    // it on.
    btnBackup->setEnabled(true);
    edtBanco->setText(BackupDatabase(Config(), CurrentSession().databaseName()));
    edtLocalBackup->setText(Config().PATHBACKUP);
    pgBackup->setCurrentWidget(TabSheet1);
}

void TfrmBackup::btnBackupClick()
{
    // keepResponsive processes events inside a run, so another press can arrive here before the
    // first has returned.
    if (m_running)
        return;
    m_running = true;
    btnSair->setEnabled(false);
    BackupRequest request;
    request.database = edtBanco->text();
    request.destination = edtLocalBackup->text();
    request.user = Config().User_Name;
    request.password = Config().Password;
    request.ftp = ReadBackupFtpSettings();
    request.companyPort = companyPort();
    // The request only holds a pointer: the caller keeps ownership of Library, and m_library lives
    // as long as the form.
    request.library = Library ? Library : &m_library;
    // The parameter is read on a connection of its own, which goes before the backup.
    const QString& chosen = CurrentSession().databaseName();
    // The session's database comes first; without one, the path shown in the form is used.
    const QString database = chosen.isEmpty() ? edtBanco->text() : chosen;
    if (!SqlConection().isOpen())
        ConnectDataBase(database);
    request.fileToBackup = GetSystemParameter(SqlConection(), QStringLiteral("FILETOBACKUP"), QString());
    // The job must find the database without an attachment of this program, so the connection goes
    // before RunBackup and not after it.
    SqlConection().close();
    LastOutcome = RunBackup(request, *this);
    m_running = false;
    btnSair->setEnabled(true);
    // A run that stopped leaves the program going: the other forms need the shop.
    if (LastOutcome != BackupOutcome::Done && LastOutcome != BackupOutcome::Failed)
        reconnectShop();
}

void TfrmBackup::closeEvent(QCloseEvent* event)
{
    TFrmPadrao::closeEvent(event);
    // A refused close leaves the connection as it is, since the form stays open and still needs
    // the database free.
    if (event->isAccepted())
        reconnectShop();
}

void TfrmBackup::reconnectShop()
{
    const QString& chosen = CurrentSession().databaseName();
    const QString database = chosen.isEmpty() ? edtBanco->text() : chosen;
    // The isOpen test lets this run twice: after a stopped run has reconnected, closing the form
    // finds the connection open and does nothing. Without a database name no attempt is made.
    if (!SqlConection().isOpen() && !database.isEmpty())
        ConnectDataBase(database);
}

void TfrmBackup::FormCloseQuery(bool& canClose)
{
    // Closing would free the form while RunBackup still calls it as its view.
    canClose = !m_running;
}

void TfrmBackup::FtpWorkBegin(qint64 size)
{
    // The bar counts in int, so a size of 3,000,000,000 is cut to 2,147,483,647. A size of 0 gives
    // the range 0 to 0, which Qt draws as a busy indicator.
    ProgressBar1->setRange(0, int(qBound(qint64(0), size, qint64(INT_MAX))));
    ProgressBar1->setValue(0);
}

void TfrmBackup::FtpWork(qint64 done)
{
    // QProgressBar ignores a value beyond its range, so one past the end is cut to the maximum and
    // the bar still fills.
    ProgressBar1->setValue(int(qBound(qint64(0), done, qint64(ProgressBar1->maximum()))));
}

void TfrmBackup::setBusy(bool busy)
{
    // Repeated calls with the same state are dropped, which keeps exactly one restore for each
    // override cursor set.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmBackup::setDestination(const QString& destination)
{
    edtLocalBackup->setText(destination);
}

void TfrmBackup::clearLines()
{
    Memo1->clear();
}

void TfrmBackup::addLine(const QString& line)
{
    Memo1->appendPlainText(line);
}

void TfrmBackup::showStatusPage()
{
    pgBackup->setCurrentWidget(TabSheet3);
}

void TfrmBackup::showBackupPage()
{
    pgBackup->setCurrentWidget(TabSheet1);
}

void TfrmBackup::setProgress(qint64 position, qint64 maximum)
{
    // Byte counts of an upload do not fit the bar's int range; the bar shows shares.
    if (maximum > INT_MAX) {
        // Position must be scaled before maximum is overwritten, and multiplied before dividing so
        // the fraction survives: 3,000,000,000 of 4,000,000,000 becomes 750 of 1000.
        position = position * 1000 / maximum;
        maximum = 1000;
    }
    // Only a changed maximum starts the bar anew; doing it on each call would throw it back to
    // zero every time.
    if (ProgressBar1->maximum() != int(maximum))
        FtpWorkBegin(maximum);
    FtpWork(position);
}

void TfrmBackup::setBackupEnabled(bool enabled)
{
    btnBackup->setEnabled(enabled);
}

void TfrmBackup::keepResponsive()
{
    // This lets the window repaint, but also lets clicks and close requests in, which m_running
    // has to hold off.
    QCoreApplication::processEvents();
}

void TfrmBackup::tell(const Outcome& said)
{
    ShowOutcome(this, said);
}

void TfrmBackup::endProgram()
{
    EndProgram();
}
