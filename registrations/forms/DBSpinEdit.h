#pragma once
// Spin box bound to a number kept in an integer or a text column (a time-out in
// milliseconds stored as text, a code page): shows the field's number (the minimum
// while it is empty) and writes each value the user sets, as text for a text
// column. Owned by its parent; UI thread only.

#include "platform/ui/FieldDataLink.h"

#include <QSpinBox>

class DataSource;

class DBSpinEdit final : public QSpinBox
{
    Q_OBJECT

public:
    explicit DBSpinEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }

private:
    void showField();
    void userChanged(int value);

    FieldDataLink* m_link;
    bool m_showing = false;
};
