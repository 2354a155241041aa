#pragma once
// The tie between one data-aware control and one field of a data source: it finds
// the field whenever the dataset opens or changes, asks the control to re-read it
// whenever the record, the state or the field's value changes (a calculated or
// aggregate field at any change of the record), and writes what the
// user typed, putting a browsing dataset into Edit first when the source allows.
// A value the field refuses (a wrong date, a letter in a number) is not written and
// the control shows the field again. Owned by its control; UI thread only.

#include "platform/ui/DataSource.h"

#include <QObject>
#include <QPointer>

#include <functional>

class FieldDataLink final : public QObject
{
public:
    FieldDataLink(QObject* control, std::function<void()> refresh);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    void setFieldName(const QString& name);
    const QString& fieldName() const { return m_fieldName; }
    // The control's own read-only switch, on top of the field's.
    void setReadOnly(bool on);
    bool readOnly() const { return m_readOnly; }

    ClientDataSet* dataSet() const;
    // Null when the source is inactive or the dataset has no such field.
    DataField* field() const;
    bool editing() const;
    // The user may change the value now or after an automatic Edit.
    bool canModify() const;
    // Makes the field writable (Edit on a browsing dataset when auto-edit is on).
    bool edit();
    // edit() and then the value; false, with the control refreshed, when refused.
    // Text editors pass reshow false: what the user typed stays as typed (cursor
    // and half-formatted text included) until the control is left.
    bool write(const QVariant& value, bool reshow = true);
    // Re-reads unless the link is writing the very value being shown.
    void refresh();

private:
    void rebind();

    QPointer<DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QString m_fieldName;
    std::function<void()> m_refresh;
    bool m_readOnly = false;
    bool m_writing = false;
};
