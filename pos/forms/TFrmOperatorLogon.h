#pragma once
// The counter's own log-on, for an operator who came without the back office's
// proof: the login (preselected) and the password, checked against USERS by the one
// password check of the system, with the log-on's lock after repeated wrong
// passwords. UI thread.

#include <QDialog>

#include <optional>

class DbConnection;
class QLineEdit;
class QPushButton;

class TFrmOperatorLogon final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmOperatorLogon(QWidget* parent = nullptr);

    QLineEdit* edtLogin;
    QLineEdit* edtSenha;
    QPushButton* btnOk;
    QPushButton* btnSair;
};

// The id of the user whose password was typed; nullopt when the operator gave up
// (Esc or "&Sair"). A wrong password says "Usuário ou senha inválido!" and asks
// again; a locked login says for how long.
std::optional<int> AskOperatorPassword(QWidget* owner, DbConnection& db, const QString& login);
