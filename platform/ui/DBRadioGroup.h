#pragma once
// Framed group of radio buttons in one or more columns, bound to a field through a
// ChoiceStorage (position, text or parallel values). Owned by its parent.

#include "platform/ui/ChoiceStorage.h"
#include "platform/ui/FieldDataLink.h"

#include <QGroupBox>

class QButtonGroup;
class QRadioButton;

class DBRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit DBRadioGroup(const QString& caption = QString(), QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }
    void setItems(const QStringList& items, int columns = 1);
    const QStringList& items() const { return m_items; }
    void setStorage(const ChoiceStorage& storage);
    // The checked item, -1 for none.
    int itemIndex() const;
    QRadioButton* button(int index) const;

signals:
    // The user picked an item (after it was written).
    void clicked(int index);

private:
    // Bound to no data source and no field: the form's own choice, always editable.
    bool unbound() const;
    void showField();

    FieldDataLink* m_link;
    QButtonGroup* m_group;
    QStringList m_items;
    ChoiceStorage m_storage;
};
