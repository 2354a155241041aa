#pragma once
// What a test attaches to a scratch embedded database with: SYSDBA without a
// password (the embedded engine takes the name as it stands) and the layer's lock
// time-out unless the test asks for another. Header only: the test links the data
// layer itself.

#include "platform/db/DbConnectionParams.h"

#include <QString>

inline DbConnectionParams ScratchDbParams(const QString& path, int lockTimeoutSeconds = DbConnectionParams().lockTimeoutSeconds)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    p.lockTimeoutSeconds = lockTimeoutSeconds;
    return p;
}
