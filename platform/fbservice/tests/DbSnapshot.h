#pragma once
// Test helper: everything a restore must bring back, as sorted text lines — the
// user metadata (tables, columns with their domains, indexes, constraints,
// procedures, triggers, generators with their values) and every row of every user
// table. Two databases are equal for a backup when their snapshots are.

#include <QString>
#include <QStringList>

QStringList DbSnapshot(const QString& database);

// The lines only one side has ("- " before, "+ " after), empty when equal: readable
// in a failed expectation.
QString SnapshotDiff(const QStringList& before, const QStringList& after);
