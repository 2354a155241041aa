/*
 * Gives schema tests a throwaway database and turns what is in a database into lists of text lines
 * that can be compared. ScratchDb owns the file path, the connection and a session built on that
 * connection, and reports SQL errors as test failures instead of letting them escape. The snapshot
 * functions read the system tables and the user rows, and sort wherever the server promises no
 * order, so that equal content gives equal lines. Difference then words a mismatch between two
 * such lists, and DefinitionsIgnoringPositions takes a metadata snapshot and removes the column
 * order from it.
 */
#include "schema/tests/SchemaTestSupport.h"

#include "core/base/testsupport/IniDatabaseSection.h"
#include "platform/base/Money.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// NULL gets a text of its own because toString would make it look like an empty string. Bytes
// become hex, so 01 AB reads "01ab". Money is not a built-in type, so it is recognised by its
// metatype.
QString text(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toHex());
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toPlain(4);
    return v.toString();
}

// Cells are trimmed, so the blank padding of CHAR columns does not count as a difference. Rows
// come in the order the server gives them; callers that compare have to sort.
QStringList rowsOf(DbConnection& db, const QString& sql, const QString& prefix)
{
    QStringList out;
    const DbResult r = db.query(sql);
    for (int i = 0; i < r.rowCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < r.columnCount(); ++c)
            cells << text(r.value(i, c)).trimmed();
        out << prefix + cells.join(QLatin1Char('|'));
    }
    return out;
}

// Names in the system tables can come padded with blanks, which would break lookups by name. A
// NULL gives an empty string, which typeText relies on for columns without a character set.
QString name(const QVariant& v)
{
    return v.toString().trimmed();
}

// Default and computed sources as one line with single blanks, so that the layout of
// the statement that made the column does not count.
QString sourceText(const QVariant& v)
{
    return v.toString().simplified();
}

