#include "schema/SchemaRoutines.h"

#include "schema/SchemaSession.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaTypes.h"

#include "platform/db/DbResult.h"

#include <QRegularExpression>

// Table and column names reach these statements from the compiled-in step list,
// whose reader admits only upper-case names, never from user input; the names
// compared in the system tables are bound as parameters.

namespace {

const QString kTableExists = QStringLiteral(
    "SELECT 1 FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$RELATION_NAME = :T");

const QString kColumn = QStringLiteral(
    "SELECT RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_PRECISION, "
    "F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) "
    "FROM RDB$RELATION_FIELDS RF "
    "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND R.RDB$SYSTEM_FLAG = 0 "
    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "WHERE RF.RDB$RELATION_NAME = :T AND RF.RDB$FIELD_NAME = :C");

const QString kPkSegments = QStringLiteral(
    "SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C "
    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
    "WHERE C.RDB$RELATION_NAME = :T AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'");

// The foreign keys of T whose unique key belongs to R, one row per column of their
// own index.
const QString kFkSegments = QStringLiteral(
    "SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C "
    "JOIN RDB$REF_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
    "JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ "
    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
    "WHERE C.RDB$RELATION_NAME = :T AND C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' AND U.RDB$RELATION_NAME = :R");

struct ColumnInfo {
    bool exists = false;
    bool notNull = false;
    QString type;        // canonical
    QString defaultExpr; // what follows DEFAULT; empty when the column has none
};

QVariantMap tc(const QString& table, const QString& column = QString())
{
    QVariantMap m{{QStringLiteral("T"), table}};
    if (!column.isNull())
        m.insert(QStringLiteral("C"), column);
    return m;
}

void routineFailure(SchemaSession& s, const char* routine)
{
    s.log(QStringLiteral("Erro ao Executar %1( %2)").arg(QLatin1String(routine), s.lastError()));
}

bool tableExists(SchemaSession& s, const QString& table, bool* ok)
{
    DbResult r;
    *ok = s.catalogue(kTableExists, tc(table), r, nullptr);
    return *ok && !r.isEmpty();
}

ColumnInfo columnInfo(SchemaSession& s, const QString& table, const QString& column, bool* ok)
{
    ColumnInfo c;
    DbResult r;
    *ok = s.catalogue(kColumn, tc(table, column), r, nullptr);
    if (!*ok || r.isEmpty())
        return c;
    c.exists = true;
    c.notNull = r.value(0, 0).toInt() == 1 || r.value(0, 1).toInt() == 1;
    c.type = CanonicalFieldType(r.value(0, 2), r.value(0, 3), r.value(0, 4), r.value(0, 5), r.value(0, 6));
    static const QRegularExpression lead(QStringLiteral("^\\s*DEFAULT\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString def = r.value(0, 7).toString();
    def.remove(lead);
    c.defaultExpr = def.trimmed();
    return c;
}

// Gives every row whose key column is null a key of its own: the counter of the
// column's name in SEQUENCES, raised first above every key the table holds, is drawn
// once per row in one statement, so a row either gets its key together with the
// counter or nothing changes.
void fillKeys(SchemaSession& s, const QString& table, const QString& column)
{
    const QString sql = QStringLiteral(
        "EXECUTE BLOCK (KEYNAME VARCHAR(60) = :KEYNAME) RETURNS (FILLED INTEGER) AS "
        "DECLARE DBK CHAR(8) CHARACTER SET OCTETS; "
        "DECLARE NEXTKEY BIGINT; "
        "DECLARE COUNTER BIGINT; "
        "BEGIN "
        "  FILLED = 0; "
        "  SELECT COALESCE(MAX(%2), 0) FROM %1 INTO :NEXTKEY; "
        "  SELECT MAX(SEQ_VALUE) FROM SEQUENCES WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :KEYNAME INTO :COUNTER; "
        "  IF (COUNTER > NEXTKEY) THEN NEXTKEY = COUNTER; "
        "  FOR SELECT RDB$DB_KEY FROM %1 WHERE %2 IS NULL ORDER BY RDB$DB_KEY INTO :DBK DO "
        "  BEGIN "
        "    NEXTKEY = NEXTKEY + 1; "
        "    UPDATE %1 SET %2 = :NEXTKEY WHERE RDB$DB_KEY = :DBK; "
        "    FILLED = FILLED + 1; "
        "  END "
        "  IF (FILLED > 0) THEN "
        "  BEGIN "
        "    UPDATE SEQUENCES SET SEQ_VALUE = :NEXTKEY WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :KEYNAME; "
        "    IF (ROW_COUNT = 0) THEN "
        "      INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER) "
        "      VALUES (:KEYNAME, 1, 1, 99999999, :NEXTKEY, 'A', 'ADM'); "
        "  END "
        "  SUSPEND; "
        "END")
                            .arg(table, column);
    bool ok = false;
    const QList<QVariantList> r = s.rows(sql, {{QStringLiteral("KEYNAME"), column}}, &ok);
    if (ok && !r.isEmpty() && !r.first().isEmpty() && r.first().first().toLongLong() > 0)
        s.log(QStringLiteral("Chave %1.%2 preenchida em %3 linha(s) que não tinham valor")
                  .arg(table, column)
                  .arg(r.first().first().toLongLong()));
}

QStringList names(const DbResult& r)
{
    QStringList out;
    for (int i = 0; i < r.rowCount(); ++i)
        out << r.value(i, 0).toString().trimmed();
    return out;
}

bool intersects(const QStringList& a, const QStringList& b)
{
    for (const QString& x : a)
        if (b.contains(x))
            return true;
    return false;
}

} // namespace

void AddTable(SchemaSession& s, const QString& table)
{
    bool ok = false;
    const bool exists = tableExists(s, table, &ok);
    if (!ok) {
        routineFailure(s, "AddTable");
        return;
    }
    if (!exists)
        s.run(QStringLiteral("CREATE TABLE %1 (SYS_DATE DATE DEFAULT CURRENT_DATE NOT NULL )").arg(table));
}

void AddFieldTable(SchemaSession& s, const QString& table, const QString& column, const QString& typeText,
                   const QString& movedTo)
{
    bool ok = false;
    const ColumnInfo c = columnInfo(s, table, column, &ok);
    if (!ok) {
        routineFailure(s, "AddFieldTable");
        return;
    }
    if (c.exists)
        return;
    if (!movedTo.isEmpty()) {
        const ColumnInfo target = columnInfo(s, table, movedTo, &ok);
        if (!ok) {
            routineFailure(s, "AddFieldTable");
            return;
        }
        if (target.exists)
            return;
    }
    const QString type = FirebirdTypeText(typeText);
    if (TypeTextHasNotNull(type) && !TypeTextHasDefault(type)) {
        // The server refuses a NOT NULL column without default on a table with rows;
        // the rows get a neutral value first so the column can carry the flag.
        const QString zero = ZeroValueLiteral(CanonicalTypeText(type));
        DbResult any;
        const bool hasRows = !zero.isEmpty()
            && s.catalogue(QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(table), {}, any, nullptr, false)
            && !any.isEmpty();
        if (hasRows) {
            // Each statement commits by itself: the column is added, filled and flagged
            // under a name of its own and takes its name last, in one statement. A run
            // cut short on the way leaves only that name, which the next run drops and
            // does again, never the column itself without its flag.
            DropPendingColumns(s, table);
            const bool done =
                s.run(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, kPendingColumn, TypeTextWithoutNotNull(type)))
                && s.run(QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, kPendingColumn, zero))
                && s.run(QStringLiteral("ALTER TABLE %1 ALTER %2 SET NOT NULL").arg(table, kPendingColumn))
                && s.run(QStringLiteral("ALTER TABLE %1 ALTER %2 TO %3").arg(table, kPendingColumn, column));
            if (!done)
                DropPendingColumns(s, table);
            return;
        }
    }
    s.run(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, type));
}

