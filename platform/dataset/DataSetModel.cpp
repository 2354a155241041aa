#include "platform/dataset/DataSetModel.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/ValueOps.h"

DataSetModel::DataSetModel(ClientDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    if (!dataSet)
        return;
    connect(dataSet, &ClientDataSet::dataChanged, this, &DataSetModel::reset);
    connect(dataSet, &ClientDataSet::stateChanged, this, [this](DataSetState) { reset(); });
    connect(dataSet, &ClientDataSet::recordChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    connect(dataSet, &ClientDataSet::fieldChanged, this, [this](DataField*) {
        const int row = m_dataSet->ActiveRow();
        if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    connect(dataSet, &QObject::destroyed, this, &DataSetModel::reset);
    rebuildColumns();
}

void DataSetModel::setColumns(const QStringList& fieldNames)
{
    beginResetModel();
    m_wanted = fieldNames;
    rebuildColumns();
    endResetModel();
}

void DataSetModel::rebuildColumns()
{
    m_columns.clear();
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
        if (const DataField* f = m_dataSet->FindField(name); f && f->kind() != FieldKind::Aggregate)
            m_columns << f->index();
    }
}

void DataSetModel::reset()
{
    beginResetModel();
    rebuildColumns();
    endResetModel();
}

int DataSetModel::fieldIndex(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataSet)
        return 0;
    return m_dataSet->VisibleRowCount();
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
        if (index.row() != m_dataSet->ActiveRow()) {
            if (m_dataSet->State() == DataSetState::Insert || index.row() >= m_dataSet->RecordCount())
                return false;
            m_dataSet->SetRecNo(index.row() + 1);
        }
        m_dataSet->Edit();
        m_dataSet->Fields(fi)->setValue(value);
    } catch (const DataSetError&) {
        return false;
    }
    return true;
}
