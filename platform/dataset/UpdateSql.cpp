/*
 * Turns one change record into parameterised SQL text, and finds in a SELECT the table that such a
 * text would write to. BuildUpdateStatement walks the record's fields by their provider flags,
 * while a Builder collects parameter names, values and value sources. A parameter is registered at
 * the moment its text is made, so clauses have to be built in the order in which they stand in the
 * statement. UpdateTableOf is a small scanner over the text, not an SQL parser. Nothing is kept
 * between calls.
 */
#include "platform/dataset/UpdateSql.h"

#include "platform/dataset/DataSetError.h"


namespace {

// An upper-case name the server takes unquoted.
bool plainIdentifier(const QString& s)
{
    if (s.isEmpty() || s.at(0) < QLatin1Char('A') || s.at(0) > QLatin1Char('Z'))
        return false;
    // Lower-case and accented letters fail too: the server folds unquoted names to upper case and
    // would look for another column.
    for (QChar c : s) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || c == QLatin1Char('_') || c == QLatin1Char('$');
        if (!ok)
            return false;
    }
    return true;
}

QString quoted(const QString& name)
{
    if (plainIdentifier(name))
        return name;
    QString q = name;
    // Inside a quoted name a quote is written twice: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// An aliased field has to be addressed by its table column, not by the name the SELECT gave it;
// without a known origin the field's own name serves.
QString columnOf(const FieldDef& f)
{
    return f.originColumn.isEmpty() ? f.name : f.originColumn;
}

struct Builder {
    UpdateStatement out;

    QString param(QString name, const RecordChange& c, int field, bool old)
    {
        // Every value gets a name of its own, also when two fields share a column.
        const QString base = name;
        // The first free suffix wins: if a column named OLD_K has already taken that name, the old
        // value of K is bound as OLD_K_1.
        for (int n = 1; out.names.contains(name); ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        // The three lists grow together, so one position means the same parameter in each;
        // skipping one of these pushes would bind values to the wrong names.
        out.names << name;
        out.values << (old ? c.oldValue(field) : c.newValue(field));
        out.sources.push_back({field, old});
        return QLatin1Char(':') + name;
    }

    static QString paramName(const QString& column, int index, bool old)
    {
        // A column name that needs quotes cannot follow the colon as it is, so the field index
        // stands in: field 3 gives P3, and OLD_P3 for its old value.
        const QString base = plainIdentifier(column) ? column : QStringLiteral("P%1").arg(index);
        return old ? QStringLiteral("OLD_") + base : base;
    }

    QString where(const RecordChange& c)
    {
        QStringList terms;
        for (int i = 0; i < c.fieldCount(); ++i) {
            const FieldDef& f = c.field(i);
            const bool key = f.providerFlags.testFlag(ProviderFlag::InKey);
            if (!key && !f.providerFlags.testFlag(ProviderFlag::InWhere))
                continue;
            if (!key && IsBlobType(f.type))
                continue; // blobs do not compare
            const QString col = columnOf(f);
            terms << quoted(col) + QStringLiteral(" IS NOT DISTINCT FROM ") + param(paramName(col, i, true), c, i, true);
        }
        // Without any term the UPDATE or DELETE would reach every row of the table. This also
        // happens when the only fields flagged for the clause are non-key blobs.
        if (terms.isEmpty())
            throw DataSetError(QStringLiteral("Não há chave para localizar o registro na tabela %1").arg(c.table));
        return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    }
};

} // namespace

UpdateStatement BuildUpdateStatement(const RecordChange& c, bool readBack)
{
    if (c.table.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("Tabela de atualização não definida"));
    Builder b;
    const QString table = quoted(c.table);
    switch (c.kind) {
    case UpdateKind::Insert: {
        QStringList cols, vals, returned;
        for (int i = 0; i < c.fieldCount(); ++i) {
            const FieldDef& f = c.field(i);
            if (!f.providerFlags.testFlag(ProviderFlag::InUpdate))
                continue;
            const QString col = quoted(columnOf(f));
            if (!c.hasNewValue(i)) {
                if (readBack) {
                    // The column text and the field index are added in pairs, because the returned
                    // values are matched to fields by position alone.
                    returned << col;
                    b.out.returning.push_back(i);
                }
                continue;
            }
            cols << col;
            vals << b.param(Builder::paramName(columnOf(f), i, false), c, i, false);
        }
        // An empty column list is not valid SQL, so a record with no value to write uses this form
        // and still gets its row.
        if (cols.isEmpty())
            b.out.sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES");
        else
            b.out.sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
                        + QStringLiteral(") VALUES (") + vals.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (!returned.isEmpty())
            b.out.sql += QStringLiteral(" RETURNING ") + returned.join(QStringLiteral(", "));
        break;
    }
    case UpdateKind::Modify: {
        QStringList sets;
        for (int i = 0; i < c.fieldCount(); ++i) {
            const FieldDef& f = c.field(i);
            if (!f.providerFlags.testFlag(ProviderFlag::InUpdate) || !c.hasNewValue(i))
                continue;
            const QString col = columnOf(f);
            sets << quoted(col) + QStringLiteral(" = ") + b.param(Builder::paramName(col, i, false), c, i, false);
        }
        // Leaves before where() runs, so a record without a written change needs no key and raises
        // no error; the caller sees an empty sql.
        if (sets.isEmpty())
            return {};
        // The SET parameters are registered before where() adds its own, which keeps the names in
        // text order: B, then OLD_K.
        const QString head = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        b.out.sql = head + b.where(c);
        break;
    }
    case UpdateKind::Delete:
        b.out.sql = QStringLiteral("DELETE FROM ") + table + b.where(c);
        break;
    }
    return b.out;
}

QString UpdateTableOf(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    int depth = 0;
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    auto skipSpace = [&] {
        for (;;) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            if (i + 1 < n && sql.at(i) == QLatin1Char('-') && sql.at(i + 1) == QLatin1Char('-')) {
                while (i < n && sql.at(i) != QLatin1Char('\n'))
                    ++i;
                continue;
            }
            if (i + 1 < n && sql.at(i) == QLatin1Char('/') && sql.at(i + 1) == QLatin1Char('*')) {
                const qsizetype e = sql.indexOf(QStringLiteral("*/"), i + 2);
                // An unclosed comment swallows the rest of the text, so the scan ends instead of
                // looping.
                i = e < 0 ? n : e + 2;
                continue;
            }
            return;
        }
    };
    while (i < n) {
        skipSpace();
        if (i >= n)
            break;
        const QChar c = sql.at(i);
        // Literals and quoted names are stepped over whole, so a FROM or a parenthesis inside them
        // counts for nothing. A doubled quote stays inside: 'a''b' is one literal.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            ++i;
            while (i < n) {
                if (sql.at(i) == q) {
                    if (i + 1 < n && sql.at(i + 1) == q) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
            continue;
        }
        if (c == QLatin1Char(')')) {
            --depth;
            ++i;
            continue;
        }
        if (isIdent(c)) {
            const qsizetype b = i;
            while (i < n && isIdent(sql.at(i)))
                ++i;
            const QString word = sql.mid(b, i - b);
            // Only depth 0 counts, which passes over EXTRACT(YEAR FROM D) and subselects in the
            // column list. Words are compared whole, so DATE_FROM does not match.
            if (depth == 0 && word.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) {
                skipSpace();
                if (i >= n)
                    return QString();
                if (sql.at(i) == QLatin1Char('"')) {
                    const qsizetype e = sql.indexOf(QLatin1Char('"'), i + 1);
                    return e < 0 ? QString() : sql.mid(i + 1, e - i - 1);
                }
                // For a derived table the next character is "(", no identifier is read, and the
                // result is the empty string.
                const qsizetype s = i;
                while (i < n && isIdent(sql.at(i)))
                    ++i;
                return sql.mid(s, i - s).toUpper();
            }
            continue;
        }
        ++i;
    }
    return QString();
}
