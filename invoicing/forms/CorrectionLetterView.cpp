#include "invoicing/forms/CorrectionLetterView.h"

Outcome ViewCorrectionLetter(QWidget* /*owner*/, const QByteArray& procEvento, const QString& /*documentNumber*/)
{
    if (procEvento.trimmed().isEmpty())
        return Outcome::NothingToDo();
    return Outcome::Refusal(QStringLiteral("DVL_XML"),
                            QStringLiteral("A visualização da CC-e ainda não está disponível nesta versão do "
                                           "sistema. A carta está gravada e pode ser exportada pelo XML."));
}
