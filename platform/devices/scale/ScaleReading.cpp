#include "platform/devices/scale/ScaleReading.h"

QString ScaleReadingText(const ScaleReading& reading)
{
    switch (reading.status) {
    case ScaleStatus::Weight:
        if (reading.weight.isZero())
            return QStringLiteral("Nenhum peso na balança");
        return QStringLiteral("Peso lido: %1 kg").arg(reading.weight.toPlain(3).replace(QLatin1Char('.'), QLatin1Char(',')));
    case ScaleStatus::Unstable:
        return QStringLiteral("Peso instável");
    case ScaleStatus::Overload:
        return QStringLiteral("Peso acima da capacidade da balança");
    case ScaleStatus::Negative:
        return QStringLiteral("Peso negativo");
    case ScaleStatus::NoAnswer:
        return QStringLiteral("A balança não respondeu");
    case ScaleStatus::InvalidAnswer:
        return QStringLiteral("Resposta inválida da balança");
    case ScaleStatus::Cancelled:
        return QStringLiteral("Leitura da balança cancelada");
    }
    return QString();
}
