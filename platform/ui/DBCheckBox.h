#pragma once
// Check box bound to a field holding one of two values, by default 'S' when ticked
// and 'N' when not (a Boolean field takes true and false). Values compare ignoring
// case; any other value, null included, shows unticked. Owned by its parent.

#include "platform/ui/FieldDataLink.h"

#include <QCheckBox>

class DBCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit DBCheckBox(const QString& text = QString(), QWidget* parent = nullptr);

    void setDataSource(DataSource* source) { m_link->setDataSource(source); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    DataField* field() const { return m_link->field(); }
    FieldDataLink* dataLink() const { return m_link; }
    void setValues(const QString& checked, const QString& unchecked);
    const QString& valueChecked() const { return m_checked; }
    const QString& valueUnchecked() const { return m_unchecked; }

private:
    void showField();

    FieldDataLink* m_link;
    QString m_checked = QStringLiteral("S");
    QString m_unchecked = QStringLiteral("N");
};
