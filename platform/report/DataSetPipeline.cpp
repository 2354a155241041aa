/*
 * Maps the report's zero-based rows onto the dataset's one-based record numbers. Names go through
 * fieldIndex first, which hands out slots in m_fields; value and displayText index that list
 * directly, so they take only a slot it returned, not its -1. The cursor moved here is the
 * dataset's own, not a private copy.
 */
#include "platform/report/DataSetPipeline.h"

#include "platform/dataset/ClientDataSet.h"

DataSetPipeline::DataSetPipeline(ClientDataSet& dataSet)
    : m_dataSet(dataSet)
    , m_startRecNo(dataSet.Active() ? dataSet.RecNo() : 0)
{
}

DataSetPipeline::~DataSetPipeline()
{
    // A data module reads its datasets again after a print; leave the cursor where
    // the form had it.
    if (m_dataSet.Active() && m_startRecNo > 0 && m_startRecNo <= m_dataSet.RecordCount())
        m_dataSet.SetRecNo(m_startRecNo);
}

int DataSetPipeline::rowCount() const
{
    return m_dataSet.Active() ? m_dataSet.RecordCount() : 0;
}

void DataSetPipeline::moveTo(int row)
{
    // Row 0 is record 1, and a cursor already in place is not set again.
    if (m_dataSet.RecNo() != row + 1)
        m_dataSet.SetRecNo(row + 1);
}

int DataSetPipeline::currentRow() const
{
    return m_dataSet.Active() ? m_dataSet.RecNo() - 1 : -1;
}

int DataSetPipeline::fieldIndex(const QString& name) const
{
    DataField* f = m_dataSet.Active() ? m_dataSet.FindField(name) : nullptr;
    if (!f || (f->kind() != FieldKind::Aggregate && f->index() < 0))
        return -1;
    // Asking again for a known field returns its first slot, so the list does not grow with
    // repeated lookups.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == f)
            return int(i);
    m_fields.push_back(f);
    return int(m_fields.size()) - 1;
}

QVariant DataSetPipeline::value(int field) const
{
    if (m_dataSet.IsEmpty())
        return QVariant();
    return m_fields[size_t(field)]->value();
}

QString DataSetPipeline::displayText(int field) const
{
    if (m_dataSet.IsEmpty())
        return QString();
    return m_fields[size_t(field)]->displayText();
}
