#pragma once
// Per-user hidden columns of the large browser grids, kept in COLUMNGRID as one row
// (CGR_NAME grid name, CGR_COLUMN title caption, USU_ID user) per hidden column.
// Columns match by their title caption exactly, case included. In the check list a
// ticked item is a hidden column, and the list runs from the grid's last column to
// its first. Failures show nothing: a failed read finds no rows (every column
// shows), a failed write logs "Erro ao Executar SaveGrid " and the next goes on.
// The grid name and the user id travel as bound values. UI thread only.

#include "platform/db/DbConnection.h"

#include <QString>

class DBGrid;
class QListWidget;
class QWidget;

// Fills `checkList` with the grid's titles, last column first, ticking the hidden ones.
QListWidget* LoadGridColumns(DbConnection& connection, DBGrid* grid, QListWidget* checkList,
                             const QString& gridName, const QString& userId);
// Replaces the user's rows of the grid by the ticked items.
void SaveGrid(DbConnection& connection, DBGrid* grid, QListWidget* checkList, const QString& gridName,
              const QString& userId);
// Hides the stored columns of the grid and shows all the others.
DBGrid* ApplyGridColumns(DbConnection& connection, DBGrid* grid, const QString& gridName, const QString& userId);
// A window's "define columns": the chooser over `parent`, filled from the user's
// rows, shown modally, its ticks saved and applied to the grid.
void ChooseGridColumns(QWidget* parent, DbConnection& connection, DBGrid* grid, const QString& gridName,
                       const QString& userId);

// The list grids' title click, on the grid's dataset: while the list is open and not
// empty and the column is a plain data column (no blob, memo or calculated field),
// the first click sorts it descending by an index named "Desc", the next drops that
// index and sorts ascending; the cursor goes back to the first row. With
// `ascendingFirst` a column not sorted yet is sorted ascending first, then descending.
void SortOnTitleClick(DBGrid* grid, int column, bool ascendingFirst = false);
