#pragma once
// The eight schema routines of the upgrade script. Each asks the system tables
// whether its change is already there and only then issues the DDL, so every call is
// safe to repeat. They never throw: a failure of their own test is logged as
// "Erro ao Executar <routine>( " + message + ")", a failed DDL statement by the
// statement routine, and the script goes on with the next step.

#include <QString>

#include <optional>

class SchemaSession;

// Creates the table with its first column SYS_DATE when it is missing.
void AddTable(SchemaSession& s, const QString& table);
// Adds the column when missing; never alters an existing one. A NOT NULL column
// without default added to a table that holds rows is filled first (0 / '' / today),
// under the name kPendingColumn until it carries its flag.
// `movedTo` names the column this one is moved to further down the list for a type
// change: once that exists, the move has happened and the name waits for its new
// type, so the column is not added again with the earlier one.
void AddFieldTable(SchemaSession& s, const QString& table, const QString& column, const QString& typeText,
                   const QString& movedTo = QString());
// The name a NOT NULL column has while it is added to a table with rows and filled.
inline const QString kPendingColumn = QStringLiteral("TIVRA$PENDINGCOLUMN");
// Drops what a cut-short addition left under that name, in `table` or (empty) in every
// table.
void DropPendingColumns(SchemaSession& s, const QString& table = QString());
// Adds PK_<table> when none of the listed columns is a primary-key column yet.
void AddFieldPkTable(SchemaSession& s, const QString& table, const QString& columns);
// Adds the foreign key when the table has none to `refTable` over any of `columns`;
// its name follows ForeignKeyName().
void AddFieldFkTable(SchemaSession& s, const QString& table, const QString& columns, const QString& refTable,
                     const QString& refColumns);
// Renames the column when the new name does not exist yet. With `earlierType`, only
// a column that still has that type is moved; a database the script created itself
// keeps its column where the programs read it.
void RenameFieldTable(SchemaSession& s, const QString& table, const QString& oldName, const QString& newName,
                      const QString& earlierType = QString());
// Changes the column's type; a column already of that type is left alone.
void AddFieldModify(SchemaSession& s, const QString& table, const QString& column, const QString& typeText);
// What SetNotNullField puts into the rows that hold a null before it sets the flag.
enum class NullFill {
    DefaultOnly, // the column's default, where it has one
    Neutral,     // the default, else 0, '' or today
    Keys,        // a key of the row's own, drawn from the SEQUENCES row of the column's
                 // name above every key in use (a table's own key column)
    None,        // nothing: a value pointing at another table cannot be made up
};

// Clears / sets the column's NOT NULL flag; an absent column is left alone. Nulls that
// remain after the fill keep the flag off, with a day-log line that names the column.
void DropNotNullField(SchemaSession& s, const QString& table, const QString& column);
void SetNotNullField(SchemaSession& s, const QString& table, const QString& column,
                     NullFill fill = NullFill::DefaultOnly);

// The name AddFieldFkTable gives a key from `table` over `columns` to `refTable`;
// nullopt for the pairs that get no constraint.
std::optional<QString> ForeignKeyName(const QString& table, const QString& columns, const QString& refTable);
