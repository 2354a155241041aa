/*
 * Stores and applies each user's hidden columns, and sorts a grid's dataset by title click.
 * Reading, deleting and inserting share one key of grid name and user id, and both the check list
 * and the grid take their state from the same set of hidden captions. Choosing columns runs the
 * whole circle: fill the list, let the user tick, save, then read back and apply. Sorting is
 * separate and keeps no state of its own; it reads the dataset's current index to decide the next
 * order.
 */
#include "core/forms/GridColumns.h"

#include "core/base/DayLog.h"
#include "core/forms/TFrmColunm.h"
#include "core/query/NamedQuery.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/DataSetError.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QListWidget>
#include <QSet>

namespace {
const QString kGridQuery = QStringLiteral("vGrid");

// The id is trimmed and bound as a number: " 7 " gives 7, while "abc" gives a null, and in SQL a
// comparison with null is never true.
QVariantMap keyOf(const QString& gridName, const QString& userId)
{
    bool isNumber = false;
    const qlonglong id = userId.trimmed().toLongLong(&isNumber);
    // A user id that is no number matches no row.
    return {{QStringLiteral("CGR_NAME"), gridName}, {QStringLiteral("USU_ID"), isNumber ? QVariant(id) : QVariant()}};
}

// The captions stored as hidden for the user's grid; empty when the read fails.
QSet<QString> hiddenColumns(QObject* owner, DbConnection& connection, const QString& gridName, const QString& userId)
{
    QSet<QString> hidden;
    try {
        ClientDataSet* rows = OpenNamedQuery(owner, connection, kGridQuery,
                                             QStringLiteral("SELECT CGR_NAME, CGR_COLUMN, USU_ID FROM COLUMNGRID "
                                                            "WHERE CGR_NAME = :CGR_NAME AND USU_ID = :USU_ID"),
                                             keyOf(gridName, userId));
        if (rows) {
            for (rows->First(); !rows->Eof(); rows->Next())
                hidden.insert(rows->FieldByName(QStringLiteral("CGR_COLUMN"))->asString());
        }
    } catch (const DataSetError& e) {
        WriteLog(QStringLiteral("Erro ao executar query vGrid - ") + e.message());
    }
    // Runs after a failed read as well as a good one, so the named query is released either way.
    FreeNamedQuery(owner, kGridQuery);
    return hidden;
}
} // namespace

QListWidget* LoadGridColumns(DbConnection& connection, DBGrid* grid, QListWidget* checkList, const QString& gridName,
                             const QString& userId)
{
    const QSet<QString> hidden = hiddenColumns(checkList, connection, gridName, userId);
    // For columns A, B, C the list reads C, B, A. Items are appended to whatever the list holds,
    // so it must arrive empty: SaveGrid looks only at as many items as the grid has columns.
    for (int c = grid->gridColumnCount() - 1; c >= 0; --c) {
        auto* item = new QListWidgetItem(grid->columnTitle(c), checkList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(hidden.contains(grid->columnTitle(c)) ? Qt::Checked : Qt::Unchecked);
    }
    return checkList;
}

void SaveGrid(DbConnection& connection, DBGrid* grid, QListWidget* checkList, const QString& gridName,
              const QString& userId)
{
    const QVariantMap key = keyOf(gridName, userId);
    // The old rows go first, so an unticked column loses its row and a ticked one is not stored
    // twice.
    if (!OpenQuery(connection, QStringLiteral(" DELETE FROM COLUMNGRID WHERE CGR_NAME = :CGR_NAME AND USU_ID = :USU_ID"), key))
        WriteLog(QStringLiteral("Erro ao Executar SaveGrid "));
    for (int i = grid->gridColumnCount() - 1; i >= 0; --i) {
        QListWidgetItem* item = checkList->item(i);
        // The item is null when the list is shorter than the grid's column count.
        if (!item || item->checkState() != Qt::Checked)
            continue;
        QVariantMap row = key;
        row.insert(QStringLiteral("CGR_COLUMN"), item->text());
        if (!OpenQuery(connection,
                       QStringLiteral("INSERT INTO COLUMNGRID(CGR_NAME, CGR_COLUMN, USU_ID )VALUES (:CGR_NAME, :CGR_COLUMN, :USU_ID)"),
                       row))
            WriteLog(QStringLiteral("Erro ao Executar SaveGrid "));
    }
}

DBGrid* ApplyGridColumns(DbConnection& connection, DBGrid* grid, const QString& gridName, const QString& userId)
{
    const QSet<QString> hidden = hiddenColumns(grid, connection, gridName, userId);
    // Visibility is set both ways, so a column hidden earlier shows again once its row is gone.
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        grid->setColumnVisible(c, !hidden.contains(grid->columnTitle(c)));
    return grid;
}

void ChooseGridColumns(QWidget* parent, DbConnection& connection, DBGrid* grid, const QString& gridName,
                       const QString& userId)
{
    TFrmColunm chooser(parent);
    LoadGridColumns(connection, grid, chooser.cbColumn, gridName, userId);
    chooser.exec(); // it has no cancel: every close answers OK
    SaveGrid(connection, grid, chooser.cbColumn, gridName, userId);
    // Reads the rows back from the table, so the grid shows what was really stored.
    ApplyGridColumns(connection, grid, gridName, userId);
}

void SortOnTitleClick(DBGrid* grid, int column, bool ascendingFirst)
{
    static const QString kDescending = QStringLiteral("Desc");
    ClientDataSet* rows = grid->dataSource() ? grid->dataSource()->dataSet() : nullptr;
    if (!rows || !rows->Active() || rows->IsEmpty())
        return;
    const QString field = grid->columnField(column);
    // The lookup gives null when the column's field is not in the dataset, and such a column is
    // not sorted.
    const DataField* f = rows->FindField(field);
    if (!f || f->kind() != FieldKind::Data || IsBlobType(f->type()) || f->type() == FieldType::Memo)
        return;
    // With ascendingFirst, repeated clicks on one column go ascending here, then descending in the
    // next branch because the field is already the sort field, then ascending again in the last
    // one.
    if (ascendingFirst && rows->IndexName() != kDescending && rows->IndexFieldNames() != field) {
        rows->SetIndexFieldNames(field);
    } else if (rows->IndexName() != kDescending) {
        // An index of this name may exist without being the active one; it is dropped so the name
        // can be defined anew for this field.
        if (rows->IndexNames().contains(kDescending))
            rows->DeleteIndex(kDescending);
        rows->AddIndex(kDescending, field, IndexOption::Descending);
        rows->SetIndexName(kDescending);
    } else {
        // The index is deselected before it is deleted, so the dataset is never left sorting by an
        // index that is gone.
        rows->SetIndexName(QString());
        rows->DeleteIndex(kDescending);
        rows->SetIndexFieldNames(field);
    }
    rows->First();
}
