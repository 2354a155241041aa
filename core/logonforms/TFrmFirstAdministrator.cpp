/*
 * Builds the dialog that asks for the first administrator and accepts it only when the entries are
 * complete and the two passwords agree. The save button and Enter in the confirmation field both
 * lead to btnOkClick, while the exit button and Esc reject the dialog. Nothing is stored here: the
 * caller runs the dialog and, once it is accepted, reads login() and password().
 */
#include "core/logonforms/TFrmFirstAdministrator.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/logon/PasswordHash.h"
#include "core/logonforms/LogonEdits.h"
#include "platform/ui/KeyPreview.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmFirstAdministrator::TFrmFirstAdministrator(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmFirstAdministrator"));
    setWindowTitle(QStringLiteral("Administrador do Sistema"));
    auto* text = new QLabel(QStringLiteral("Nenhum usuário pode entrar neste banco de dados.\n"
                                           "Cadastre o administrador do sistema (Supervisor)."),
                            this);
    // The field takes no more than it can store and types in upper case; said here so
    // that a longer password is not cut without the user knowing.
    lblRegras = new QLabel(QStringLiteral("O login tem no máximo 10 caracteres; a senha, no máximo %1 caracteres, "
                                          "sempre em letras maiúsculas.")
                               .arg(kPasswordMaxLength),
                           this);
    lblRegras->setObjectName(QStringLiteral("lblRegras"));
    lblRegras->setWordWrap(true);
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    edtLogin->setMaxLength(10);
    MakeUpperCase(edtLogin);
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    MakePasswordEdit(edtSenha);
    edtConfirma = new QLineEdit(this);
    edtConfirma->setObjectName(QStringLiteral("edtConfirma"));
    MakePasswordEdit(edtConfirma);
    btnOk = new QPushButton(QStringLiteral("&Gravar"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    // Push buttons in a dialog are auto-default, so Enter in a field could press one. With this
    // off, the key handler below alone decides what Enter does.
    btnOk->setAutoDefault(false);
    btnSair->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Login"), edtLogin);
    form->addRow(QStringLiteral("Senha"), edtSenha);
    form->addRow(QStringLiteral("Confirme a senha"), edtConfirma);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(lblRegras);
    layout->addLayout(buttons);

    ConnectGuarded(btnOk, &QPushButton::clicked, this, &TFrmFirstAdministrator::btnOkClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    new KeyPreview(this, [this](QKeyEvent* key) {
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        // Enter submits only from the last field; elsewhere it is left to EnterMovesFocus. This
        // path does not pass through the guarded click connection, so it needs its own RunGuarded.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && edtConfirma->hasFocus()) {
            RunGuarded(this, QStringLiteral("FormKeyDown"), [this] { btnOkClick(); });
            return true;
        }
        return EnterMovesFocus(this, key);
    });
}

QString TFrmFirstAdministrator::login() const
{
    // Trimming makes a login of blanks empty, which btnOkClick then refuses.
    return edtLogin->text().trimmed().toUpper();
}

QString TFrmFirstAdministrator::password() const
{
    // Not trimmed, unlike the login: a blank counts as a character of the password.
    return edtSenha->text().toUpper();
}

void TFrmFirstAdministrator::btnOkClick()
{
    if (login().isEmpty()) {
        // The focus is set before the message, so the user is back in the field to correct once it
        // closes.
        edtLogin->setFocus();
        MsgWarning(QStringLiteral("O Campo login deve ser preenchido!"));
        return;
    }
    if (edtSenha->text().isEmpty()) {
        edtSenha->setFocus();
        MsgWarning(QStringLiteral("O campo senha deve ser preenchido!"));
        return;
    }
    // Compared in upper case, the form password() returns. On a difference only the confirmation
    // is cleared, and the first entry stays.
    if (edtSenha->text().toUpper() != edtConfirma->text().toUpper()) {
        edtConfirma->clear();
        edtConfirma->setFocus();
        MsgWarning(QStringLiteral("As senhas digitadas não conferem!"));
        return;
    }
    accept();
}