void DropPendingColumns(SchemaSession& s, const QString& table)
{
    DbResult r;
    const QString sql = QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = :C");
    const bool read = table.isEmpty()
        ? s.catalogue(sql, {{QStringLiteral("C"), kPendingColumn}}, r, nullptr)
        : s.catalogue(sql + QStringLiteral(" AND RDB$RELATION_NAME = :T"), tc(table, kPendingColumn), r, nullptr);
    if (!read) {
        routineFailure(s, "AddFieldTable");
        return;
    }
    for (const QString& t : names(r))
        s.run(QStringLiteral("ALTER TABLE %1 DROP %2").arg(t, kPendingColumn));
}

void AddFieldPkTable(SchemaSession& s, const QString& table, const QString& columns)
{
    DbResult r;
    if (!s.catalogue(kPkSegments, tc(table), r, nullptr)) {
        routineFailure(s, "AddFieldPkTable");
        return;
    }
    // A key the server named itself (INTEG_...) counts as well: only what it covers
    // matters.
    if (intersects(SplitColumnList(columns), names(r)))
        return;
    s.run(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY ( %2 )").arg(table, columns));
}

std::optional<QString> ForeignKeyName(const QString& table, const QString& columns, const QString& refTable)
{
    const QString cols = SplitColumnList(columns).join(QStringLiteral(", "));
    std::optional<QString> name;
    if (cols == QLatin1String("PSP_ID, POS_ID, PST_ID") && refTable == QLatin1String("POINTSALEXPAYMENT"))
        name = QStringLiteral("FK_POINTSALEXPAYT");
    else if (table == QLatin1String("INVOICERETURN") && cols == QLatin1String("DVS_ID"))
        name = QStringLiteral("FK_DVSID_") + refTable.left(5);
    else if (cols == QLatin1String("ACR_ID_LINK") || cols == QLatin1String("ACP_ID_LINK") || cols == QLatin1String("DVC_ID")
             || table == QLatin1String("ITEMPOINTSALE") || table == QLatin1String("POINTSALEXPAYMENT")
             || table == QLatin1String("PRODUCTXSTOCK"))
        name.reset();
    else
        name = QStringLiteral("FK_%1_%2").arg(table, refTable.left(5));
    // These two keep apart from the same tables' keys to DRIVEMANIFEST and DRIVESALE.
    if (table == QLatin1String("ITEMDRIVEMANIFEST") && refTable == QLatin1String("DRIVESALE"))
        name = QStringLiteral("FK_ITEMDRIVEMANIFEST_") + refTable.left(3);
    if (table == QLatin1String("ACCOUNTRECEIVABLE") && refTable == QLatin1String("DRIVESERVICE"))
        name = QStringLiteral("FK_ACCOUNTRECEIVABLE_") + refTable.mid(2, 8);
    return name;
}

void AddFieldFkTable(SchemaSession& s, const QString& table, const QString& columns, const QString& refTable,
                     const QString& refColumns)
{
    const std::optional<QString> name = ForeignKeyName(table, columns, refTable);
    if (!name)
        return;
    DbResult r;
    if (!s.catalogue(kFkSegments, {{QStringLiteral("T"), table}, {QStringLiteral("R"), refTable}}, r, nullptr)) {
        routineFailure(s, "AddFieldFkTable");
        return;
    }
    if (intersects(SplitColumnList(columns), names(r)))
        return;
    s.run(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (%5)")
              .arg(table, *name, columns, refTable, refColumns));
}

void RenameFieldTable(SchemaSession& s, const QString& table, const QString& oldName, const QString& newName,
                      const QString& earlierType)
{
    bool ok = false;
    const ColumnInfo target = columnInfo(s, table, newName, &ok);
    if (!ok) {
        routineFailure(s, "AddFieldModify");
        return;
    }
    if (target.exists)
        return;
    if (!earlierType.isEmpty()) {
        const ColumnInfo source = columnInfo(s, table, oldName, &ok);
        if (!ok) {
            routineFailure(s, "AddFieldModify");
            return;
        }
        if (!source.exists || source.type != CanonicalTypeText(earlierType))
            return;
    }
    s.run(QStringLiteral("ALTER TABLE %1 ALTER %2 TO %3").arg(table, oldName, newName));
}

void AddFieldModify(SchemaSession& s, const QString& table, const QString& column, const QString& typeText)
{
    bool ok = false;
    const ColumnInfo c = columnInfo(s, table, column, &ok);
    if (!ok) {
        routineFailure(s, "AddFieldModify");
        return;
    }
    const QString type = FirebirdTypeText(typeText);
    // Same type: nothing to change, and a rerun of an up-to-date database sends no
    // DDL at all.
    if (c.exists && c.type == CanonicalTypeText(type))
        return;
    s.run(QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE %3").arg(table, column, type));
}

// Firebird 3 refuses writes to the system tables: the flag is changed with the
// server's own statements.
void DropNotNullField(SchemaSession& s, const QString& table, const QString& column)
{
    bool ok = false;
    const ColumnInfo c = columnInfo(s, table, column, &ok);
    if (ok && (!c.exists || !c.notNull))
        return;
    s.run(QStringLiteral("ALTER TABLE %1 ALTER %2 DROP NOT NULL").arg(table, column));
}

void SetNotNullField(SchemaSession& s, const QString& table, const QString& column, NullFill fill)
{
    bool ok = false;
    const ColumnInfo c = columnInfo(s, table, column, &ok);
    if (ok && (!c.exists || c.notNull))
        return;
    QString value = c.defaultExpr;
    if (value.isEmpty() && fill == NullFill::Neutral)
        value = ZeroValueLiteral(c.type);
    if (fill == NullFill::Keys)
        fillKeys(s, table, column);
    else if (!value.isEmpty() && fill != NullFill::None)
        s.run(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL").arg(table, column, value));
    if (ok) {
        DbResult nulls;
        if (s.catalogue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL").arg(table, column), {}, nulls, nullptr,
                        false)
            && !nulls.isEmpty() && nulls.value(0, 0).toLongLong() > 0) {
            // The server would refuse the flag; the rows are left for someone who knows
            // what they should hold.
            s.log(QStringLiteral("Coluna %1.%2 com %3 linha(s) sem valor: NOT NULL não aplicado")
                      .arg(table, column)
                      .arg(nulls.value(0, 0).toLongLong()));
            return;
        }
    }
    s.run(QStringLiteral("ALTER TABLE %1 ALTER %2 SET NOT NULL").arg(table, column));
}
