#include "schema/SchemaUpgrade.h"

#include "schema/SchemaDataSteps.h"
#include "schema/SchemaRoutines.h"
#include "schema/SchemaSession.h"
#include "schema/SchemaStepList.h"

#include "platform/base/ProgramDir.h"
#include "platform/db/DbResult.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

void RunSchemaStep(SchemaSession& s, const SchemaStep& step)
{
    const QStringList& a = step.args;
    switch (step.kind) {
    case SchemaStepKind::Table: AddTable(s, a[0]); break;
    case SchemaStepKind::Field: AddFieldTable(s, a[0], a[1], a[2]); break;
    case SchemaStepKind::Pk: AddFieldPkTable(s, a[0], a[1]); break;
    case SchemaStepKind::Fk: AddFieldFkTable(s, a[0], a[1], a[2], a[3]); break;
    case SchemaStepKind::Rename: RenameFieldTable(s, a[0], a[1], a[2], a.value(3)); break;
    case SchemaStepKind::Modify: AddFieldModify(s, a[0], a[1], a[2]); break;
    case SchemaStepKind::DropNotNull: DropNotNullField(s, a[0], a[1]); break;
    case SchemaStepKind::SetNotNull: SetNotNullField(s, a[0], a[1]); break;
    case SchemaStepKind::Sql: s.run(a[0]); break;
    case SchemaStepKind::Call: RunDataStep(s, a[0]); break;
    }
}

bool RunSchemaSteps(SchemaSession& s, const SchemaStepList& list)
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
    QList<const SchemaStep*> deferred;
    for (const SchemaStep& step : list.steps) {
        const QString table = step.args.value(0).trimmed().toUpper();
        if (step.kind == SchemaStepKind::Table)
            tables.insert(table);
        if (step.kind == SchemaStepKind::Pk)
            keyed.insert(table);
        if (step.kind == SchemaStepKind::Fk) {
            const QString referenced = step.args.value(2).trimmed().toUpper();
            if (!tables.contains(referenced) || !keyed.contains(referenced)) {
                deferred << &step;
                continue;
            }
        }
        RunSchemaStep(s, step);
        if (s.connectionLost())
            return false;
    }
    for (const SchemaStep* step : deferred) {
        RunSchemaStep(s, *step);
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
                                    "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) "
                                    "FROM RDB$RELATION_FIELDS RF "
                                    "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                    "AND R.RDB$SYSTEM_FLAG = 0 "
                                    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"),
                     {}, fields, &error)
        || !s.catalogue(QStringLiteral("SELECT C.RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS C "
                                       "WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                        {}, keys, &error))
        return {QStringLiteral("catálogo ilegível: %1").arg(error)};

    QSet<QString> tables, columns, notNull, keyed;
    for (int i = 0; i < fields.rowCount(); ++i) {
        const QString t = fields.value(i, 0).toString().trimmed();
        const QString c = t + QLatin1Char('.') + fields.value(i, 1).toString().trimmed();
        tables.insert(t);
        columns.insert(c);
        if (fields.value(i, 2).toInt() == 1)
            notNull.insert(c);
    }
    for (int i = 0; i < keys.rowCount(); ++i)
        keyed.insert(keys.value(i, 0).toString().trimmed());

    // What the list leaves behind, in order: later steps may rename or drop what
    // earlier ones made.
    QStringList wantTables, wantColumns;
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
            const QString c = a[0] + QLatin1Char('.') + a[1];
            if (!wantColumns.contains(c))
                wantColumns << c;
            break;
        }
        case SchemaStepKind::Rename:
            // A move on condition may or may not happen; only an unconditional one
            // says where the column ends up.
            if (a.size() == 3) {
                wantColumns.removeAll(a[0] + QLatin1Char('.') + a[1]);
                const QString c = a[0] + QLatin1Char('.') + a[2];
                if (!wantColumns.contains(c))
                    wantColumns << c;
            }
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
            if (c.hasMatch())
                wantColumns.removeAll(c.captured(1).toUpper() + QLatin1Char('.') + c.captured(2).toUpper());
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
    for (const QString& c : wantColumns)
        if (!columns.contains(c))
            missing << QStringLiteral("FIELD ") + c;
    for (const auto& [table, cols] : wantKeys) {
        if (keyed.contains(table))
            continue;
        // A key over a column that accepts nulls is refused by the server by design
        // of the catalogue; it cannot be what keeps an upgrade from completing.
        bool possible = true;
        for (const QString& col : SplitColumnList(cols))
            possible = possible && notNull.contains(table + QLatin1Char('.') + col);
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
