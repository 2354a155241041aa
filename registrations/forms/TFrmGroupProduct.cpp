/*
 * Builds the registration form for the product groups, with a section row above the description;
 * loading and saving are left to the base class and its module.
 */
#include "registrations/forms/TFrmGroupProduct.h"

#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/LookupRows.h"

TFrmGroupProduct::TFrmGroupProduct(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(GroupProductRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Grupo"));
    // The shared helper creates the code, button and description of the section; the members only
    // keep pointers to them.
    const LookupRow section = addSectionRow(*this, 0);
    dbeSessionId = section.code;
    btnSessionId = section.button;
    dbeSessionDescription = section.shown[0];
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Grupo"), QStringLiteral("GRP_DESCRIPTION"), 1, 0, 3,
                             DBEdit::CharCase::Upper);
    setFirstControl(dbeSessionId);
    resize(560, 260);
}
