#pragma once
// Named parameters: ":NAME" in a statement stands for a value bound by name. The
// server knows only "?" markers, so the text is rewritten and every marker mapped
// back to its name. Markers inside string literals, quoted identifiers and comments
// are left alone; DDL (CREATE, ALTER, RECREATE, DROP ...) is never rewritten because
// procedure bodies use ":VAR" for their own variables; in EXECUTE BLOCK only the
// header before the top-level AS is rewritten. A plain "?" stays and is named by its
// position ("1", "2", ...). Names compare ignoring case. Pure function, no throws.

#include <QList>
#include <QString>
#include <QStringList>

struct DbNamedSql {
    QString sql;          // the text the server prepares
    QStringList names;    // distinct names, upper-cased, in order of first appearance
    QList<int> markers;   // for each "?" of `sql`, its index in `names`
};

DbNamedSql ParseNamedParameters(const QString& sql);
