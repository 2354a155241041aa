#pragma once
// Small queries the data steps share: what the database has (tables, columns,
// constraints) and the drawing of keys from SEQUENCES. Never throw; failures are
// logged by the context.

#include "schema/catalogue/SchemaContext.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace datasteps {

bool TableExists(SchemaContext& ctx, const QString& table);
bool ColumnExists(SchemaContext& ctx, const QString& table, const QString& column);
bool ConstraintExists(SchemaContext& ctx, const QString& table, const QString& constraint);

// The first column of the first row, or an invalid QVariant (no row, or the query
// failed: then `ok` is false).
QVariant FirstValue(SchemaContext& ctx, const QString& sql, const QVariantMap& params = {}, bool* ok = nullptr);

// Sets `column` from `column` + "OLD" where it is null, when the table has both: a
// table the script created itself has no "OLD" column to read.
void CopyFromOldColumn(SchemaContext& ctx, const QString& table, const QString& column);

// The next value of the key `keyName`, drawn and committed in one step of its own so
// that other programs drawing the same key at the same time never get the same
// value; a lock conflict with them is retried. A missing sequence row is created,
// starting above the highest key of `seedColumns` ("TABLE.COLUMN") that exist. 0
// when the draw failed (logged).
qlonglong DrawKey(SchemaContext& ctx, const QString& keyName, const QStringList& seedColumns);

} // namespace datasteps
