/*
 * Stacks two models under a table view: a DataSetModel built afresh by rebuildModel, and a proxy
 * that lasts as long as the grid and lays the column settings over it. Changes of source or
 * columns go through rebuildModel, which swaps the model, reapplies widths, visibility and sort
 * arrow, and then selects the dataset's record. The grid's current row and the dataset's record
 * drive each other, and m_syncing stops one direction from setting off the other. Title clicks
 * reorder the dataset itself rather than the proxy, and ticks are written through Edit and Post.
 */
#include "platform/ui/DBGrid.h"

#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/dataset/DisplayFormat.h"

#include <QHeaderView>
#include <QIdentityProxyModel>

// Lays the form's column settings (titles, formats, alignment, tick boxes) over the
// dataset's own model.
class GridColumnsModel final : public QIdentityProxyModel
{
public:
    explicit GridColumnsModel(QObject* parent)
        : QIdentityProxyModel(parent)
    {
    }

    // Keeps the address, not a copy: the grid passes its own m_columns, so later changes to that
    // list are seen here without another call.
    void setColumns(const QList<DBGridColumn>* columns) { m_columns = columns; }
    // The cast holds because rebuildModel gives the proxy either a DataSetModel or null.
    DataSetModel* dataModel() const { return static_cast<DataSetModel*>(sourceModel()); }

    DataField* fieldOf(int column) const
    {
        DataSetModel* m = dataModel();
        if (!m || !m->dataSet())
            return nullptr;
        const int fi = m->fieldIndex(column);
        return fi < 0 ? nullptr : m->dataSet()->Fields(fi);
    }

