#pragma once
// Asked at log-on while the database has no user who could log on: the login and the
// password (typed twice) of the first administrator, a supervisor. The same entry
// rules as everywhere: upper case, a login of up to 10 characters, a password of up
// to 6. OK only when both passwords are given and equal. Lives on the caller's stack.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmFirstAdministrator final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmFirstAdministrator(QWidget* parent = nullptr);

    QLineEdit* edtLogin;
    QLineEdit* edtSenha;
    QLineEdit* edtConfirma;
    QLabel* lblRegras;
    QPushButton* btnOk;
    QPushButton* btnSair;

    QString login() const;
    QString password() const;

public slots:
    void btnOkClick();
};
