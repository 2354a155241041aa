#pragma once
// Column types as the upgrade compares them: the type part of a catalogue type text
// ("VARCHAR(20) DEFAULT 'A' NOT NULL" -> "VARCHAR(20)") and the same canonical form
// built from a column's RDB$FIELDS description, so that "is the column already of
// this type?" is a string comparison. Pure functions; never throw.

#include <QString>
#include <QVariant>

// Canonical type of a type text; empty when the text does not start with a type.
QString CanonicalTypeText(const QString& typeText);

// Canonical type of a column from RDB$FIELDS: RDB$FIELD_TYPE, RDB$FIELD_SUB_TYPE,
// RDB$FIELD_PRECISION, RDB$FIELD_SCALE, RDB$CHARACTER_LENGTH (nulls allowed).
QString CanonicalFieldType(const QVariant& fieldType, const QVariant& subType, const QVariant& precision,
                           const QVariant& scale, const QVariant& charLength);

// The type text as Firebird takes it: a bare "NULL" ("INTEGER NULL") is not Firebird
// syntax and means nothing more than the plain type, so it is dropped.
QString FirebirdTypeText(const QString& typeText);

bool TypeTextHasNotNull(const QString& typeText);
bool TypeTextHasDefault(const QString& typeText);
// The type text without its NOT NULL clause.
QString TypeTextWithoutNotNull(const QString& typeText);

// A value of the canonical type that stands in for "nothing" when a NOT NULL column
// has to be filled in rows that hold none: 0, '', today. Empty for types with none.
QString ZeroValueLiteral(const QString& canonicalType);
