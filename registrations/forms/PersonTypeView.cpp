/*
 * Switches a form's captions, document mask and document colours to suit the kind of person and
 * whether the document is locked. ShowPersonType skips null controls; LockDocumentEdit needs a
 * real edit.
 */
#include "registrations/forms/PersonTypeView.h"

#include "platform/ui/DBEdit.h"
#include "platform/dataset/EditMask.h"

#include <QApplication>
#include <QLabel>

void ShowPersonType(bool legalPerson, QLabel* documentLabel, DBEdit* document, QLabel* registrationLabel)
{
    if (documentLabel)
        documentLabel->setText(legalPerson ? QStringLiteral("CNPJ") : QStringLiteral("CPF"));
    if (registrationLabel)
        registrationLabel->setText(legalPerson ? QStringLiteral("I.E") : QStringLiteral("R.G"));
    if (document) {
        const QString mask = QString::fromLatin1(legalPerson ? MaskCnpj : MaskCpf);
        // Masks are compared in their converted form, so a repeated call for the same type leaves
        // the edit untouched.
        if (document->editMask().inputMask() != EditMask(mask).inputMask())
            document->setEditMask(mask);
    }
}

QStringList PersonTypes()
{
    // The order matters: index 0 is the natural person, 1 the legal one.
    return {QStringLiteral("Pessoa Física"), QStringLiteral("Pessoa Jurídica")};
}

void LockDocumentEdit(DBEdit* document, bool locked)
{
    document->setFieldReadOnly(locked);
    // Starting from the application's palette lets unlocking drop the silver and blue without
    // remembering earlier colours.
    QPalette palette = QApplication::palette(document);
    if (locked) {
        palette.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        palette.setColor(QPalette::Text, Qt::blue);
    }
    document->setPalette(palette);
}
