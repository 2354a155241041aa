#pragma once
// Multi-line text bound to a text or memo field; Enter breaks the line. Owned by its
// parent.

#include "platform/ui/FieldDataLink.h"

#include <QPlainTextEdit>

class DBMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit DBMemo(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }

private:
    void showField();

    FieldDataLink* m_link;
    bool m_showing = false;
};
