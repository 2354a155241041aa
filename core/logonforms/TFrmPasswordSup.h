#pragma once
// The supervisor's consent: a small modal dialog ("Senha Supervisor") that only
// collects a password, and the check every guarded operation runs before it goes on.
// The check is the one password check of the users table (CheckUserPassword): any
// active supervisor's password is accepted. UI thread only.

#include <QDialog>
#include <QPointer>

class DbConnection;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmPasswordSup final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPasswordSup(QWidget* parent = nullptr);

    QLabel* Image1;
    QLineEdit* edtSenha;
    QPushButton* BitBtn1;
    QPushButton* btnSair;
};

// The dialog open now; null when none is.
extern QPointer<TFrmPasswordSup> FrmPasswordSup;

// True when the operation may go on: the logged-on user is a supervisor (unless the
// operation always asks), or the password typed is an active supervisor's. A wrong
// password shows "Senha de Supervisor Inválida!"; cancel or Esc shows nothing. Both
// answer false. After repeated wrong passwords the check is locked for a while
// (LogonThrottle): the dialog is not shown and a warning says for how long.
bool AskSupervisorPassword(QWidget* owner, DbConnection& db, const QString& userLogin, bool alwaysAsk = false);
