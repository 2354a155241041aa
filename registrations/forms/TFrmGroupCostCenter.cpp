/*
 * Builds the registration form for the cost-centre accounts: a single description in upper case,
 * with loading and saving left to the base class and the module made from
 * GroupCostCenterRegistration.
 */
#include "registrations/forms/TFrmGroupCostCenter.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"

TFrmGroupCostCenter::TFrmGroupCostCenter(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(GroupCostCenterRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Conta"));
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Conta"), QStringLiteral("GCC_DESCRIPTION"), 0, 0, 3,
                             DBEdit::CharCase::Upper);
    setFirstControl(dbeDescription);
    resize(520, 220);
}
