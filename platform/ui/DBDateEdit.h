#pragma once
// Date field editor "dd/mm/yyyy" with a calendar drop-down. A null date shows an
// empty mask; clearing the text (Delete or Backspace over everything) nulls the
// field. Tab and Shift+Tab leave it for the next or previous control, as they leave
// every other field; the digits typed walk the day, month and year, over an empty date too.
// Bound to no data source and no field it is the form's own date (a report's period):
// empty at first, always editable, read through value(). Owned by its parent.

#include "platform/ui/FieldDataLink.h"

#include <QDateEdit>

class DBDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit DBDateEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }
    // The date shown; invalid when empty.
    QDate value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool unbound() const;
    bool modifiable() const;
    void showField();

    FieldDataLink* m_link;
    bool m_showing = false;
};
