#pragma once
// What a data step of the upgrade script may do with the database it upgrades. The
// engine hands one context to every step; a step never holds it beyond its call.
// Nothing here throws: failures are written to the day log and reported as false.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class SchemaContext
{
public:
    virtual ~SchemaContext() = default;

    // Runs one statement (DDL or DML, parameters bound by :NAME) and commits it. A
    // failure is written to the day log and gives false; a primary-key or unique
    // violation counts as done (the seeding steps insert rows that may exist).
    virtual bool run(const QString& sql, const QVariantMap& params = {}) = 0;

    // Runs a query and returns every row, each a list of values in column order
    // (NULL is an invalid QVariant; integers qlonglong/int, decimals Money, texts
    // QString, dates QDate/QDateTime, blobs QByteArray). On failure the day log gets
    // the error, `ok` is set to false and the result is empty.
    virtual QList<QVariantList> rows(const QString& sql, const QVariantMap& params = {}, bool* ok = nullptr) = 0;

    // One day-log line.
    virtual void log(const QString& text) = 0;
};

// A data step of the script that needs code rather than one statement; found by name
// from a CALL line of the step list.
using SchemaDataStep = void (*)(SchemaContext&);

struct SchemaDataStepEntry {
    const char* name;
    SchemaDataStep step;
};
