#pragma once
// The step list of the upgrade script, read from the `.steps` files (format in
// schema/catalogue/README.md). A value type; parsing never throws: a line it cannot
// read becomes an entry of `errors` and is left out of `steps`.

#include "schema/SchemaStep.h"

#include <QList>
#include <QString>
#include <QStringList>

struct SchemaStepList {
    QList<SchemaStep> steps;
    QStringList errors;

    // Reads one file's text; `fileName` only names the origin of its steps.
    static SchemaStepList parse(const QString& text, const QString& fileName);
    // Reads the files in the order given.
    static SchemaStepList load(const QStringList& files);
    // The `.steps` files of the given folders, all together in the order of their
    // file names.
    static QStringList stepFiles(const QStringList& folders);
    // The list compiled into the library: the base tables, the catalogue, then the
    // base columns of the catalogue's tables.
    static const SchemaStepList& builtIn();

    void append(const SchemaStepList& other);
};

// "PSP_ID, POS_ID,PST_ID" -> {"PSP_ID", "POS_ID", "PST_ID"}.
QStringList SplitColumnList(const QString& columns);
