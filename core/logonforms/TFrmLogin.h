#pragma once
// The log-on dialog ("Login"), run modally at the main window's first show: the
// database of the ini list ("Empresa"), login and password. "Entrar" runs the log-on
// walk (TDmLogon) and closes with OK once the user is checked; "Sair" ends the
// program. Nothing else closes it but the application quitting, which ends the
// program too. The walk's services default to the running back
// office's (the connection module's companies, the program starter, the splash and
// the first administrator's dialog); tests hand in their own. UI thread only.

#include "core/logon/TDmLogon.h"

#include <QDialog>

#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmLogin final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmLogin(QWidget* parent = nullptr, std::optional<TDmLogon::Services> services = std::nullopt,
                       ZafirantaLibrary* library = nullptr);
    ~TFrmLogin() override;

    QFrame* pnLeft;
    QLabel* Image1;
    QLineEdit* EdtLogin;
    QLineEdit* EdtSenha;
    QComboBox* cbDataBase;
    QPushButton* btnLogon;
    QPushButton* btnSair;

    TDmLogon& Logon() { return *m_logon; }
    // The database entry chosen, whole (the list shows long ones shortened).
    QString SelectedDatabase() const;
    bool LoggedOn() const { return m_logon->LoggedOn(); }
    // "Sair", or the walk said the program must end (the updater was started, the
    // schema version could not be read).
    bool EndProgram() const { return m_endProgram; }

    // The services of the running back office.
    TDmLogon::Services DefaultServices();

public slots:
    void FormCreate();
    void btnLogonClick();
    void btnSairClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FormKeyDown(QKeyEvent* key);

    std::unique_ptr<TDmLogon> m_logon;
    bool m_endProgram = false;
    bool m_closing = false;
};
