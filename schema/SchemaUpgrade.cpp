#include "schema/SchemaUpgrade.h"

#include "schema/SchemaDataSteps.h"
#include "schema/SchemaRoutines.h"
#include "schema/SchemaSession.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaTypes.h"

#include "platform/base/ProgramDir.h"
#include "platform/db/DbResult.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// What a step needs to know of the list around it to be safe to run again after an
// upgrade that stopped anywhere.
struct StepHints {
    // FIELD: the name the column is moved to further down for a type change.
    QString movedTo;
    // SETNOTNULL: what the rows that hold a null get.
    NullFill fill = NullFill::DefaultOnly;
};

QString columnKey(const QString& table, const QString& column)
{
    return table + QLatin1Char('.') + column;
}

QList<StepHints> planSteps(const SchemaStepList& list)
{
    QList<StepHints> hints(list.steps.size());
    QSet<QString> keyColumns, referencing;
    for (const SchemaStep& step : list.steps) {
        if (step.kind == SchemaStepKind::Pk)
            for (const QString& c : SplitColumnList(step.args[1]))
                keyColumns.insert(columnKey(step.args[0], c));
        if (step.kind == SchemaStepKind::Fk)
            for (const QString& c : SplitColumnList(step.args[1]))
                referencing.insert(columnKey(step.args[0], c));
    }
    // Columns added with their earlier type and moved aside further down: every FIELD
    // of the name before the move leads to it.
    QHash<QString, QList<int>> pendingFields;
    for (int i = 0; i < list.steps.size(); ++i) {
        const SchemaStep& step = list.steps[i];
        if (step.kind == SchemaStepKind::Field) {
            pendingFields[columnKey(step.args[0], step.args[1])] << i;
        } else if (step.kind == SchemaStepKind::Rename) {
            for (int field : pendingFields.take(columnKey(step.args[0], step.args[1])))
                hints[field].movedTo = step.args[2];
        } else if (step.kind == SchemaStepKind::SetNotNull) {
            const QString key = columnKey(step.args[0], step.args[1]);
            if (referencing.contains(key))
                hints[i].fill = NullFill::None;
            else if (keyColumns.contains(key))
                hints[i].fill = NullFill::Keys;
            else
                hints[i].fill = NullFill::Neutral;
        }
    }
    return hints;
}

void runStep(SchemaSession& s, const SchemaStep& step, const StepHints& hints)
{
    const QStringList& a = step.args;
    switch (step.kind) {
    case SchemaStepKind::Table: AddTable(s, a[0]); break;
    case SchemaStepKind::Field: AddFieldTable(s, a[0], a[1], a[2], hints.movedTo); break;
    case SchemaStepKind::Pk: AddFieldPkTable(s, a[0], a[1]); break;
    case SchemaStepKind::Fk: AddFieldFkTable(s, a[0], a[1], a[2], a[3]); break;
    case SchemaStepKind::Rename: RenameFieldTable(s, a[0], a[1], a[2], a.value(3)); break;
    case SchemaStepKind::Modify: AddFieldModify(s, a[0], a[1], a[2]); break;
    case SchemaStepKind::DropNotNull: DropNotNullField(s, a[0], a[1]); break;
    case SchemaStepKind::SetNotNull: SetNotNullField(s, a[0], a[1], hints.fill); break;
    case SchemaStepKind::Sql: s.run(a[0]); break;
    case SchemaStepKind::Call: RunDataStep(s, a[0]); break;
    }
}

} // namespace

void RunSchemaStep(SchemaSession& s, const SchemaStep& step)
{
    runStep(s, step, StepHints());
}

