/*
 * Builds a gateway's default paths as plain strings, without touching the disk.
 */
#include "platform/devices/tef/TefSettings.h"

TefSettings TefSettings::defaults(TefGateway gateway, const QString& programFolder)
{
    TefSettings s;
    s.gateway = gateway;
    s.name = gateway == TefGateway::gpTefDial ? QStringLiteral("TEF_DIAL") : QStringLiteral("TEF_Disc");
    const QString base = programFolder + QLatin1Char('/') + s.name;
    s.requestFolder = base + QStringLiteral("/req");
    s.responseFolder = base + QStringLiteral("/resp");
    s.pendingFolder = base + QStringLiteral("/pendentes");
    // Only the log's name is upper-cased: gpTefDisc gives the folder TEF_Disc but the file
    // TEF_DISC.log.
    s.logFile = programFolder + QLatin1Char('/') + s.name.toUpper() + QStringLiteral(".log");
    return s;
}
