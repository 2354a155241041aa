/*
 * Lays out the CFOP code and description on the TFrmRegistration form and switches the code on for
 * a new record and off for a saved one.
 */
#include "registrations/forms/TFrmCfop.h"

#include "registrations/FiscalTableRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/ui/CodeField.h"

TFrmCfop::TFrmCfop(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(CfopRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("CFOP - Nota fiscal"));
    dbeCode = addEdit(QStringLiteral("dbeCode"), QStringLiteral("CFOP"), QStringLiteral("CFO_CODE"), 0, 0);
    dbeCode->setCharLimit(4);
    InstallCodeField(dbeCode);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição CFOP"), QStringLiteral("CFO_DESCRIPTION"), 0,
                             1, 3, DBEdit::CharCase::Upper);
    dbeDescription->setCharLimit(200);
    resize(640, 200);
}

void TFrmCfop::btnInsertClick()
{
    // The base class starts the new record first; the code is then enabled again because an
    // earlier edit may have left it disabled.
    TFrmRegistration::btnInsertClick();
    dbeCode->setEnabled(true);
    dbeCode->setFocus(Qt::OtherFocusReason);
}

void TFrmCfop::btnEditClick()
{
    TFrmRegistration::btnEditClick();
    // The base class may not have entered editing, and then the controls stay as they are.
    if (!module()->IsEditing())
        return;
    // Documents and rules refer to the code: a saved one stays.
    dbeCode->setEnabled(false);
    // The code has just been disabled and cannot take the focus, so typing starts in the
    // description.
    dbeDescription->setFocus(Qt::OtherFocusReason);
}
