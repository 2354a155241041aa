/*
 * Keeps the link between users and the menu items they may use, one USERSXOPTIONS row for each
 * granted item, identified by the item's component name. The menu definition supplies the names
 * that can be granted, toggling inserts or deletes the rows, and the readers turn them back into
 * names or a yes or no. Nothing is cached, so each call sees what the database holds at that
 * moment. Errors are logged and come back as an empty, zero or false answer.
 */
#include "core/logon/UserRights.h"

#include "core/base/DayLog.h"
#include "core/menu/MainMenu.h"
#include "core/sql/Sequences.h"
#include "platform/db/DbConnection.h"

QStringList UserMenuOptions(DbConnection& db, int userId)
{
    const QString sql = QStringLiteral("SELECT USO_ID, USU_ID, USO_LONGDESC FROM USERSXOPTIONS WHERE USU_ID = :USU_ID ORDER BY USO_ID");
    QStringList out;
    try {
        const DbResult r = db.query(sql, {{QStringLiteral("USU_ID"), userId}});
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 2).toString();
    } catch (const DbError& e) {
        // The caller gets the same empty list for a failed query as for a user without rights;
        // only the day log tells them apart.
        WriteLog(QStringLiteral("Erro ao executar query ") + sql + QStringLiteral(" - ") + e.message());
    }
    return out;
}

QStringList ActiveUserNames(DbConnection& db)
{
    QStringList out;
    try {
        const DbResult r = db.query(QStringLiteral("SELECT USU_NAME FROM USERS WHERE USU_STATUS = 'A' AND USU_ID <> 888888"));
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro - ") + e.message());
    }
    return out;
}

int ActiveUserIdByName(DbConnection& db, const QString& name)
{
    try {
        // FIRST 1 is Firebird's row limit: a single row comes back even if active users share the
        // name.
        const DbResult r = db.query(QStringLiteral("SELECT FIRST 1 USU_ID FROM USERS WHERE USU_STATUS = 'A' "
                                                   "AND USU_ID <> 888888 AND USU_NAME = :NAME"),
                                    {{QStringLiteral("NAME"), name}});
        return r.isEmpty() ? 0 : r.value(0, 0).toInt();
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro - ") + e.message());
        return 0;
    }
}

bool ToggleUserOption(DbConnection& db, int userId, const QString& itemName)
{
    // The same two values serve the lookup and the delete, and with USO_ID added they also serve
    // the insert.
    const QVariantMap key{{QStringLiteral("USU_ID"), userId}, {QStringLiteral("NAME"), itemName}};
    QString sql;
    try {
        const DbResult found = db.query(QStringLiteral("SELECT USO_ID FROM USERSXOPTIONS WHERE USU_ID = :USU_ID "
                                                       "AND USO_LONGDESC = :NAME"),
                                        key);
        QVariantMap params = key;
        // The lookup decides the direction: with no row the first call grants the item, and a
        // second call with the same arguments takes it away again.
        if (found.isEmpty()) {
            bool ok = false;
            const int id = NextSequence(db, QStringLiteral("USO_ID"), &ok);
            if (!ok)
                return false;
            params.insert(QStringLiteral("USO_ID"), id);
            sql = QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (:USO_ID, :USU_ID, :NAME)");
        } else {
            // Deletes by user and name rather than by the USO_ID found, because a duplicate row
            // left behind would keep the right in force.
            sql = QStringLiteral("DELETE FROM USERSXOPTIONS WHERE USU_ID = :USU_ID AND USO_LONGDESC = :NAME");
        }
        // The inner handler exists to log the statement with its error; a failed lookup goes to
        // the outer one, where `sql` is still empty.
        try {
            db.execute(sql, params);
        } catch (const DbError& e) {
            WriteLog(QStringLiteral("Erro ao executar query") + sql);
            WriteLog(QStringLiteral("Erro - ") + e.message());
            return false;
        }
        return true;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro - ") + e.message());
        return false;
    }
}

QStringList GrantableMenuItems()
{
    QStringList out;
    // Goes one level deep only and keeps the menu's order. An item inside a submenu is not listed,
    // but the submenu's parent is when its tag is 1.
    for (const MainMenuItem& top : MainMenuTopMenus())
        for (const MainMenuItem& item : MainMenuChildren(top.name))
            if (item.tag == 1 && !item.isSeparator())
                out << item.name;
    return out;
}

bool MayChangeProductPrices(DbConnection& db, int userId)
{
    try {
        // A NULL USO_STATUS counts as active because the inserts that grant rights do not set that
        // column. The name is compared in upper case, so "frmProduct" and "FRMPRODUCT" both match.
        const QVariant n = db.queryValue(
            QStringLiteral("SELECT COUNT(*) FROM USERSXOPTIONS USO INNER JOIN USERS USU ON USU.USU_ID = USO.USU_ID "
                           "WHERE USO.USU_ID = :USU_ID AND UPPER(USO.USO_LONGDESC) = 'FRMPRODUCT' "
                           "AND COALESCE(USO.USO_STATUS, 'A') = 'A' AND USU.USU_STATUS = 'A' AND USU.USU_TYPEUSER = 1"),
            {{QStringLiteral("USU_ID"), userId}});
        return n.toInt() > 0;
    } catch (const DbError& e) {
        WriteLog(QStringLiteral("Erro - ") + e.message());
        return false;
    }
}
