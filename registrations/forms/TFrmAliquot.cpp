/*
 * Lays out the rate, description and printer position on the TFrmRegistration form, over a module
 * made from AliquotRegistration.
 */
#include "registrations/forms/TFrmAliquot.h"

#include "registrations/FiscalTableRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/ui/DBCurrencyEdit.h"

TFrmAliquot::TFrmAliquot(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(AliquotRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Aliquota"));
    // The rate gets a currency edit, unlike the two text columns, which are typed in upper case
    // and limited to 40 and 5 characters.
    dbeAliquot = addCurrencyEdit(QStringLiteral("dbeAliquot"), QStringLiteral("Aliquota"), QStringLiteral("ALQ_ALIQUOT"), 0, 0);
    dbeName = addEdit(QStringLiteral("dbeName"), QStringLiteral("Descrição"), QStringLiteral("ALQ_NAME"), 0, 1, 2,
                      DBEdit::CharCase::Upper);
    dbeName->setCharLimit(40);
    dbeIdCoupom = addEdit(QStringLiteral("dbeIdCoupom"), QStringLiteral("Posição ECF"), QStringLiteral("ALQ_IDCOUPOM"), 0, 3, 1,
                          DBEdit::CharCase::Upper);
    dbeIdCoupom->setCharLimit(5);
    setFirstControl(dbeAliquot);
    resize(560, 200);
}
