#pragma once
// Label showing a field's display text (read only). Owned by its parent.

#include "platform/ui/FieldDataLink.h"

#include <QLabel>

class DBText : public QLabel
{
    Q_OBJECT

public:
    explicit DBText(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }

private:
    FieldDataLink* m_link;
};
