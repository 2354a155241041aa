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
// added to a table that holds rows is filled first (its DEFAULT, or 0 / '' / today).
void AddFieldTable(SchemaSession& s, const QString& table, const QString& column, const QString& typeText);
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
// Clears / sets the column's NOT NULL flag; an absent column is left alone. Setting
// it first fills the nulls with the column's default where it has one.
void DropNotNullField(SchemaSession& s, const QString& table, const QString& column);
void SetNotNullField(SchemaSession& s, const QString& table, const QString& column);

// The name AddFieldFkTable gives a key from `table` over `columns` to `refTable`;
// nullopt for the pairs that get no constraint.
std::optional<QString> ForeignKeyName(const QString& table, const QString& columns, const QString& refTable);
