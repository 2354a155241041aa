/*
 * Builds the stock windows' table widgets and fills them one row at a time. The caller sets the
 * row count and turns sorting off before filling, because a sorted QTableWidget may move a row as
 * soon as its sort column is set.
 */
#include "stock/forms/StockGrid.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

QTableWidget* NewStockGrid(QWidget* parent, const char* name, std::initializer_list<const char*> titles)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    QStringList heads;
    for (const char* t : titles)
        heads << QString::fromUtf8(t);
    g->setColumnCount(int(heads.size()));
    g->setHorizontalHeaderLabels(heads);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->setSortingEnabled(true);
    return g;
}

void FillStockGridRow(QTableWidget* grid, int row, int index, const QStringList& cells, std::initializer_list<int> numbers)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Columns count from 0, so {4, 5} right-aligns the fifth and sixth cells.
        if (std::find(numbers.begin(), numbers.end(), c) != numbers.end())
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == 0)
            item->setData(Qt::UserRole, index);
        grid->setItem(row, c, item);
    }
}
