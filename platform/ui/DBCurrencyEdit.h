#pragma once
// Money field editor: right-aligned pt-BR amount ("1.234,56") with the given number
// of decimals (2 by default), typed with either separator. The exact amount goes to
// the field as Money; an empty text nulls it. Bound to no field it keeps what was
// typed, shown as an amount when the focus leaves. setMaxTyped limits what the user types,
// never the amount shown. Owned by its parent.

#include "platform/ui/FieldDataLink.h"

#include <QLineEdit>

class DBCurrencyEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DBCurrencyEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }
    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    // At most `length` characters typed (0: no limit); an amount shown from the field
    // keeps all of its own.
    void setMaxTyped(int length);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    bool unbound() const;

    FieldDataLink* m_link;
    int m_decimals = 2;
    bool m_showing = false;
};