bool RunSchemaSteps(SchemaSession& s, const SchemaStepList& list, int stopAfter)
{
    for (const QString& e : list.errors)
        s.log(QStringLiteral("Passo inválido na lista da atualização: %1").arg(e));
    // A foreign key to a table (or a table's key) that comes later in the list cannot
    // be made in its own block. It is made once the walk is over, so a new database
    // gets all its keys on the first run instead of waiting for the next upgrade.
    QSet<QString> tables, keyed;
    DbResult existing;
    QString error;
    if (s.catalogue(QStringLiteral("SELECT TRIM(R.RDB$RELATION_NAME), "
                                   "(SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS C "
                                   " WHERE C.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
                                   " AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') "
                                   "FROM RDB$RELATIONS R WHERE R.RDB$SYSTEM_FLAG = 0"),
                    {}, existing, &error))
        for (int i = 0; i < existing.rowCount(); ++i) {
            const QString name = existing.value(i, 0).toString().trimmed();
            tables.insert(name);
            if (existing.value(i, 1).toInt() > 0)
                keyed.insert(name);
        }
    // A column half added by a run cut short is done again where its step comes; one
    // whose table no longer holds rows would otherwise stay behind under its own name.
    DropPendingColumns(s);
    const QList<StepHints> hints = planSteps(list);
    QList<int> deferred;
    const int count = stopAfter >= 0 ? std::min(stopAfter, int(list.steps.size())) : int(list.steps.size());
    for (int i = 0; i < count; ++i) {
        const SchemaStep& step = list.steps[i];
        const QString table = step.args.value(0).trimmed().toUpper();
        if (step.kind == SchemaStepKind::Table)
            tables.insert(table);
        if (step.kind == SchemaStepKind::Pk)
            keyed.insert(table);
        if (step.kind == SchemaStepKind::Fk) {
            const QString referenced = step.args.value(2).trimmed().toUpper();
            if (!tables.contains(referenced) || !keyed.contains(referenced)) {
                deferred << i;
                continue;
            }
        }
        runStep(s, step, hints[i]);
        if (s.connectionLost())
            return false;
    }
    if (count < list.steps.size())
        return true;
    for (int i : deferred) {
        runStep(s, list.steps[i], hints[i]);
        if (s.connectionLost())
            return false;
    }
    return true;
}

