#include "registrations/forms/TFrmGroupProduct.h"

#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

TFrmGroupProduct::TFrmGroupProduct(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(GroupProductRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Grupo"));
    dbeSessionId = addEdit(QStringLiteral("dbeSessionId"), QStringLiteral("Sessão"), QStringLiteral("SSP_ID"), 0, 0);
    btnSessionId = addSearchButton(QStringLiteral("btnSessionId"), 0, 1);
    dbeSessionDescription = addEdit(QStringLiteral("dbeSessionDescription"), QString(), QStringLiteral("SSP_DESCRIPTION"), 0, 2);
    dbeSessionDescription->setFieldReadOnly(true);
    dbeSessionDescription->setFocusPolicy(Qt::NoFocus);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Grupo"), QStringLiteral("GRP_DESCRIPTION"), 1, 0, 3,
                             DBEdit::CharCase::Upper);
    addLookupField(dbeSessionId, btnSessionId);
    setFirstControl(dbeSessionId);
    resize(560, 260);
}
