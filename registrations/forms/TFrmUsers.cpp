#include "registrations/forms/TFrmUsers.h"

#include "registrations/TDmBasic.h"
#include "registrations/TDmUsers.h"

#include "core/logonforms/LogonEdits.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBRadioGroup.h"

#include <QGridLayout>
#include <QLabel>

TFrmUsers::TFrmUsers(QWidget* parent)
    : TFrmRegistration(new TDmUsers(DmBasic()), parent)
{
    setWindowTitle(QStringLiteral("Usuários"));
    dbeName = addEdit(QStringLiteral("dbeName"), QStringLiteral("Nome"), QStringLiteral("USU_NAME"), 0, 0, 3, DBEdit::CharCase::Upper);
    dbeUsers = addEdit(QStringLiteral("dbeUsers"), QStringLiteral("Login"), QStringLiteral("USU_LOGIN"), 1, 0, 1, DBEdit::CharCase::Upper);
    // Not bound to USU_PASSWORD: what is stored is a hash and is never shown.
    dbePassword = new QLineEdit(pnDados);
    dbePassword->setObjectName(QStringLiteral("dbePassword"));
    MakePasswordEdit(dbePassword);
    dataGrid()->addWidget(new QLabel(QStringLiteral("Senha"), pnDados), 2, 1);
    dataGrid()->addWidget(dbePassword, 3, 1);
    setFieldControl(QStringLiteral("USU_PASSWORD"), dbePassword);
    connect(dbePassword, &QLineEdit::textChanged, this, [this](const QString& text) { dmUsers()->SetTypedPassword(text); });
    cbInativo = addCheckBox(QStringLiteral("cbInativo"), QStringLiteral("Inativo"), QStringLiteral("USU_STATUS"), QStringLiteral("I"),
                            QStringLiteral("A"), 1, 2);
    dbrTypeUser = addRadioGroup(QStringLiteral("dbrTypeUser"), QStringLiteral("Tipo de Usuário"), QStringLiteral("USU_TYPEUSER"),
                                {QStringLiteral("Usuário"), QStringLiteral("Supervisor"), QStringLiteral("Operador")}, 2, 0, 3,
                                {ChoiceStorage::Position, {}});
    setFirstControl(dbeName);
    resize(560, 330);
}

TDmUsers* TFrmUsers::dmUsers() const
{
    return static_cast<TDmUsers*>(module());
}

void TFrmUsers::RecordShown()
{
    // Every record starts with an empty password field; a save clears it too.
    dbePassword->clear();
}

void TFrmUsers::AfterSave()
{
    TFrmRegistration::AfterSave();
    // The key the new user got, so that it can be told to him and typed again.
    if (module()->HasRecord())
        edtCodigo->setText(module()->Value(QStringLiteral("USU_ID")).toString());
}

void TFrmUsers::btnSearchClick()
{
    const QString before = edtCodigo->text();
    TFrmRegistration::btnSearchClick();
    // The row chosen is the one the user wants to see: loaded as Enter would.
    if (edtCodigo->text() != before && !edtCodigo->text().isEmpty())
        edtCodigoKeyDown();
}
