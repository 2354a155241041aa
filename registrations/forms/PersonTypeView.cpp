#include "registrations/forms/PersonTypeView.h"

#include "platform/ui/DBEdit.h"
#include "platform/dataset/EditMask.h"

#include <QLabel>

void ShowPersonType(bool legalPerson, QLabel* documentLabel, DBEdit* document, QLabel* registrationLabel)
{
    if (documentLabel)
        documentLabel->setText(legalPerson ? QStringLiteral("CNPJ") : QStringLiteral("CPF"));
    if (registrationLabel)
        registrationLabel->setText(legalPerson ? QStringLiteral("I.E") : QStringLiteral("R.G"));
    if (document) {
        const QString mask = QString::fromLatin1(legalPerson ? MaskCnpj : MaskCpf);
        if (document->editMask().inputMask() != EditMask(mask).inputMask())
            document->setEditMask(mask);
    }
}

QStringList PersonTypes()
{
    return {QStringLiteral("Pessoa Física"), QStringLiteral("Pessoa Jurídica")};
}
