/*
 * Mirrors a dataset's rows to Qt views by turning its paired row signals into the model's begin
 * and end calls. m_rowCount is what the views have been told and datasetRows() what the dataset
 * has now; they may differ only between an announcement and its completion. m_pending remembers
 * the announced change, and whatever does not match ends in reset(), which reads columns and rows
 * anew. Edits go the other way through setData, and their repaint comes back by the dataset's
 * signals.
 */
#include "platform/dataset/DataSetModel.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/ValueOps.h"

DataSetModel::DataSetModel(ClientDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    // A model without a dataset is valid and stays empty.
    if (!dataSet)
        return;
    connect(dataSet, &ClientDataSet::rowsRebuilt, this, &DataSetModel::reset);
    connect(dataSet, &ClientDataSet::rowAboutToBeInserted, this, &DataSetModel::beginRowInsert);
    connect(dataSet, &ClientDataSet::rowInserted, this, [this](int row) { endRowChange(Pending::Insert, row); });
    connect(dataSet, &ClientDataSet::rowAboutToBeRemoved, this, &DataSetModel::beginRowRemove);
    connect(dataSet, &ClientDataSet::rowRemoved, this, [this](int row) { endRowChange(Pending::Remove, row); });
    connect(dataSet, &ClientDataSet::rowAboutToBeMoved, this, &DataSetModel::beginRowMove);
    connect(dataSet, &ClientDataSet::rowMoved, this, [this](int, int to) { endRowChange(Pending::Move, to); });
    connect(dataSet, &ClientDataSet::recordChanged, this, &DataSetModel::changeRow);
    // The whole active row is repainted, not one cell, so columns that depend on the changed field
    // refresh too.
    connect(dataSet, &ClientDataSet::fieldChanged, this, [this](DataField*) { changeRow(m_dataSet->ActiveRow()); });
    // The row signals come before the state changes; a count that differs then was
    // missed somewhere, and a reset is what keeps the views right.
    connect(dataSet, &ClientDataSet::stateChanged, this, [this](DataSetState) {
        // While a change is pending the counts may rightly differ, so they are compared only when
        // none is.
        if (m_pending == Pending::None && m_rowCount != datasetRows())
            reset();
    });
    // The QPointer already reads null when destroyed is emitted, so this reset leaves no columns
    // and no rows.
    connect(dataSet, &QObject::destroyed, this, &DataSetModel::reset);
    // The dataset may be open already, in which case no signal would come to fill the model.
    rebuildColumns();
    m_rowCount = datasetRows();
}

void DataSetModel::setColumns(const QStringList& fieldNames)
{
    beginResetModel();
    m_wanted = fieldNames;
    rebuildColumns();
    m_rowCount = datasetRows();
    endResetModel();
}

void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    // A closed dataset gives no columns, whatever names were asked for.
    if (!m_dataSet || !m_dataSet->Active())
        return;
    if (m_wanted.isEmpty()) {
        for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
            if (m_dataSet->Fields(i)->visible())
                m_columns << i;
        }
        return;
    }
    for (const QString& name : m_wanted) {
        // Unknown names and aggregates are skipped without an error, so the columns close up: A,
        // B, C with B unknown shows A, C. A field named here is shown even if it is not visible.
        if (const DataField* f = m_dataSet->FindField(name); f && f->kind() != FieldKind::Aggregate)
            m_columns << f->index();
    }
}

int DataSetModel::datasetRows() const
{
    return m_dataSet ? m_dataSet->VisibleRowCount() : 0;
}

void DataSetModel::reset()
{
    // Columns and row count change between the begin and end calls, so views drop their old
    // indexes before they read the new shape.
    beginResetModel();
    rebuildColumns();
    m_rowCount = datasetRows();
    m_pending = Pending::None;
    endResetModel();
}

// Each begin checks the announcement against the rows the views know; what does not
// fit is left alone until the change is done, and then reset.
void DataSetModel::beginRowInsert(int row)
{
    // A row equal to m_rowCount is valid and appends. The dataset's count must still be the old
    // one, since Qt wants the begin call before the data changes.
    if (m_pending != Pending::None || row < 0 || row > m_rowCount || datasetRows() != m_rowCount) {
        m_pending = Pending::Unexpected;
        return;
    }
    m_pending = Pending::Insert;
    beginInsertRows(QModelIndex(), row, row);
}

