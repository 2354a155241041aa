/*
 * Mirrors a field in a check box: clicks write through the link, and showing the field sets the
 * tick and enables the box only while a field exists.
 */
#include "platform/ui/DBCheckBox.h"

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    // clicked comes from the user and not from setChecked, so showing a value does not write it
    // back.
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        DataField* f = m_link->field();
        if (!f) {
            // Without a field the new tick is undone.
            showField();
            return;
        }
        if (f->type() == FieldType::Boolean)
            m_link->write(on);
        else
            m_link->write(on ? m_checked : m_unchecked);
    });
    showField();
}

void DBCheckBox::setValues(const QString& checked, const QString& unchecked)
{
    m_checked = checked;
    m_unchecked = unchecked;
    showField();
}

void DBCheckBox::showField()
{
    DataField* f = m_link->field();
    setEnabled(f != nullptr);
    bool on = false;
    if (f && !f->isNull())
        on = f->type() == FieldType::Boolean ? f->asBoolean()
                                             : f->asString().trimmed().compare(m_checked, Qt::CaseInsensitive) == 0;
    setChecked(on);
}
