/*
 * Builds the window for fiscal document models on a generic registration module and keeps the
 * fields that identify a model from changing once it is stored. The base form carries out insert
 * and edit; the overrides here then switch the model field and move the focus. Deletion is shut
 * off twice, by a hidden button and by an empty handler.
 */
#include "registrations/forms/TFrmTemplateNF.h"

#include "registrations/FiscalTableRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/ui/CodeField.h"

TFrmTemplateNF::TFrmTemplateNF(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(TemplateNfRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Modelo de Documento Fiscal"));
    dbeCompanyId = addEdit(QStringLiteral("dbeCompanyId"), QStringLiteral("Empresa"), QStringLiteral("COP_ID"), 0, 0);
    btnCompany = addSearchButton(QStringLiteral("btnCompany"), 0, 1);
    dbeCompanyName = addEdit(QStringLiteral("dbeCompanyName"), QString(), QStringLiteral("COP_NAME"), 0, 2, 3);
    dbeCompanyName->setFieldReadOnly(true);
    dbeCompanyName->setFocusPolicy(Qt::NoFocus);
    dbeTemplate = addEdit(QStringLiteral("dbeTemplate"), QStringLiteral("Modelo"), QStringLiteral("TNF_TEMPLATE"), 1, 0, 1,
                          DBEdit::CharCase::Upper);
    dbeTemplate->setCharLimit(10);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição"), QStringLiteral("TNF_DESCRIPTION"), 1, 2,
                             3, DBEdit::CharCase::Upper);
    dbeDescription->setCharLimit(30);
    dbeSerie = addEdit(QStringLiteral("dbeSerie"), QStringLiteral("Série"), QStringLiteral("TNF_SERIE"), 2, 0);
    dbeSerie->setCharLimit(5);
    dbeSeqNfe = addEdit(QStringLiteral("dbeSeqNfe"), QStringLiteral("Nro de Documento"), QStringLiteral("TNF_SEQNFE"), 2, 2);
    // Series and number are both entered as codes, so they share the same input handling.
    for (DBEdit* number : {dbeSerie, dbeSeqNfe})
        InstallCodeField(number);
    addLookupField(dbeCompanyId, btnCompany);
    // Deleting a model would restart its numbering; a model is kept.
    btnDelete->setTag(0);
    btnDelete->setVisible(false);
    resize(620, 260);
}

void TFrmTemplateNF::btnInsertClick()
{
    TFrmRegistration::btnInsertClick();
    // An earlier edit leaves this field disabled, and no other line of the class enables it again.
    dbeTemplate->setEnabled(true);
    dbeCompanyId->setFocus(Qt::OtherFocusReason);
}

void TFrmTemplateNF::btnEditClick()
{
    TFrmRegistration::btnEditClick();
    // The base may return without having started an edit; the model field and the focus then stay
    // as they were.
    if (!module()->IsEditing())
        return;
    dbeTemplate->setEnabled(false);
    dbeDescription->setFocus(Qt::OtherFocusReason);
}

// Empty on purpose: the override keeps the base deletion from running even if the slot is reached
// without the button.
void TFrmTemplateNF::btnDeleteClick()
{
}
