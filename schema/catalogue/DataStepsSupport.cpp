/*
 * Gives the data steps their shared helpers: reading a single value, asking the Firebird catalogue
 * what exists, filling a column from its older copy and drawing record keys. The lookups all go
 * through FirstValue, and the copy and the key draw ask ColumnExists first, so a schema lacking a
 * column is skipped rather than queried. Nothing is cached here; the state that lasts is in the
 * database, above all the SEQUENCES counters, which move on even if the caller then gives up its
 * statement.
 */
#include "schema/catalogue/DataStepsSupport.h"

#include <algorithm>

namespace datasteps {

// An invalid result can mean a failed query or no rows; a caller that must tell them apart passes
// ok, as AddReports does before it treats a definition as missing.
QVariant FirstValue(SchemaContext& ctx, const QString& sql, const QVariantMap& params, bool* ok)
{
    bool good = false;
    const QList<QVariantList> rows = ctx.rows(sql, params, &good);
    if (ok)
        *ok = good;
    if (!good || rows.isEmpty() || rows.first().isEmpty())
        return QVariant();
    return rows.first().first();
}

// The name is matched exactly as stored, so unquoted tables need upper case. A failed query also
// reads as absent, since ok is not asked for.
bool TableExists(SchemaContext& ctx, const QString& table)
{
    return FirstValue(ctx,
                      QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$RELATION_NAME = :T"),
                      {{QStringLiteral("T"), table}})
        .isValid();
}

bool ColumnExists(SchemaContext& ctx, const QString& table, const QString& column)
{
    return FirstValue(ctx,
                      QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                     "AND RDB$FIELD_NAME = :C"),
                      {{QStringLiteral("T"), table}, {QStringLiteral("C"), column}})
        .isValid();
}

bool ConstraintExists(SchemaContext& ctx, const QString& table, const QString& constraint)
{
    return FirstValue(ctx,
                      QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = :T "
                                     "AND RDB$CONSTRAINT_NAME = :N"),
                      {{QStringLiteral("T"), table}, {QStringLiteral("N"), constraint}})
        .isValid();
}

// Only rows still NULL are filled, so a rerun keeps values set since. For a column QTY the source
// is QTYOLD.
void CopyFromOldColumn(SchemaContext& ctx, const QString& table, const QString& column)
{
    const QString old = column + QStringLiteral("OLD");
    if (!ColumnExists(ctx, table, old) || !ColumnExists(ctx, table, column))
        return;
    // Names are the catalogue's own constants, never data.
    ctx.run(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL AND %3 IS NOT NULL").arg(table, column, old));
}

// Returns a key above zero, or 0 after logging. The seed counts only when no active counter row
// exists: with column maxima 40 and 57, the row is created at 58 and 58 is returned; the next draw
// updates it to 59.
qlonglong DrawKey(SchemaContext& ctx, const QString& keyName, const QStringList& seedColumns)
{
    qlonglong highest = 0;
    for (const QString& seed : seedColumns) {
        const QString table = seed.section(QLatin1Char('.'), 0, 0);
        const QString column = seed.section(QLatin1Char('.'), 1, 1);
        if (!ColumnExists(ctx, table, column))
            continue;
        // MAX over an empty table yields NULL, which converts to 0 and leaves the highest
        // unchanged.
        const QVariant top = FirstValue(ctx, QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table));
        if (top.isValid())
            highest = std::max(highest, top.toLongLong());
    }

    // The increment runs in an autonomous transaction: it is committed the moment
    // the value is read, whatever happens to the statement around it, and a
    // terminal that drew the same key meanwhile (a conflict on Firebird 3 even in
    // read committed) only makes this loop go round again.
    static const QString kDraw = QStringLiteral(
        "EXECUTE BLOCK (KEYNAME VARCHAR(60) = :KEYNAME, SEED INTEGER = :SEED) RETURNS (KEYVALUE INTEGER) AS "
        "DECLARE TRIES INTEGER = 0; "
        "BEGIN "
        "  KEYVALUE = NULL; "
        "  WHILE (KEYVALUE IS NULL AND TRIES < 50) DO "
        "  BEGIN "
        "    TRIES = TRIES + 1; "
        "    BEGIN "
        "      IN AUTONOMOUS TRANSACTION DO "
        "      BEGIN "
        "        UPDATE SEQUENCES SET SEQ_VALUE = COALESCE(SEQ_VALUE, 0) + 1 "
        "         WHERE SEQ_STATUS = 'A' AND SEQ_NAME = :KEYNAME RETURNING SEQ_VALUE INTO :KEYVALUE; "
        "        IF (ROW_COUNT = 0) THEN "
        "        BEGIN "
        "          INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER) "
        "          VALUES (:KEYNAME, 1, 1, 99999999, :SEED, 'A', 'ADM'); "
        "          KEYVALUE = :SEED; "
        "        END "
        "      END "
        "      WHEN GDSCODE update_conflict, GDSCODE deadlock, GDSCODE lock_conflict DO KEYVALUE = NULL; "
        "    END "
        "  END "
        "  SUSPEND; "
        "END");
    const QVariant value = FirstValue(ctx, kDraw, {{QStringLiteral("KEYNAME"), keyName}, {QStringLiteral("SEED"), highest + 1}});
    // After 50 conflicting tries the block still returns a row, holding NULL, which becomes 0 here
    // and is logged as a failure.
    const qlonglong key = value.isValid() ? value.toLongLong() : 0;
    if (key <= 0)
        ctx.log(QStringLiteral("Erro na Atualização da SEQUENCES %1").arg(keyName));
    return key;
}

} // namespace datasteps
