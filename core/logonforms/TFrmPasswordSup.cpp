#include "core/logonforms/TFrmPasswordSup.h"

#include "core/base/MessageBox.h"
#include "core/logon/LogonThrottle.h"
#include "core/logon/UserPasswords.h"
#include "core/logonforms/LogonEdits.h"
#include "core/logonforms/LogonPictures.h"
#include "core/lookups/BusinessLookups.h"
#include "platform/ui/KeyPreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFrmPasswordSup> FrmPasswordSup;

TFrmPasswordSup::TFrmPasswordSup(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPasswordSup"));
    setWindowTitle(QStringLiteral("Senha Supervisor"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(LogonEmblem(72));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    MakePasswordEdit(edtSenha);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    BitBtn1->setAutoDefault(false);
    btnSair->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Senha"), this));
    right->addWidget(edtSenha);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(btnSair);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Image1);
    layout->addLayout(right, 1);
    setFixedSize(399, 152);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    new KeyPreview(this, [this](QKeyEvent* key) {
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
        return false;
    });
}

bool AskSupervisorPassword(QWidget* owner, DbConnection& db, const QString& userLogin, bool alwaysAsk)
{
    if (!alwaysAsk && VerifyLogon(db, userLogin) == kUserTypeSupervisor)
        return true;
    // Guessing supervisors' passwords at a counter is slowed down like the log-on.
    const QString key = SupervisorThrottleKey(userLogin);
    if (const int minutes = Throttle().lockedMinutes(key)) {
        MsgWarning(LockedSupervisorText(minutes));
        return false;
    }
    TFrmPasswordSup dialog(owner);
    FrmPasswordSup = &dialog;
    const int result = dialog.exec();
    const QString typed = dialog.edtSenha->text();
    FrmPasswordSup = nullptr;
    if (result != QDialog::Accepted)
        return false;
    if (CheckUserPassword(db, {QString(), true}, typed).found) {
        Throttle().succeeded(key);
        return true;
    }
    Throttle().failed(key, QStringLiteral("Senha de supervisor pedida por ") + userLogin.trimmed().toUpper());
    MsgWarning(QStringLiteral("Senha de Supervisor Inválida!"));
    return false;
}
