#include "core/logonforms/LogonFlow.h"

#include "core/base/MessageBox.h"
#include "core/logon/TDmLogon.h"
#include "core/logonforms/TFrmLogin.h"
#include "core/session/Session.h"
#include "core/system/ProgramStarter.h"
#include "platform/base/ProgramDir.h"

#include <QFile>

bool RunLogon(QWidget* owner)
{
    TFrmLogin dialog(owner);
    dialog.exec();
    return dialog.LoggedOn();
}

void AfterLogon()
{
    if (CertificateExpiresSoon(CurrentSession().connection()))
        MsgWarning(QStringLiteral("Certificado Digital com Expiração menor que 10 dias!"));
    // A sibling outside this system: started when it is there, its absence is fine.
    if (QFile::exists(ProgramFile(QStringLiteral("TivraOrbe"))))
        StartProgram(QStringLiteral("TivraOrbe"));
}
