#pragma once
// Line edit of a stored secret (a password, a security code): bound to a field that
// keeps the value protected at rest (ProtectSecret), it shows the clear value hidden
// behind "*" and writes what is typed protected, so the clear text never reaches the
// dataset, the change log or the row. A value an earlier version stored in the clear
// shows as it is. What may be typed is limited to what the column holds once
// protected. Owned by its parent; UI thread only.

#include "platform/ui/FieldDataLink.h"

#include <QLineEdit>

class DataSource;

class DBSecretEdit final : public QLineEdit
{
    Q_OBJECT

public:
    explicit DBSecretEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }

private:
    void showField();
    void userEdited(const QString& text);

    FieldDataLink* m_link;
    bool m_showing = false;
};
