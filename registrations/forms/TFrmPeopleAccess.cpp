/*
 * Edits a customer's access entries (kind, IP, user, password and notes), with the fields above a
 * grid of the rows. The password edit is masked; the added button reveals the password once a
 * supervisor agrees, opening it through AccessPassword from the cdsAcesso rows and showing it in a
 * message.
 */
#include "registrations/forms/TFrmPeopleAccess.h"

#include "registrations/CustomerRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBGrid.h"

#include <QLayout>

namespace {

// What a password may be so that its protected form fits PPA_PASSWORD.
constexpr int kPasswordChars = 100;

} // namespace

TFrmPeopleAccess::TFrmPeopleAccess(QWidget* parent)
    : TFrmRegistrationDetail(new RegistrationModule(PeopleAccessRegistration(DmBasic())), Layout::GridBelow, parent)
{
    setObjectName(QStringLiteral("FrmPeopleAccess"));
    setWindowTitle(QStringLiteral("Acesso"));
    cbAccess = fields().addComboBox(QStringLiteral("cbAccess"), QStringLiteral("Tipo de Acesso"), QStringLiteral("PPA_ACESS"),
                                    AccessKinds(), 0, 0);
    dbeIp = fields().addEdit(QStringLiteral("dbeIp"), QStringLiteral("IP"), QStringLiteral("PPA_IP"), 0, 1);
    dbeUser = fields().addEdit(QStringLiteral("dbeUser"), QStringLiteral("Usuário"), QStringLiteral("PPA_USER"), 0, 2);
    dbePassword = fields().addEdit(QStringLiteral("dbePassword"), QStringLiteral("Password"), QStringLiteral("PPA_PASSWORD"), 0, 3);
    dbePassword->setEchoMode(QLineEdit::Password);
    // The limit counts the characters typed, not the protected form that is stored, so raising it
    // means checking that form against the width of PPA_PASSWORD.
    dbePassword->setCharLimit(kPasswordChars);
    dbmNote = fields().addMemo(QStringLiteral("dbmNote"), QStringLiteral("Anotações"), QStringLiteral("PPA_NOTE"), 1, 0, 4);
    setGridColumns({{QStringLiteral("PPA_ACESS"), QStringLiteral("Tipo de Acesso")},
                    {QStringLiteral("PPA_IP"), QStringLiteral("I.P")},
                    {QStringLiteral("PPA_USER"), QStringLiteral("User")},
                    {QStringLiteral("PPA_PASSWORD"), QStringLiteral("Password")}});
    btnShowPassword = new BitButton(QStringLiteral("Ver Senha"), Panel1);
    btnShowPassword->setObjectName(QStringLiteral("btnShowPassword"));
    // Without a layout on the panel the button is still its child, but nothing positions it.
    if (QLayout* buttons = Panel1->layout())
        buttons->addWidget(btnShowPassword);
    ConnectGuarded(btnShowPassword, &QPushButton::clicked, this, &TFrmPeopleAccess::btnShowPasswordClick);
    setFirstControl(cbAccess);
    resize(640, 380);
}

void TFrmPeopleAccess::btnShowPasswordClick()
{
    ClientDataSet& rows = *DmBasic().cdsAcesso;
    // With no rows there is no password to show, so the supervisor is not asked.
    if (!rows.Active() || rows.IsEmpty())
        return;
    // A refusal ends here, before the stored password is opened, so its clear text is not produced
    // without consent.
    if (!AskSupervisorPassword(this, module()->connection(), CurrentSession().user().login))
        return;
    bool ok = true;
    // The flag tells a failure, not the text: an empty result with ok still true is shown as the
    // password.
    const QString clear = AccessPassword(rows, &ok);
    if (!ok) {
        MsgWarning(QStringLiteral("A senha deste acesso não pôde ser aberta com a chave desta instalação."));
        return;
    }
    MsgInformation(QStringLiteral("Password: %1").arg(clear));
}
