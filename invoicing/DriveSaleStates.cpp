/*
 * Reads the stored status by its first letter after trimming and turns it into a screen text, an
 * editing permission or an SQL filter.
 */
#include "invoicing/DriveSaleStates.h"

namespace {

QChar letterOf(const QString& status)
{
    const QString s = status.trimmed();
    return s.isEmpty() ? QChar() : s.at(0);
}

} // namespace

QString DriveSaleStatusText(const QString& status)
{
    // A blank status gives a null character, which matches no case and ends in the empty text.
    switch (letterOf(status).toLatin1()) {
    case DriveSaleStatus::Open:
        return QStringLiteral("Aberto");
    case DriveSaleStatus::Waiting:
        return QStringLiteral("Aguardando Processamento");
    case DriveSaleStatus::Processed:
        return QStringLiteral("Processado");
    case DriveSaleStatus::Cancelled:
        return QStringLiteral("Cancelado");
    case DriveSaleStatus::Denied:
        return QStringLiteral("Denegada");
    default:
        return QString();
    }
}

bool DriveSaleEditable(const QString& status, bool numbered)
{
    const char s = letterOf(status).toLatin1();
    if (s == DriveSaleStatus::StockAdjustment || s == DriveSaleStatus::Inactive)
        return false;
    // The number matters only beyond O and W: P without a number may be changed, P with one may
    // not.
    return s == DriveSaleStatus::Open || s == DriveSaleStatus::Waiting || !numbered;
}

QString DriveSaleVisibleCondition(const QString& alias)
{
    // In SQL, NULL NOT IN (...) is not true and would drop rows with no status; COALESCE to 'A'
    // lets them through.
    return QStringLiteral("COALESCE(%1.DVS_STATUS, 'A') NOT IN ('%2', '%3')")
        .arg(alias, QString(QLatin1Char(DriveSaleStatus::Inactive)), QString(QLatin1Char(DriveSaleStatus::StockAdjustment)));
}