// Rebuilds the SQL type of row i from Firebird's numeric type codes. The query must supply the
// aliases FTYPE, FSUB, FPREC, FSCALE, FCHARSET, FCHARLEN, FSEGMENT and FLEN. For example, type 16
// with subtype 1, precision 15 and scale -2 gives NUMERIC(15,2).
QString typeText(const DbResult& r, int i)
{
    const int type = r.value(i, "FTYPE").toInt();
    const int sub = r.value(i, "FSUB").toInt();
    const int precision = r.value(i, "FPREC").toInt();
    // Firebird stores the scale as a negative power of ten, so two decimals are -2 there.
    const int scale = -r.value(i, "FSCALE").toInt();
    const QString charset = name(r.value(i, "FCHARSET"));
    const auto withCharset = [&](const QString& t) {
        return charset.isEmpty() ? t : t + QStringLiteral(" CHARACTER SET ") + charset;
    };
    const bool exact = type == 7 || type == 8 || type == 16;
    // NUMERIC and DECIMAL are stored as integers, so this must come before the switch, which would
    // name them SMALLINT, INTEGER or BIGINT. A scaled column with subtype 0 is written as DECIMAL.
    if (exact && (sub == 1 || sub == 2 || scale > 0))
        return QStringLiteral("%1(%2,%3)").arg(sub == 1 ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL")).arg(precision).arg(scale);
    switch (type) {
    case 7: return QStringLiteral("SMALLINT");
    case 8: return QStringLiteral("INTEGER");
    case 16: return QStringLiteral("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    // Length in characters, not the stored bytes, which grow with a multi-byte character set.
    case 14: return withCharset(QStringLiteral("CHAR(%1)").arg(r.value(i, "FCHARLEN").toInt()));
    case 37: return withCharset(QStringLiteral("VARCHAR(%1)").arg(r.value(i, "FCHARLEN").toInt()));
    case 261: {
        const QString blob = QStringLiteral("BLOB SUB_TYPE %1 SEGMENT SIZE %2").arg(sub).arg(r.value(i, "FSEGMENT").toInt());
        return sub == 1 ? withCharset(blob) : blob;
    }
    default:
        // An unknown type keeps its raw numbers, so two such columns that differ still give
        // different lines.
        return QStringLiteral("TYPE %1 SUB_TYPE %2 LENGTH %3 SCALE %4").arg(type).arg(sub).arg(r.value(i, "FLEN").toInt()).arg(scale);
    }
}

} // namespace

ScratchDb::ScratchDb(const QString& hint)
    : m_path(TestEnv::createDatabase(hint))
{
    m_db = std::make_unique<DbConnection>(ScratchDbParams(m_path));
    m_session = std::make_unique<SchemaSession>(*m_db);
}

// Works on a copy, so the source file is never changed by a test. The target path must not exist
// yet, because QFile::copy does not overwrite.
ScratchDb::ScratchDb(const QString& hint, const QString& sourceFile)
    : m_path(TestEnv::newDatabasePath(hint))
{
    // A constructor cannot use the ASSERT macros, which return from the function; the failure is
    // recorded and the code goes on to open the path.
    if (!QFile::copy(sourceFile, m_path))
        ADD_FAILURE() << "cannot copy " << sourceFile.toStdString() << " to " << m_path.toStdString();
    m_db = std::make_unique<DbConnection>(ScratchDbParams(m_path));
    m_session = std::make_unique<SchemaSession>(*m_db);
}

// No column is required and no key is declared, so rows with a NULL value and several rows of one
// name can be inserted.
void CreateSequencesTable(ScratchDb& db)
{
    db.exec(QStringLiteral("CREATE TABLE SEQUENCES (SEQ_NAME VARCHAR(60), SEQ_CTRLNBR INTEGER, SEQ_START INTEGER, "
                           "SEQ_END INTEGER, SEQ_VALUE INTEGER, SEQ_STATUS CHAR(1) DEFAULT 'A', SEQ_REGDATE DATE, "
                           "SEQ_REGUSER VARCHAR(20))"));
}

// A DbError becomes a non-fatal failure that carries the statement, and the test runs on. Later
// checks can therefore fail as a consequence of the first one.
void ScratchDb::exec(const QString& sql)
{
    try {
        m_db->executeDirect(sql);
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << ": " << e.message().toStdString();
    }
}

// First cell of the first row. No row gives an empty string while a NULL cell gives "<null>", so a
// test can tell the two apart; a failed query also returns empty but records a failure.
QString ScratchDb::value(const QString& sql)
{
    try {
        const DbResult r = m_db->query(sql);
        if (r.isEmpty())
            return QString();
        return text(r.value(0, 0)).trimmed();
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << ": " << e.message().toStdString();
        return QString();
    }
}

// The session works on the connection, so it goes before the close and a new one is made after the
// open. The DbConnection object itself stays the same, and references to it remain valid.
void ScratchDb::reopen()
{
    m_session.reset();
    m_db->close();
    m_db->open(ScratchDbParams(m_path));
    m_session = std::make_unique<SchemaSession>(*m_db);
}

// A flat picture, one tagged line per column, key column, index column and procedure. The queries
// set no order, so the whole list is sorted at the end. Only the names of procedures are taken, so
// a changed body does not show.
QStringList MetadataPicture(DbConnection& db)
{
    QStringList out;
    out += rowsOf(db,
                  QStringLiteral("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, "
                                 "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, "
                                 "COALESCE(RF.RDB$NULL_FLAG, 0), CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(200)) "
                                 "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE R.RDB$SYSTEM_FLAG = 0"),
                  QStringLiteral("column "));
    // The outer join keeps a constraint even if no index segment is found for it. Constraints of
    // other types, such as CHECK, are filtered out.
    out += rowsOf(db,
                  QStringLiteral("SELECT C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_NAME, C.RDB$CONSTRAINT_TYPE, S.RDB$FIELD_NAME, "
                                 "S.RDB$FIELD_POSITION FROM RDB$RELATION_CONSTRAINTS C LEFT JOIN RDB$INDEX_SEGMENTS S "
                                 "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$CONSTRAINT_TYPE IN "
                                 "('PRIMARY KEY', 'FOREIGN KEY', 'UNIQUE')"),
                  QStringLiteral("constraint "));
    // An index on an expression has no segments and so gives no line here; MetadataSnapshot does
    // list those.
    out += rowsOf(db,
                  QStringLiteral("SELECT I.RDB$RELATION_NAME, I.RDB$INDEX_NAME, S.RDB$FIELD_NAME, S.RDB$FIELD_POSITION "
                                 "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                 "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0"),
                  QStringLiteral("index "));
    out += rowsOf(db, QStringLiteral("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                  QStringLiteral("procedure "));
    std::sort(out.begin(), out.end());
    return out;
}

QStringList DatabasePicture(DbConnection& db)
{
    QStringList out = MetadataPicture(db);
    // Views are left out, since their rows come from the tables.
    const DbResult tables = db.query(QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"));
    for (int i = 0; i < tables.rowCount(); ++i) {
        const QString t = tables.value(i, 0).toString().trimmed();
        QStringList rows = rowsOf(db, QStringLiteral("SELECT * FROM %1").arg(t), QStringLiteral("row %1 ").arg(t));
        // Sorted within the table because a SELECT without ORDER BY has no fixed row order.
        std::sort(rows.begin(), rows.end());
        out += rows;
    }
    return out;
}

// Removes the old file before anything else, so an empty `database` means that no ini file is
// there at all.
void WriteZafirantaIni(const QString& database)
{
    const QString path = TestEnv::home() + QStringLiteral("/Zafiranta.ini");
    QFile::remove(path);
    if (database.isEmpty())
        return;
    WriteIniDatabaseSection(path, database, QStringLiteral("masterkey"));
}

QString FixtureDir(const QString& name)
{
    return QStringLiteral(TIVRA_SCHEMA_TEST_DIR "/") + name;
}

// Every user table and view with its columns, keys, unique constraints and indexes,
// one block per relation in name order, read from the system tables.
QStringList MetadataSnapshot(DbConnection& db)
{
    // Index name to its columns. The query orders by field position because (A, B) and (B, A) are
    // different keys, and the lines are appended as they come.
    QHash<QString, QStringList> segments;
    const DbResult seg = db.query(QStringLiteral(
        "SELECT RDB$INDEX_NAME AS IDX, RDB$FIELD_NAME AS FLD FROM RDB$INDEX_SEGMENTS ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION"));
    for (int i = 0; i < seg.rowCount(); ++i)
        segments[name(seg.value(i, 0))] << name(seg.value(i, 1));
    const auto columnsOf = [&](const QVariant& index) { return segments.value(name(index)).join(QStringLiteral(", ")); };

    QMap<QString, QStringList> blocks; // relation -> lines after its heading
    const DbResult rel = db.query(QStringLiteral(
        "SELECT RDB$RELATION_NAME, IIF(RDB$VIEW_BLR IS NULL, 'TABLE', 'VIEW') FROM RDB$RELATIONS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    QHash<QString, QString> kinds;
    for (int i = 0; i < rel.rowCount(); ++i) {
        kinds.insert(name(rel.value(i, 0)), name(rel.value(i, 1)));
        // The bare access creates an empty block, so the relation gets its heading even if no line
        // is added later.
        blocks[name(rel.value(i, 0))];
    }

    // A default set on the column wins over the one of its domain, and NOT NULL is looked up the
    // same way. The character set is asked for only where the type has one. The order by field
    // position is needed by the counter below.
    const DbResult col = db.query(QStringLiteral(
        "SELECT RF.RDB$RELATION_NAME AS REL, RF.RDB$FIELD_NAME AS FLD, F.RDB$FIELD_TYPE AS FTYPE, "
        "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) AS FSUB, F.RDB$FIELD_LENGTH AS FLEN, COALESCE(F.RDB$FIELD_PRECISION, 0) AS FPREC, "
        "COALESCE(F.RDB$FIELD_SCALE, 0) AS FSCALE, F.RDB$CHARACTER_LENGTH AS FCHARLEN, F.RDB$SEGMENT_LENGTH AS FSEGMENT, "
        "IIF(F.RDB$FIELD_TYPE IN (14, 37) OR (F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE = 1), CS.RDB$CHARACTER_SET_NAME, NULL) AS FCHARSET, "
        "COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) AS DEF, F.RDB$COMPUTED_SOURCE AS COMPUTED, "
        "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) AS NOTNULL "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION"));
    // Positions are counted afresh from 1 per table instead of taken from the system table, so
    // gaps in the stored numbers do not show. The third column of a table starts with "  003 ".
    QHash<QString, int> position;
    for (int i = 0; i < col.rowCount(); ++i) {
        const QString table = name(col.value(i, "REL"));
        QString line = QStringLiteral("  %1 %2 %3")
                           .arg(++position[table], 3, 10, QLatin1Char('0'))
                           .arg(name(col.value(i, "FLD")), typeText(col, i));
        if (col.value(i, "COMPUTED").isValid())
            line += QStringLiteral(" COMPUTED ") + sourceText(col.value(i, "COMPUTED"));
        if (col.value(i, "DEF").isValid())
            line += QLatin1Char(' ') + sourceText(col.value(i, "DEF"));
        if (col.value(i, "NOTNULL").toInt() == 1)
            line += QStringLiteral(" NOT NULL");
        blocks[table] << line;
    }

    QMap<QString, QStringList> keys;
    // Only foreign keys have a row in RDB$REF_CONSTRAINTS; U is the constraint they refer to, and
    // its index leads to the referenced columns. For other constraints those fields are NULL.
    const DbResult con = db.query(QStringLiteral(
        "SELECT C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_NAME, C.RDB$CONSTRAINT_TYPE, C.RDB$INDEX_NAME, "
        "U.RDB$RELATION_NAME, U.RDB$INDEX_NAME, RC.RDB$UPDATE_RULE, RC.RDB$DELETE_RULE "
        "FROM RDB$RELATION_CONSTRAINTS C "
        "LEFT JOIN RDB$REF_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ "
        "WHERE C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')"));
    for (int i = 0; i < con.rowCount(); ++i) {
        const QString type = name(con.value(i, 2));
        QString line = QStringLiteral("  %1 %2 (%3)").arg(type, name(con.value(i, 1)), columnsOf(con.value(i, 3)));
        if (type == QLatin1String("FOREIGN KEY")) {
            line += QStringLiteral(" REFERENCES %1 (%2)").arg(name(con.value(i, 4)), columnsOf(con.value(i, 5)));
            // RESTRICT is what Firebird stores when no action was given, so only other rules are
            // written out.
            for (const auto& [rule, value] : {std::pair{"UPDATE", name(con.value(i, 6))}, std::pair{"DELETE", name(con.value(i, 7))}})
                if (value != QLatin1String("RESTRICT"))
                    line += QStringLiteral(" ON %1 %2").arg(QLatin1String(rule), value);
        }
        // Primary key first, then unique constraints, then foreign keys, each by name.
        const QString order = type == QLatin1String("PRIMARY KEY") ? QStringLiteral("1") : type == QLatin1String("UNIQUE") ? QStringLiteral("2") : QStringLiteral("3");
        // The leading digit exists for sorting alone and is cut off again when the lines are put
        // out.
        keys[name(con.value(i, 0))] << order + line;
    }

    // Indexes a constraint made are described by the constraint.
    const DbResult idx = db.query(QStringLiteral(
        "SELECT I.RDB$RELATION_NAME, I.RDB$INDEX_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), COALESCE(I.RDB$INDEX_TYPE, 0), "
        "COALESCE(I.RDB$INDEX_INACTIVE, 0), I.RDB$EXPRESSION_SOURCE FROM RDB$INDICES I "
        "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C "
        "WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME)"));
    for (int i = 0; i < idx.rowCount(); ++i) {
        QString line = QStringLiteral("  %1%2INDEX %3 ")
                           .arg(idx.value(i, 2).toInt() == 1 ? QStringLiteral("UNIQUE ") : QString(),
                                idx.value(i, 3).toInt() == 1 ? QStringLiteral("DESCENDING ") : QString(), name(idx.value(i, 1)));
        // An index on an expression has no columns to list, so its source text stands in their
        // place.
        line += idx.value(i, 5).isValid() ? QStringLiteral("COMPUTED BY ") + sourceText(idx.value(i, 5))
                                          : QStringLiteral("(%1)").arg(columnsOf(idx.value(i, 1)));
        if (idx.value(i, 4).toInt() == 1)
            line += QStringLiteral(" INACTIVE");
        // Digit 4 places the plain indexes after all constraints.
        keys[name(idx.value(i, 0))] << QStringLiteral("4") + line;
    }

    QStringList out;
    // QMap iterates in key order, which gives the relations by name. Columns keep their table
    // order; only keys and indexes are sorted, by digit first and then by text.
    for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
        out << kinds.value(it.key()) + QLatin1Char(' ') + it.key();
        out += it.value();
        QStringList k = keys.value(it.key());
        std::sort(k.begin(), k.end());
        for (const QString& l : k)
            out << l.mid(1);
    }
    return out;
}

QStringList UserTables(DbConnection& db)
{
    QStringList out;
    const DbResult r = db.query(QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
        "ORDER BY RDB$RELATION_NAME"));
    for (int i = 0; i < r.rowCount(); ++i)
        out << name(r.value(i, 0));
    return out;
}

// Stricter than text(): nothing is trimmed and dates and times are in ISO form. 17 digits for a
// double and 9 for a float are enough to tell any two different values apart.
QString CellText(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Float: return QString::number(v.toFloat(), 'g', 9);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: return v.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODateWithMs);
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toPlain(4);
    QString s = v.toString();
    // One row per line, cells kept apart.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('|'), QStringLiteral("\\|"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return s;
}

// Every row of every user table as "TABLE COL=value|COL=value...", the rows of each
// table sorted, with `masked` columns ("TABLE.COLUMN") left out.
QStringList TableRows(DbConnection& db, const QSet<QString>& masked)
{
    QStringList out;
    for (const QString& t : UserTables(db)) {
        const DbResult r = db.query(QStringLiteral("SELECT * FROM %1").arg(t));
        QStringList rows;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            // A masked column drops out with its name, and before the rows are sorted, so its
            // values cannot change the order either. The match is exact, including case.
            for (int c = 0; c < r.columnCount(); ++c)
                if (!masked.contains(t + QLatin1Char('.') + r.columns()[c].name))
                    cells << r.columns()[c].name + QLatin1Char('=') + CellText(r.value(i, c));
            rows << t + QLatin1Char(' ') + cells.join(QLatin1Char('|'));
        }
        std::sort(rows.begin(), rows.end());
        out += rows;
    }
    return out;
}

// The lines only one side has, in their order, for a readable failure.
std::string Difference(const QStringList& expected, const QStringList& actual, int limit)
{
    // Sets make the lookup quick but ignore how often a line occurs; the size check below covers
    // repeated lines. Call this only for lists that differ, since two equal lists would be
    // reported as being in another order.
    const QSet<QString> e(expected.cbegin(), expected.cend());
    const QSet<QString> a(actual.cbegin(), actual.cend());
    QStringList out;
    for (const QString& l : expected)
        if (!a.contains(l))
            out << QStringLiteral("- ") + l;
    for (const QString& l : actual)
        if (!e.contains(l))
            out << QStringLiteral("+ ") + l;
    if (out.isEmpty() && expected.size() != actual.size())
        out << QStringLiteral("(the same lines, %1 against %2: a line repeated)").arg(expected.size()).arg(actual.size());
    else if (out.isEmpty())
        out << QStringLiteral("(the same lines in another order: a column, key or index moved)");
    // The cut happens after both sides are collected: with 30 differences and a limit of 25, the
    // text shows 25 lines and "... 5 more".
    if (out.size() > limit)
        out = out.mid(0, limit) << QStringLiteral("... %1 more").arg(out.size() - limit);
    return out.join(QLatin1Char('\n')).toStdString();
}


// Expects lines as MetadataSnapshot writes them. Columns are sorted within their own relation, so
// two tables with the same columns in another order compare equal, while the order of columns
// inside a key still counts.
QStringList DefinitionsIgnoringPositions(const QStringList& metadataSnapshot)
{
    // Two blanks, three digits and a blank mark a column line; key and index lines have a word
    // after the blanks. The same six characters are cut below, so "  003 A INTEGER" becomes "  A
    // INTEGER".
    static const QRegularExpression column(QStringLiteral("^  \\d{3} "));
    QStringList out;
    QStringList columns;
    const auto flush = [&] {
        std::sort(columns.begin(), columns.end());
        out += columns;
        columns.clear();
    };
    for (const QString& line : metadataSnapshot) {
        if (column.match(line).hasMatch()) {
            columns << QStringLiteral("  ") + line.mid(6);
            continue;
        }
        // Any other line ends the run of columns, which must be written before it to stay under
        // its own heading.
        flush();
        out << line;
    }
    // The last relation may end with its columns, and no further line would flush them.
    flush();
    return out;
}
