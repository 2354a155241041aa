#pragma once
// Drop-down list of fixed items bound to a field through a ChoiceStorage (position,
// text or parallel values). Owned by its parent.

#include "platform/ui/ChoiceStorage.h"
#include "platform/ui/FieldDataLink.h"

#include <QComboBox>

class DBComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DBComboBox(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }
    void setItems(const QStringList& items);
    QStringList items() const;
    void setStorage(const ChoiceStorage& storage);

private:
    void showField();

    FieldDataLink* m_link;
    ChoiceStorage m_storage;
    bool m_showing = false;
};
