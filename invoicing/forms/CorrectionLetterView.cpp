/*
 * Previews a stored correction letter on screen and reports the result as an Outcome: blank data
 * returns NothingToDo before any printing starts, and a TivraError becomes a Failure carrying its
 * message.
 */
#include "invoicing/forms/CorrectionLetterView.h"

#include "platform/base/TivraError.h"
#include "platform/fiscal/print/widgets/FiscalPrintOutput.h"

Outcome ViewCorrectionLetter(QWidget* owner, const QByteArray& procEvento, const QString& /*documentNumber*/)
{
    if (procEvento.trimmed().isEmpty())
        return Outcome::NothingToDo();
    try {
        ReportPrintSettings settings;
        settings.device = ReportDevice::Screen;
        settings.parent = owner;
        PrintCorrectionLetter(procEvento, settings);
        return Outcome::Success();
    } catch (const TivraError& e) {
        return Outcome::Failure(QStringLiteral("Erro ao visualizar a CC-e"), e.message());
    }
}
