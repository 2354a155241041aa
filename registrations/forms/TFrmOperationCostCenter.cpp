#include "registrations/forms/TFrmOperationCostCenter.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"

TFrmOperationCostCenter::TFrmOperationCostCenter(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(OperationCostCenterRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Operação"));
    dbeContaId = addEdit(QStringLiteral("dbeContaId"), QStringLiteral("Conta"), QStringLiteral("GCC_ID"), 0, 0);
    btnConta = addSearchButton(QStringLiteral("btnConta"), 0, 1);
    dbeContaDescription = addEdit(QStringLiteral("dbeContaDescription"), QString(), QStringLiteral("GCC_DESCRIPTION"), 0, 2);
    dbeSubContaId = addEdit(QStringLiteral("dbeSubContaId"), QStringLiteral("Sub Conta"), QStringLiteral("SCC_ID"), 1, 0);
    btnSubConta = addSearchButton(QStringLiteral("btnSubConta"), 1, 1);
    dbeSubContaDescription = addEdit(QStringLiteral("dbeSubContaDescription"), QString(), QStringLiteral("SCC_DESCRIPTION"), 1, 2);
    for (DBEdit* shown : {dbeContaDescription, dbeSubContaDescription}) {
        shown->setFieldReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Operação"), QStringLiteral("OCC_DESCRIPTION"), 2, 0, 3,
                             DBEdit::CharCase::Upper);
    dbeAccountCont = addEdit(QStringLiteral("dbeAccountCont"), QStringLiteral("Conta Contábil"), QStringLiteral("OCC_ACCOUNTCONT"), 3,
                             0, 1, DBEdit::CharCase::Upper);
    addLookupField(dbeContaId, btnConta);
    addLookupField(dbeSubContaId, btnSubConta);
    setFirstControl(dbeContaId);
    resize(560, 320);
}
