/*
 * Sets up the registration of cost-centre operations: two lookup rows for account and sub-account,
 * then the operation's own texts below them. The class adds no behaviour of its own;
 * TFrmRegistration works from the module and the controls made here.
 */
#include "registrations/forms/TFrmOperationCostCenter.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/LookupRows.h"

TFrmOperationCostCenter::TFrmOperationCostCenter(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(OperationCostCenterRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Operação"));
    // The helper builds code, button and description in grid row 0 and returns them, so the public
    // members only point at controls made elsewhere.
    const LookupRow account = addAccountRow(*this, 0);
    dbeContaId = account.code;
    btnConta = account.button;
    dbeContaDescription = account.shown[0];
    const LookupRow subAccount = addLookupRow(QStringLiteral("dbeSubContaId"), QStringLiteral("Sub Conta"), QStringLiteral("SCC_ID"),
                                              QStringLiteral("btnSubConta"),
                                              {{QStringLiteral("dbeSubContaDescription"), QStringLiteral("SCC_DESCRIPTION")}}, 1);
    dbeSubContaId = subAccount.code;
    btnSubConta = subAccount.button;
    // Index 0 is valid because exactly one shown field was passed to addLookupRow above.
    dbeSubContaDescription = subAccount.shown[0];
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Operação"), QStringLiteral("OCC_DESCRIPTION"), 2, 0, 3,
                             DBEdit::CharCase::Upper);
    dbeAccountCont = addEdit(QStringLiteral("dbeAccountCont"), QStringLiteral("Conta Contábil"), QStringLiteral("OCC_ACCOUNTCONT"), 3,
                             0, 1, DBEdit::CharCase::Upper);
    setFirstControl(dbeContaId);
    resize(560, 320);
}
