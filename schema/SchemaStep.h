#pragma once
// One step of the upgrade script as a `.steps` line gives it. Value type.

#include <QString>
#include <QStringList>

enum class SchemaStepKind { Table, Field, Pk, Fk, Rename, Modify, DropNotNull, SetNotNull, Sql, Call };

struct SchemaStep {
    SchemaStepKind kind = SchemaStepKind::Sql;
    // The fields after the step word, trimmed; column lists as written.
    QStringList args;
    // "file:line", for log lines and test messages.
    QString origin;
};
