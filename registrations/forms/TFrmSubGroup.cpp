/*
 * Builds the subgroup window from two lookup rows, section above group, and an upper-case
 * description, all bound by field name and run by TFrmRegistration.
 */
#include "registrations/forms/TFrmSubGroup.h"

#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/LookupRows.h"

TFrmSubGroup::TFrmSubGroup(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(SubGroupRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Sub Grupo"));
    const LookupRow section = addSectionRow(*this, 0);
    dbeSessionId = section.code;
    btnSessionId = section.button;
    dbeSessionDescription = section.shown[0];
    // The typed code is bound to GRP_ID, while GRP_DESCRIPTION is shown beside it. shown[0] below
    // is the edit of the single pair passed here; a pair put before it would shift the index.
    const LookupRow group = addLookupRow(QStringLiteral("dbeGroupId"), QStringLiteral("Grupo"), QStringLiteral("GRP_ID"),
                                         QStringLiteral("btnGroupProduct"),
                                         {{QStringLiteral("dbeGroupDescription"), QStringLiteral("GRP_DESCRIPTION")}}, 1);
    dbeGroupId = group.code;
    btnGroupProduct = group.button;
    dbeGroupDescription = group.shown[0];
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Sub Grupo"), QStringLiteral("SBG_DESCRIPTION"), 2, 0,
                             3, DBEdit::CharCase::Upper);
    // Typing starts at the section, because the group has to belong to it.
    setFirstControl(dbeSessionId);
    resize(560, 300);
}