    // Settings are matched by field name, not by position, and the first match wins. Null means
    // the column is unlisted or has no field. The pointer leads into the grid's list, so do not
    // keep it past a change of that list.
    const DBGridColumn* columnOf(int column) const
    {
        DataField* f = fieldOf(column);
        if (!f || !m_columns)
            return nullptr;
        for (const DBGridColumn& c : *m_columns)
            if (c.fieldName.compare(f->name(), Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            if (const DBGridColumn* c = columnOf(section); c && !c->title.isEmpty())
                return c->title;
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const DBGridColumn* c = columnOf(index.column());
        if (c && c->tick) {
            // The box takes its state from the field's value, and the display text is blanked so
            // that the stored mark is not drawn beside it.
            if (role == Qt::CheckStateRole)
                return isTicked(index) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DisplayRole)
                return QVariant();
        }
        if (c && role == Qt::DisplayRole && !c->displayFormat.isEmpty()) {
            // The edit role gives the raw value, so the column's format is applied to that and not
            // to text the field has already formatted.
            const QVariant v = QIdentityProxyModel::data(index, Qt::EditRole);
            return v.isNull() ? QString() : DisplayFormat::FormatValue(c->displayFormat, v);
        }
        if (c && role == Qt::TextAlignmentRole && c->alignment)
            return QVariant::fromValue(c->alignment);
        return QIdentityProxyModel::data(index, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Every cell loses the editable flag; a tick column gets a check box the user can change
        // only when its field is not read-only.
        Qt::ItemFlags f = QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
        if (const DBGridColumn* c = columnOf(index.column()); c && c->tick) {
            if (DataField* field = fieldOf(index.column()); field && !field->readOnly())
                f |= Qt::ItemIsUserCheckable;
        }
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const DBGridColumn* c = columnOf(index.column());
        if (!c || !c->tick || role != Qt::CheckStateRole)
            return false;
        ClientDataSet* ds = dataModel()->dataSet();
        DataField* field = fieldOf(index.column());
        try {
            // Edit and setValue work on the current record, so the dataset must first stand on the
            // ticked row. Rows count from 0 and record numbers from 1: row 4 is record 5.
            if (index.row() != ds->ActiveRow())
                ds->SetRecNo(index.row() + 1);
            ds->Edit();
            field->setValue(value.toInt() == Qt::Checked ? c->tickedValue : c->untickedValue);
            ds->Post();
        } catch (const DataSetError&) {
            return false;
        }
        return true;
    }

private:
    // Call only for a column that has settings, as data() does after its tick test. Null counts as
    // unticked; blanks around the value and letter case are ignored, so " x " matches "X".
    bool isTicked(const QModelIndex& index) const
    {
        const DBGridColumn* c = columnOf(index.column());
        const QVariant v = QIdentityProxyModel::data(index, Qt::EditRole);
        return !v.isNull() && v.toString().trimmed().compare(c->tickedValue, Qt::CaseInsensitive) == 0;
    }

    const QList<DBGridColumn>* m_columns = nullptr;
};

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_proxy(new GridColumnsModel(this))
{
    m_proxy->setColumns(&m_columns);
    setModel(m_proxy);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (m_sortOnTitleClick)
            sortBy(section);
        emit titleClicked(section);
    });
    // The proxy stays for the grid's life, and with it this selection model.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { syncDataSetFromSelection(current); });
    // A reset makes the view drop its current row and lay out its header again, so column settings
    // and selection are put back here. Connecting after setModel lets the view handle the reset
    // first.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        syncSelectionFromDataSet();
    });
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* source)
{
    // Dropping the old connections first also keeps a second call with the same source from
    // connecting twice.
    for (const auto& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_source = source;
    if (source) {
        m_sourceConnections << connect(source, &DataSource::dataSetChanged, this, &DBGrid::rebuildModel)
                            << connect(source, &DataSource::scrolled, this, [this](int) { syncSelectionFromDataSet(); });
    }
    rebuildModel();
}

void DBGrid::setColumns(const QList<DBGridColumn>& columns)
{
    m_columns = columns;
    rebuildModel();
}

void DBGrid::rebuildModel()
{
    // The old model is deleted only after the proxy has moved to the new one, so the proxy never
    // points at a deleted model.
    DataSetModel* old = m_model;
    ClientDataSet* ds = m_source && m_source->enabled() ? m_source->dataSet() : nullptr;
    m_model = ds ? new DataSetModel(ds, this) : nullptr;
    if (m_model) {
        QStringList names;
        for (const DBGridColumn& c : std::as_const(m_columns))
            names << c.fieldName;
        m_model->setColumns(names);
    }
    m_proxy->setSourceModel(m_model);
    delete old;
    applyColumns();
    syncSelectionFromDataSet();
}

// Gives one entry per proxy column in the same order, so an index into the list is also a column
// number. Unlisted columns get their name and title from the field and their visibility from
// m_hidden.
void DBGrid::effectiveColumns(QList<DBGridColumn>& out) const
{
    out.clear();
    for (int col = 0; col < m_proxy->columnCount(); ++col) {
        if (const DBGridColumn* c = m_proxy->columnOf(col)) {
            out << *c;
            continue;
        }
        DBGridColumn c;
        if (DataField* f = m_proxy->fieldOf(col)) {
            c.fieldName = f->name();
            c.title = f->displayLabel();
            c.visible = !m_hidden.value(f->name().toUpper(), false);
        }
        out << c;
    }
}

void DBGrid::applyColumns()
{
    QList<DBGridColumn> cols;
    effectiveColumns(cols);
    for (int col = 0; col < cols.size(); ++col) {
        // With a width of 40 under a title that needs 65, the column gets 65; a width of -1 leaves
        // it as it is.
        setColumnHidden(col, !cols[col].visible);
        // Never narrower than its title: a cut title leaves the clerk guessing.
        if (cols[col].width >= 0)
            setColumnWidth(col, qMax(cols[col].width, horizontalHeader()->sectionSizeHint(col)));
    }
    // The arrow is placed by field name, so it finds the sorted field even after the columns have
    // been rearranged.
    const bool sorted = !m_sortField.isEmpty();
    horizontalHeader()->setSortIndicatorShown(sorted);
    for (int col = 0; sorted && col < cols.size(); ++col)
        if (cols[col].fieldName.compare(m_sortField, Qt::CaseInsensitive) == 0)
            horizontalHeader()->setSortIndicator(col, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int DBGrid::gridColumnCount() const
{
    return m_proxy->columnCount();
}

QString DBGrid::columnTitle(int column) const
{
    return m_proxy->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString DBGrid::columnField(int column) const
{
    DataField* f = m_proxy->fieldOf(column);
    return f ? f->name() : QString();
}

bool DBGrid::columnVisible(int column) const
{
    return column >= 0 && column < gridColumnCount() && !isColumnHidden(column);
}

// The choice is stored as well as applied, because applyColumns sets visibility again from the
// stored state. Listed columns keep it in their settings, unlisted ones in m_hidden; a column
// without a field has no name to store it under and is ignored.
void DBGrid::setColumnVisible(int column, bool visible)
{
    const QString field = columnField(column);
    if (field.isEmpty())
        return;
    bool listed = false;
    for (DBGridColumn& c : m_columns) {
        if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0) {
            c.visible = visible;
            listed = true;
        }
    }
    if (!listed)
        m_hidden.insert(field.toUpper(), !visible);
    setColumnHidden(column, !visible);
}

void DBGrid::syncSelectionFromDataSet()
{
    if (m_syncing || !m_model || !m_model->dataSet() || !selectionModel())
        return;
    ClientDataSet* ds = m_model->dataSet();
    // A closed dataset gives -1, which clears the selection below, as does a row the proxy does
    // not have.
    const int row = ds->Active() ? ds->ActiveRow() : -1;
    // Setting the current index fires currentRowChanged; the flag keeps that from moving the
    // dataset in turn.
    m_syncing = true;
    if (row >= 0 && row < m_proxy->rowCount()) {
        // Stays in the user's current column, or moves right past hidden ones: with column 0
        // hidden and 1 shown, col becomes 1. The search stops at the last column even if that one
        // is hidden.
        int col = currentIndex().isValid() ? currentIndex().column() : 0;
        while (col < m_proxy->columnCount() - 1 && isColumnHidden(col))
            ++col;
        const QModelIndex index = m_proxy->index(row, col);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    m_syncing = false;
}

void DBGrid::syncDataSetFromSelection(const QModelIndex& current)
{
    if (m_syncing || !current.isValid() || !m_model || !m_model->dataSet())
        return;
    ClientDataSet* ds = m_model->dataSet();
    // While a record is being inserted, a change of selection does not move the dataset.
    if (!ds->Active() || current.row() == ds->ActiveRow() || ds->State() == DataSetState::Insert)
        return;
    m_syncing = true;
    try {
        ds->SetRecNo(current.row() + 1);
    } catch (const DataSetError&) {
        // A record the dataset refuses to leave (a post that fails) keeps the cursor.
    }
    // The flag must be down before the next call, which would otherwise return at once. That call
    // selects the row the dataset really stands on: if row 7 was clicked but the dataset refused
    // to leave row 3, the selection goes back to 3.
    m_syncing = false;
    syncSelectionFromDataSet();
}

void DBGrid::sortBy(int column)
{
    ClientDataSet* ds = m_model ? m_model->dataSet() : nullptr;
    const QString field = columnField(column);
    if (!ds || !ds->Active() || field.isEmpty())
        return;
    try {
        // True only when the same field is already sorted ascending, so repeated clicks on one
        // title give ascending, descending, ascending, while another title starts ascending.
        const bool again = field.compare(m_sortField, Qt::CaseInsensitive) == 0 && !m_sortDescending;
        if (again) {
            static const QString kIndex = QStringLiteral("DBGridDescending");
            ds->AddIndex(kIndex, field, IndexOption::Descending);
            ds->SetIndexName(kIndex);
        } else {
            ds->SetIndexFieldNames(field);
        }
        // Recorded only once the dataset has taken the order, so after an exception the arrow and
        // the next click still go by the previous sort.
        m_sortField = field;
        m_sortDescending = again;
    } catch (const DataSetError&) {
        return; // a field that cannot be ordered (a blob) leaves the order alone
    }
    applyColumns();
}