void DataSetModel::beginRowRemove(int row)
{
    // Unlike an insert, the row must exist already, so m_rowCount itself is out of range.
    if (m_pending != Pending::None || row < 0 || row >= m_rowCount || datasetRows() != m_rowCount) {
        m_pending = Pending::Unexpected;
        return;
    }
    m_pending = Pending::Remove;
    beginRemoveRows(QModelIndex(), row, row);
}

// Both positions are final row numbers. Moving row 1 to 3 passes 4 to Qt, and moving 3 to 1 passes
// 1. Equal positions are refused because Qt rejects a move onto itself.
void DataSetModel::beginRowMove(int from, int to)
{
    if (m_pending != Pending::None || from < 0 || to < 0 || from >= m_rowCount || to >= m_rowCount || from == to
        || datasetRows() != m_rowCount) {
        m_pending = Pending::Unexpected;
        return;
    }
    m_pending = Pending::Move;
    // The destination counts rows before the move: below `from` it is one further.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
}

void DataSetModel::endRowChange(Pending done, int row)
{
    const Pending pending = m_pending;
    // Cleared before the end calls, whose signals can make views call back into the model.
    m_pending = Pending::None;
    // A begin call that was made must get its matching end before reset() starts a reset of its
    // own.
    if (pending != done) {
        if (pending == Pending::Insert)
            endInsertRows();
        else if (pending == Pending::Remove)
            endRemoveRows();
        else if (pending == Pending::Move)
            endMoveRows();
        reset();
        return;
    }
    switch (done) {
    case Pending::Insert:
        // Counted before the end call, because views ask for rowCount() as soon as it signals.
        ++m_rowCount;
        endInsertRows();
        break;
    case Pending::Remove:
        --m_rowCount;
        endRemoveRows();
        break;
    case Pending::Move:
        endMoveRows();
        changeRow(row); // it moved with new values
        break;
    case Pending::None:
    case Pending::Unexpected:
        break;
    }
    // Last check that the views and the dataset agree after the change.
    if (m_rowCount != datasetRows())
        reset();
}

void DataSetModel::changeRow(int row)
{
    // Without columns the last index would be column -1, so nothing is emitted.
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int DataSetModel::fieldIndex(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has none.
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataSet || !index.isValid())
        return QVariant();
    const int fi = fieldIndex(index.column());
    if (fi < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->DisplayTextAt(index.row(), fi);
    case Qt::EditRole:
        return m_dataSet->ValueAt(index.row(), fi);
    case Qt::TextAlignmentRole: {
        const FieldType t = m_dataSet->Fields(fi)->type();
        // Numbers align right so that their digits line up.
        if (IsNumericType(t))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return QVariant();
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    const int fi = fieldIndex(section);
    return fi < 0 ? QVariant() : QVariant(m_dataSet->Fields(fi)->displayLabel());
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!m_dataSet || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int fi = fieldIndex(index.column());
    if (fi >= 0) {
        const DataField* field = m_dataSet->Fields(fi);
        // Calculated fields are not editable, as only data fields take input.
        if (!field->readOnly() && field->kind() == FieldKind::Data)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_dataSet || !index.isValid() || role != Qt::EditRole)
        return false;
    const int fi = fieldIndex(index.column());
    if (fi < 0)
        return false;
    try {
        // A write to the active row needs no move, so an edit or insert in progress there goes on.
        if (index.row() != m_dataSet->ActiveRow()) {
            // During an insert the new record takes up a row too, so row numbers and record
            // numbers no longer match, and other rows are refused.
            if (m_dataSet->State() == DataSetState::Insert || index.row() >= m_dataSet->RecordCount())
                return false;
            // Record numbers start at 1: row 0 is record 1.
            m_dataSet->SetRecNo(index.row() + 1);
        }
        m_dataSet->Edit();
        m_dataSet->Fields(fi)->setValue(value);
    } catch (const DataSetError&) {
        // A refused move, edit or value becomes false, which is how Qt learns that the write
        // failed.
        return false;
    }
    return true;
}
