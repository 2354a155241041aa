#pragma once
// Small look-ups the stock windows share: the company a new adjustment or count
// starts with, the server's date and a typed company's name. UI thread.

#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/db/DbConnection.h"

#include <QDate>
#include <QString>

// The shop's company as the system parameter "COMPANY" names it, else the session's.
inline QString StockCountCompany(DbConnection& db)
{
    const QString own = QString::number(CurrentSession().company().id);
    const QString value = GetSystemParameter(db, QStringLiteral("COMPANY"), own).trimmed();
    return value.isEmpty() ? own : value;
}

// The server's date; the machine's when the server cannot tell.
inline QDate ServerDate(DbConnection& db)
{
    const QDate d = QDate::fromString(DateTimeServer(db, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? d : QDate::currentDate();
}

// COP_NAME of the company whose code was typed; empty for none (or letters).
inline QString CompanyName(DbConnection& db, const QString& typed)
{
    const QString code = typed.trimmed();
    bool number = false;
    code.toInt(&number);
    if (!number)
        return {};
    return Description(db, QStringLiteral("COMPANY"), QStringLiteral("COP_NAME"), QStringLiteral("COP_ID"), code.toInt()).trimmed();
}
