/*
 * Builds the form for the product genres from the common registration form, with a module
 * described by GeneroRegistration.
 */
#include "registrations/forms/TFrmGenero.h"

#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"

TFrmGenero::TFrmGenero(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(GeneroRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Genero"));
    dbeClass = addEdit(QStringLiteral("dbeClass"), QStringLiteral("Classe"), QStringLiteral("PRG_CLASS"), 0, 0);
    // The class is treated as a code field, unlike the description, which is a plain edit in upper
    // case.
    InstallCodeField(dbeClass);
    cbInativo = addCheckBox(QStringLiteral("cbInativo"), QStringLiteral("Inativo"), QStringLiteral("PRG_STATUS"), QStringLiteral("I"),
                            QStringLiteral("A"), 0, 1);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição"), QStringLiteral("PRG_DESCRIPTION"), 1, 0,
                             3, DBEdit::CharCase::Upper);
    setFirstControl(dbeClass);
    resize(560, 240);
}
