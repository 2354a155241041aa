#pragma once
// What data-aware controls bind to: one client dataset (or none), relayed with its
// change notifications, and the auto-edit switch (typing into a control of a browsing
// dataset puts it into Edit). A QObject owned by its parent, usually the form or the
// data module; it never owns the dataset. UI thread only.

#include "platform/dataset/ClientDataSet.h"

#include <QObject>
#include <QPointer>

class DataSource final : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(QObject* parent = nullptr, ClientDataSet* dataSet = nullptr);

    ClientDataSet* dataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet* dataSet);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    // A disabled source shows its controls empty, as with no dataset.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);

    // The dataset is open and the source enabled.
    bool active() const;

signals:
    // Another dataset (or none), or the source switched on or off: rebind.
    void dataSetChanged();
    void stateChanged(DataSetState state);
    void dataChanged();
    void recordChanged(int row);
    void scrolled(int row);
    void fieldChanged(DataField* field);

private:
    QPointer<ClientDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_connections;
    bool m_autoEdit = true;
    bool m_enabled = true;
};
