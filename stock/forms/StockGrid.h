#pragma once
// The read-only grids of the stock windows: titled columns, whole rows selected, the
// rows the window fills cell by cell. UI thread.

#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>

#include <initializer_list>

class QTableWidget;
class QWidget;

// A grid named `name` with these column titles; sorting by a title click is on.
QTableWidget* NewStockGrid(QWidget* parent, const char* name, std::initializer_list<const char*> titles);
// Row `row`'s cells; the columns in `numbers` align right. The first cell keeps
// `index`, the place of the row in the window's own list, so a sorted grid still
// knows its rows.
void FillStockGridRow(QTableWidget* grid, int row, int index, const QStringList& cells, std::initializer_list<int> numbers);

inline bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
