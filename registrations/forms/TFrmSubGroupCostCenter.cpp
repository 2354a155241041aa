/*
 * Builds the sub-account window from an account lookup row and an upper-case description, run by
 * TFrmRegistration over the module made here.
 */
#include "registrations/forms/TFrmSubGroupCostCenter.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/LookupRows.h"

TFrmSubGroupCostCenter::TFrmSubGroupCostCenter(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(SubGroupCostCenterRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Sub Conta"));
    const LookupRow account = addAccountRow(*this, 0);
    dbeContaId = account.code;
    btnConta = account.button;
    dbeContaDescription = account.shown[0];
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Sub Conta"), QStringLiteral("SCC_DESCRIPTION"), 1, 0, 3,
                             DBEdit::CharCase::Upper);
    // The account comes first, as a sub-account hangs under one; its code edit exists only after
    // addAccountRow has returned it.
    setFirstControl(dbeContaId);
    resize(560, 260);
}
