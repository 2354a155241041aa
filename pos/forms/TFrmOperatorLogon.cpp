/*
 * Asks for an operator's login and password in a modal dialog until they match, the cashier gives
 * up or the program ends. The dialog only collects the text; AskOperatorPassword checks it after
 * each OK and reports the result to the shared logon throttle.
 */
#include "pos/forms/TFrmOperatorLogon.h"

#include "pos/forms/CounterProgram.h"

#include "core/base/MessageBox.h"
#include "core/logon/LogonThrottle.h"
#include "core/logon/UserPasswords.h"
#include "core/logonforms/LogonEdits.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TFrmOperatorLogon::TFrmOperatorLogon(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmOperatorLogon"));
    setWindowTitle(QStringLiteral("Operador do Caixa"));
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    edtLogin->setMaxLength(10);
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    MakePasswordEdit(edtSenha);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Login"), edtLogin);
    form->addRow(QStringLiteral("Senha"), edtSenha);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnSair);
    form->addRow(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns the matched user's id, or nullopt on cancel or program end. Each attempt builds a new
// dialog, so the password starts empty while the login is kept.
std::optional<int> AskOperatorPassword(QWidget* owner, DbConnection& db, const QString& login)
{
    QString typedLogin = login;
    while (!CounterTerminated()) {
        TFrmOperatorLogon dialog(owner);
        dialog.edtLogin->setText(typedLogin);
        if (!typedLogin.isEmpty())
            dialog.edtSenha->setFocus();
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // " ana " becomes "ANA", so differently typed forms of one login share a throttle key.
        typedLogin = dialog.edtLogin->text().trimmed().toUpper();
        const QString key = LogonThrottleKey(typedLogin);
        // Tested before the password: during a lock even a correct one is not looked up, and the
        // attempt is not counted as a failure. Zero minutes means no lock.
        if (const int minutes = Throttle().lockedMinutes(key)) {
            MsgWarning(LockedLogonText(minutes));
            continue;
        }
        const UserPasswordMatch match = CheckUserPassword(db, {typedLogin, false}, dialog.edtSenha->text());
        if (match.found) {
            Throttle().succeeded(key);
            return match.userId;
        }
        Throttle().failed(key, QStringLiteral("Log-on do caixa de ") + typedLogin);
        // The same text serves an unknown login and a wrong password.
        MsgWarning(QStringLiteral("Usuário ou senha inválido!"));
    }
    return std::nullopt;
}
