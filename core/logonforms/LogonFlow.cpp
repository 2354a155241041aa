#include "core/logonforms/LogonFlow.h"

#include "core/base/Config.h"
#include "core/base/MessageBox.h"
#include "core/logon/TDmLogon.h"
#include "core/logonforms/TFrmLogin.h"
#include "core/shell/ProgramStarter.h"
#include "core/shell/TFrmMenu.h"
#include "core/sql/SqlConnections.h"
#include "core/system/SystemInfo.h"
#include "platform/base/ProgramDir.h"

#include <QFile>
#include <QTime>

bool RunLogon(TFrmMenu& menu)
{
    TFrmLogin dialog(&menu);
    dialog.exec();
    if (!dialog.LoggedOn())
        return false;
    AfterLogon(menu, dialog.Logon());
    return true;
}

void AfterLogon(TFrmMenu& menu, const TDmLogon& logon)
{
    const QString login = logon.User().login.trimmed();
    menu.ShowLogonStatus(login, logon.Database(), GetExeVersion());
    menu.DataBaseName = logon.Database();
    menu.UserLogin = login;
    // The user whose password matched, also when two users share a login.
    menu.UserId = logon.User().userId;
    menu.lblKeyHd->setText(QStringLiteral("Hard Disk: ") + GetVolumeSerial());
    if (Config().EnableMenu)
        menu.MontaMenu(menu.UserId);
    if (CertificateExpiresSoon(SqlConection()))
        MsgWarning(QStringLiteral("Certificado Digital com Expiração menor que 10 dias!"));
    menu.lblDate->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // A sibling outside this system: started when it is there, its absence is fine.
    if (QFile::exists(ProgramFile(QStringLiteral("TivraOrbe"))))
        StartProgram(QStringLiteral("TivraOrbe"));
}
