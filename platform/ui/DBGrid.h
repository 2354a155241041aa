#pragma once
// Grid over any client dataset of a data source: the columns the form lists (field,
// title caption, width, visibility, display format, alignment) or, with none
// listed, every visible field under its display label. The selected row and the
// dataset's current record follow each other. A title click sorts by that column
// (a second click on the same title reverses it). A tick column shows a check box
// that marks a record with a value (the "X" of the selection columns) and posts it
// at once. Read-only otherwise. Owned by its parent; UI thread only.

#include "platform/ui/DataSource.h"

#include <QPointer>
#include <QTableView>

class DataSetModel;
class GridColumnsModel;

struct DBGridColumn {
    QString fieldName;
    QString title;         // empty: the field's display label
    int width = -1;        // pixels; -1 leaves the grid's choice
    bool visible = true;
    QString displayFormat; // empty: the field's own
    Qt::Alignment alignment; // empty: numbers right, the rest left
    bool tick = false;
    QString tickedValue = QStringLiteral("X");
    QString untickedValue;
};

class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    void setColumns(const QList<DBGridColumn>& columns);

    // The grid's columns as shown: the listed ones, or one per visible field.
    int gridColumnCount() const;
    QString columnTitle(int column) const;
    QString columnField(int column) const;
    bool columnVisible(int column) const;
    void setColumnVisible(int column, bool visible);

    void setSortOnTitleClick(bool on) { m_sortOnTitleClick = on; }

signals:
    // Title of grid column `column` clicked (after any sorting).
    void titleClicked(int column);

private:
    void rebuildModel();
    void applyColumns();
    void syncSelectionFromDataSet();
    void syncDataSetFromSelection(const QModelIndex& current);
    void sortBy(int column);
    void effectiveColumns(QList<DBGridColumn>& out) const;

    QPointer<DataSource> m_source;
    QList<QMetaObject::Connection> m_sourceConnections;
    DataSetModel* m_model = nullptr;
    GridColumnsModel* m_proxy;
    QList<DBGridColumn> m_columns;
    QHash<QString, bool> m_hidden; // upper-cased field -> hidden, for unlisted columns
    bool m_sortOnTitleClick = true;
    QString m_sortField;
    bool m_sortDescending = false;
    bool m_syncing = false;
};
