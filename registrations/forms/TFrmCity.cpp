/*
 * Lays out a city on the TFrmRegistration form, over a module made from CityRegistration. Both
 * names are typed in upper case, the state is picked from a list, and the three official codes are
 * code fields.
 */
#include "registrations/forms/TFrmCity.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/ui/CodeField.h"
#include "platform/ui/DBComboBox.h"

TFrmCity::TFrmCity(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(CityRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Cidades"));
    dbeName = addEdit(QStringLiteral("dbeName"), QStringLiteral("Cidade"), QStringLiteral("CIT_NAME"), 0, 0, 3, DBEdit::CharCase::Upper);
    // The choices come from CityStates, so the list of states is kept beside the registration and
    // not in the form.
    dbcUf = addComboBox(QStringLiteral("dbcUf"), QStringLiteral("Estado"), QStringLiteral("CIT_UF"), CityStates(), 0, 3);
    dbeIbge = addEdit(QStringLiteral("dbeIbge"), QStringLiteral("IBGE"), QStringLiteral("CIT_IBGE"), 1, 0);
    dbeRecFed = addEdit(QStringLiteral("dbeRecFed"), QStringLiteral("Receita Federal"), QStringLiteral("CIT_RECFED"), 1, 1);
    dbeCodPais = addEdit(QStringLiteral("dbeCodPais"), QStringLiteral("Código País"), QStringLiteral("CIT_CODPAIS"), 2, 0);
    dbeNamePais = addEdit(QStringLiteral("dbeNamePais"), QStringLiteral("Nome País"), QStringLiteral("CIT_NAMEPAIS"), 2, 1, 3,
                          DBEdit::CharCase::Upper);
    // The loop reads the three members, so it has to stay below the addEdit calls that set them.
    for (DBEdit* code : {dbeIbge, dbeRecFed, dbeCodPais})
        InstallCodeField(code);
    setFirstControl(dbeName);
    resize(600, 300);
}
