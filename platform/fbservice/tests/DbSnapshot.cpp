/*
 * Turns a database into a sorted list of text lines and compares two such lists. DbSnapshot opens
 * its own connection as SYSDBA, sends one catalogue query per kind of object through addRows, then
 * reads the generators and the rows of the user tables. Each line begins with its kind, so lines
 * from different queries stay apart after sorting. SnapshotDiff works on finished lists and needs
 * no database.
 */
#include "platform/fbservice/tests/DbSnapshot.h"

#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"

#include <algorithm>

namespace {

// An invalid value gets its own marker, so it does not look like an empty string. Bytes become
// hex, which keeps binary content on one line.
QString valueText(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("<null>");
    if (v.metaType() == QMetaType::fromType<Money>())
        return QString::number(v.value<Money>().units());
    if (v.metaType() == QMetaType::fromType<QByteArray>())
        return QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

void addRows(DbConnection& db, const QString& prefix, const QString& sql, QStringList& out)
{
    const DbResult r = db.query(sql);
    for (int row = 0; row < r.rowCount(); ++row) {
        QStringList cells;
        // Firebird pads CHAR values with blanks to their declared length; trimming takes the
        // padding off.
        for (int c = 0; c < r.columnCount(); ++c)
            cells << valueText(r.value(row, c)).trimmed();
        out << prefix + QLatin1Char('|') + cells.join(QLatin1Char('|'));
    }
}

} // namespace

QStringList DbSnapshot(const QString& database)
{
    DbConnectionParams p;
    p.database = database;
    p.user = QStringLiteral("SYSDBA");
    DbConnection db(p);
    QStringList out;
    addRows(db, QStringLiteral("table"),
            QStringLiteral("SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), out);
    // The type comes from the column's domain. The domain's name is not selected, so
    // engine-generated names cannot make two equal columns differ.
    addRows(db, QStringLiteral("column"),
            QStringLiteral("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, RF.RDB$NULL_FLAG, "
                           "RF.RDB$DEFAULT_SOURCE, F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), F.RDB$FIELD_LENGTH, "
                           "F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, F.RDB$CHARACTER_LENGTH "
                           "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE R.RDB$SYSTEM_FLAG = 0"),
            out);
    // One line per index segment, with its position, so a changed column order shows. COALESCE
    // makes a NULL flag equal to 0.
    addRows(db, QStringLiteral("index"),
            QStringLiteral("SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), "
                           "COALESCE(I.RDB$INDEX_INACTIVE, 0), COALESCE(I.RDB$INDEX_TYPE, 0), S.RDB$FIELD_NAME, S.RDB$FIELD_POSITION FROM RDB$INDICES I "
                           "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                           "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0"),
            out);
    addRows(db, QStringLiteral("constraint"),
            QStringLiteral("SELECT RDB$CONSTRAINT_NAME, RDB$CONSTRAINT_TYPE, RDB$RELATION_NAME, RDB$INDEX_NAME "
                           "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$'"),
            out);
    addRows(db, QStringLiteral("procedure"),
            QStringLiteral("SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE "
                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
            out);
    addRows(db, QStringLiteral("trigger"),
            QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SOURCE FROM "
                           "RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
            out);
    const DbResult generators = db.query(
        QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    for (int i = 0; i < generators.rowCount(); ++i) {
        const QString name = generators.value(i, 0).toString();
        // GEN_ID with a step of 0 reads the value without advancing it; the quotes keep the exact
        // case of the name.
        out << QStringLiteral("generator|%1|%2")
                   .arg(name, db.queryValue(QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(name)).toString());
    }
    // Views are left out here: their source is already in the table lines.
    const DbResult tables = db.query(QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"));
    for (int i = 0; i < tables.rowCount(); ++i) {
        const QString table = tables.value(i, 0).toString();
        addRows(db, QStringLiteral("row|") + table, QStringLiteral("SELECT * FROM \"%1\"").arg(table), out);
    }
    // The queries have no ORDER BY, so equal databases may return their rows in different orders.
    std::sort(out.begin(), out.end());
    return out;
}

QString SnapshotDiff(const QStringList& before, const QStringList& after)
{
    QStringList out;
    for (const QString& line : before)
        if (!after.contains(line))
            out << QStringLiteral("- ") + line;
    for (const QString& line : after)
        if (!before.contains(line))
            out << QStringLiteral("+ ") + line;
    // contains() ignores how often a line occurs. With a, a, b before and a, b after, both loops
    // find nothing and the sizes give "line counts differ: 3 / 2".
    if (out.isEmpty() && before.size() != after.size())
        out << QStringLiteral("line counts differ: %1 / %2").arg(before.size()).arg(after.size());
    return out.join(QLatin1Char('\n'));
}
