/*
 * Relays one dataset's signals as its own, so controls can stay connected here while the dataset
 * is exchanged. dataSetChanged tells them to bind again after a new dataset, an on/off switch or
 * the dataset's destruction.
 */
#include "platform/ui/DataSource.h"

DataSource::DataSource(QObject* parent, ClientDataSet* dataSet)
    : QObject(parent)
{
    setDataSet(dataSet);
}

void DataSource::setDataSet(ClientDataSet* dataSet)
{
    // Without relays the call goes on, so setting null on an empty source still emits
    // dataSetChanged.
    if (dataSet == m_dataSet && !m_connections.isEmpty())
        return;
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &ClientDataSet::stateChanged, this, &DataSource::stateChanged)
                      << connect(dataSet, &ClientDataSet::dataChanged, this, &DataSource::dataChanged)
                      << connect(dataSet, &ClientDataSet::recordChanged, this, &DataSource::recordChanged)
                      << connect(dataSet, &ClientDataSet::scrolled, this, &DataSource::scrolled)
                      << connect(dataSet, &ClientDataSet::fieldChanged, this, &DataSource::fieldChanged)
                      << connect(dataSet, &QObject::destroyed, this, [this] {
                             // The QPointer is already null when destroyed is emitted, so
                             // listeners that ask for the dataset get none.
                             m_connections.clear();
                             emit dataSetChanged();
                         });
    }
    emit dataSetChanged();
}

void DataSource::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    emit dataSetChanged();
}

bool DataSource::active() const
{
    return m_enabled && m_dataSet && m_dataSet->Active();
}
