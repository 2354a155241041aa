#pragma once
// Drop-down whose list comes from another dataset: it shows the list field of every
// row of the list source and writes the chosen row's key field into the bound field
// (a city chosen by name, its CIT_ID stored). The list follows the list dataset's
// changes; reading it never moves that dataset's cursor. Owned by its parent.

#include "platform/ui/FieldDataLink.h"

#include <QComboBox>
#include <QPointer>

class DBLookupComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }
    void setListSource(DataSource* source);
    void setKeyField(const QString& name);
    void setListField(const QString& name);
    // The key of the item shown; invalid for none.
    QVariant keyValue() const;

private:
    void reloadList();
    void showField();

    FieldDataLink* m_link;
    QPointer<DataSource> m_list;
    QList<QMetaObject::Connection> m_listConnections;
    QString m_keyField;
    QString m_listField;
    bool m_showing = false;
};
