#pragma once
// The one way the windows show a stored correction letter (its procEventoNFe) as
// its printed form: the letter dialog's "&Visualizar" and the invoice windows after
// an accepted letter come here. No work file is written: the printed form of the
// fiscal prints is drawn from the stored procEventoNFe into the preview. UI thread.

#include "core/base/Outcome.h"

#include <QByteArray>
#include <QString>

class QWidget;

Outcome ViewCorrectionLetter(QWidget* owner, const QByteArray& procEvento, const QString& documentNumber);