QStringList MissingSchemaItems(SchemaSession& s, const SchemaStepList& list)
{
    // Two reads of the whole catalogue, then everything is checked in memory: this
    // runs before every version record, so it must stay cheap.
    DbResult fields, keys;
    QString error;
    if (!s.catalogue(QStringLiteral("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, "
                                    "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), F.RDB$FIELD_TYPE, "
                                    "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH "
                                    "FROM RDB$RELATION_FIELDS RF "
                                    "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                    "AND R.RDB$SYSTEM_FLAG = 0 "
                                    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
                     {}, fields, &error)
        || !s.catalogue(QStringLiteral("SELECT C.RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS C "
                                       "WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                        {}, keys, &error))
        return {QStringLiteral("catálogo ilegível: %1").arg(error)};

    QSet<QString> tables, notNull, keyed;
    QHash<QString, QString> types; // column -> canonical type
    for (int i = 0; i < fields.rowCount(); ++i) {
        const QString t = fields.value(i, 0).toString().trimmed();
        const QString c = columnKey(t, fields.value(i, 1).toString().trimmed());
        tables.insert(t);
        types.insert(c, CanonicalFieldType(fields.value(i, 3), fields.value(i, 4), fields.value(i, 5), fields.value(i, 6),
                                           fields.value(i, 7)));
        if (fields.value(i, 2).toInt() == 1)
            notNull.insert(c);
    }
    for (int i = 0; i < keys.rowCount(); ++i)
        keyed.insert(keys.value(i, 0).toString().trimmed());

    // What the list leaves behind, in order: later steps may rename or drop what
    // earlier ones made. A column's type and flag are known only where the list
    // decides them whatever the layout it meets: a type set on every run (MODIFY), a
    // name added again after its column was moved aside, a flag set or cleared.
    struct Expected {
        QString type;
        std::optional<bool> notNull;
    };
    QStringList wantTables, wantColumns;
    QHash<QString, Expected> expected;
    QSet<QString> movedAside;
    QList<std::pair<QString, QString>> wantKeys; // table, column list
    static const QRegularExpression dropTable(QStringLiteral("^\\s*DROP\\s+TABLE\\s+([A-Z0-9_$]+)\\s*;?\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dropColumn(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+([A-Z0-9_$]+)\\s+DROP\\s+(?!CONSTRAINT\\b)([A-Z0-9_$]+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const SchemaStep& step : list.steps) {
        const QStringList& a = step.args;
        switch (step.kind) {
        case SchemaStepKind::Table:
            if (!wantTables.contains(a[0]))
                wantTables << a[0];
            break;
        case SchemaStepKind::Field: {
            const QString c = columnKey(a[0], a[1]);
            if (!wantColumns.contains(c))
                wantColumns << c;
            if (movedAside.remove(c)) {
                const QString type = FirebirdTypeText(a[2]);
                expected[c] = {CanonicalTypeText(type), TypeTextHasNotNull(type)};
            }
            break;
        }
        case SchemaStepKind::Rename: {
            const QString from = columnKey(a[0], a[1]);
            // A move on condition may or may not happen; only an unconditional one
            // says where the column ends up.
            if (a.size() == 3) {
                wantColumns.removeAll(from);
                const QString c = columnKey(a[0], a[2]);
                if (!wantColumns.contains(c))
                    wantColumns << c;
                expected.insert(c, expected.take(from));
                movedAside.insert(from);
            } else {
                expected.remove(from);
                movedAside.remove(from);
            }
            break;
        }
        case SchemaStepKind::Modify:
            expected[columnKey(a[0], a[1])].type = CanonicalTypeText(FirebirdTypeText(a[2]));
            break;
        case SchemaStepKind::SetNotNull:
            expected[columnKey(a[0], a[1])].notNull = true;
            break;
        case SchemaStepKind::DropNotNull:
            expected[columnKey(a[0], a[1])].notNull = false;
            break;
        case SchemaStepKind::Pk:
            wantKeys.removeIf([&](const auto& k) { return k.first == a[0]; });
            wantKeys.append({a[0], a[1]});
            break;
        case SchemaStepKind::Sql: {
            const QRegularExpressionMatch t = dropTable.match(a[0]);
            if (t.hasMatch()) {
                const QString table = t.captured(1).toUpper();
                wantTables.removeAll(table);
                wantKeys.removeIf([&](const auto& k) { return k.first == table; });
                wantColumns.removeIf([&](const QString& c) { return c.startsWith(table + QLatin1Char('.')); });
            }
            const QRegularExpressionMatch c = dropColumn.match(a[0]);
            if (c.hasMatch()) {
                const QString column = columnKey(c.captured(1).toUpper(), c.captured(2).toUpper());
                wantColumns.removeAll(column);
                expected.remove(column);
            }
            break;
        }
        default:
            break;
        }
    }

    QStringList missing;
    for (const QString& t : wantTables)
        if (!tables.contains(t))
            missing << QStringLiteral("TABLE ") + t;
    for (const QString& c : wantColumns) {
        if (!types.contains(c)) {
            missing << QStringLiteral("FIELD ") + c;
            continue;
        }
        const Expected e = expected.value(c);
        if (!e.type.isEmpty() && types.value(c) != e.type)
            missing << QStringLiteral("TYPE %1 %2 (esperado %3)").arg(c, types.value(c), e.type);
        if (e.notNull && *e.notNull != notNull.contains(c))
            missing << (*e.notNull ? QStringLiteral("NULL %1 (esperado NOT NULL)").arg(c)
                                   : QStringLiteral("NOT NULL %1 (esperado NULL)").arg(c));
    }
    for (const auto& [table, cols] : wantKeys) {
        if (keyed.contains(table))
            continue;
        // A key over a column that the list leaves accepting nulls is refused by the
        // server by design of the catalogue; it cannot be what keeps an upgrade from
        // completing. One over columns the list makes NOT NULL can.
        bool possible = true;
        for (const QString& col : SplitColumnList(cols)) {
            const QString c = columnKey(table, col);
            possible = possible && (notNull.contains(c) || expected.value(c).notNull.value_or(false));
        }
        if (possible)
            missing << QStringLiteral("PK ") + table;
    }
    return missing;
}

void EmptyBackupFolder()
{
    QDir dir(ProgramFile(QStringLiteral("Backup")));
    if (!dir.exists())
        return;
    // The patterns are those of the Windows folder, where names match in any case.
    const QStringList any = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    static const QRegularExpression pattern(QStringLiteral("\\.(xml|pdf|txt|zip|fbk)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : any) {
        if (!pattern.match(name).hasMatch())
            continue;
        QFile f(dir.filePath(name));
        f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
        f.remove();
    }
}
