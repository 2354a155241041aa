#include "registrations/forms/TFrmSubGroupCostCenter.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"

TFrmSubGroupCostCenter::TFrmSubGroupCostCenter(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(SubGroupCostCenterRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Sub Conta"));
    dbeContaId = addEdit(QStringLiteral("dbeContaId"), QStringLiteral("Conta"), QStringLiteral("GCC_ID"), 0, 0);
    btnConta = addSearchButton(QStringLiteral("btnConta"), 0, 1);
    dbeContaDescription = addEdit(QStringLiteral("dbeContaDescription"), QString(), QStringLiteral("GCC_DESCRIPTION"), 0, 2);
    dbeContaDescription->setFieldReadOnly(true);
    dbeContaDescription->setFocusPolicy(Qt::NoFocus);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Sub Conta"), QStringLiteral("SCC_DESCRIPTION"), 1, 0, 3,
                             DBEdit::CharCase::Upper);
    addLookupField(dbeContaId, btnConta);
    setFirstControl(dbeContaId);
    resize(560, 260);
}
