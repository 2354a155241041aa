/*
 * Builds the section window with one upper-case edit bound to SSP_DESCRIPTION and leaves loading
 * and saving to TFrmRegistration and the module made from the section's declaration.
 */
#include "registrations/forms/TFrmSessionProduct.h"

#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

TFrmSessionProduct::TFrmSessionProduct(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(SessionProductRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Sessão "));
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição"), QStringLiteral("SSP_DESCRIPTION"), 0, 0,
                             3, DBEdit::CharCase::Upper);
    setFirstControl(dbeDescription);
    resize(520, 220);
}
