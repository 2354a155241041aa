/*
 * Lays out the three columns of a bank on the form that TFrmRegistration provides, with the
 * record's rules coming from AgencyBankRegistration through the module given to the base class.
 */
#include "registrations/forms/TFrmAgencyBank.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/ui/CodeField.h"

TFrmAgencyBank::TFrmAgencyBank(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(AgencyBankRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Banco"));
    dbeNrobank = addEdit(QStringLiteral("dbeNrobank"), QStringLiteral("Nro Banco"), QStringLiteral("AGB_NUMBER"), 0, 0);
    InstallCodeField(dbeNrobank);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição"), QStringLiteral("AGB_DESCRIPTION"), 0, 1,
                             3, DBEdit::CharCase::Upper);
    dbeLocPayment = addEdit(QStringLiteral("dbeLocPayment"), QStringLiteral("Local de Pagamento"), QStringLiteral("AGB_LOCPAYMENT"),
                            1, 0, 4, DBEdit::CharCase::Upper);
    // Has to follow addEdit: the member holds no usable pointer until its field has been created.
    setFirstControl(dbeNrobank);
    resize(600, 240);
}
