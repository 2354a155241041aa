#pragma once
// The statements that apply one change-log record to its table, with every value
// bound as a parameter:
//   INSERT INTO T (A, B) VALUES (:A, :B) RETURNING C      fields written and not null;
//                                                         the written ones left null
//   UPDATE T SET B = :B WHERE K IS NOT DISTINCT FROM :OLD_K   fields written and changed
//   DELETE FROM T WHERE K IS NOT DISTINCT FROM :OLD_K
// The WHERE clause holds the key fields and the fields flagged for it, compared with
// their old values in the null-safe form (a NULL old value finds a NULL column).
// Leaving null fields out of an INSERT lets column defaults apply, and RETURNING gives
// the dataset what they became in the same round trip (unless `readBack` is off: the
// caller will not show the record again). Pure functions;
// BuildUpdateStatement throws DataSetError when a record cannot be found (no key, no
// field for the WHERE clause) or no table is set.

#include "platform/dataset/RecordChange.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

struct UpdateStatement {
    // Where a parameter's value comes from: a field's old or new value.
    struct ValueSource {
        int field;
        bool old;
    };
    QString sql;        // empty: nothing to send (an update that changes no written field)
    QStringList names;  // parameter names in order of first appearance
    QVariantList values; // one per name
    // One per name: records of the same shape (kind, fields, fields with a new value)
    // share the statement and take their values from here.
    std::vector<ValueSource> sources;
    // Fields (by index of the change) whose stored values come back, in RETURNING order.
    std::vector<int> returning;
};

UpdateStatement BuildUpdateStatement(const RecordChange& change, bool readBack = true);

// The first table after the top-level FROM of a SELECT ("SELECT ... FROM PRODUCT P
// LEFT JOIN ..." -> "PRODUCT"); empty when there is none (or it is a derived table).
// Unquoted names come back upper-cased, quoted ones as written.
QString UpdateTableOf(const QString& selectSql);
