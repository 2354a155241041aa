#include "registrations/forms/TFrmSubGroup.h"

#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

TFrmSubGroup::TFrmSubGroup(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(SubGroupRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Sub Grupo"));
    dbeSessionId = addEdit(QStringLiteral("dbeSessionId"), QStringLiteral("Sessão"), QStringLiteral("SSP_ID"), 0, 0);
    btnSessionId = addSearchButton(QStringLiteral("btnSessionId"), 0, 1);
    dbeSessionDescription = addEdit(QStringLiteral("dbeSessionDescription"), QString(), QStringLiteral("SSP_DESCRIPTION"), 0, 2);
    dbeGroupId = addEdit(QStringLiteral("dbeGroupId"), QStringLiteral("Grupo"), QStringLiteral("GRP_ID"), 1, 0);
    btnGroupProduct = addSearchButton(QStringLiteral("btnGroupProduct"), 1, 1);
    dbeGroupDescription = addEdit(QStringLiteral("dbeGroupDescription"), QString(), QStringLiteral("GRP_DESCRIPTION"), 1, 2);
    for (DBEdit* shown : {dbeSessionDescription, dbeGroupDescription}) {
        shown->setFieldReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Sub Grupo"), QStringLiteral("SBG_DESCRIPTION"), 2, 0,
                             3, DBEdit::CharCase::Upper);
    addLookupField(dbeSessionId, btnSessionId);
    addLookupField(dbeGroupId, btnGroupProduct);
    setFirstControl(dbeSessionId);
    resize(560, 300);
}
