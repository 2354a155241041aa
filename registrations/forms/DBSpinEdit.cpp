/*
 * Keeps a spin box and a dataset field in step: showField() brings the field's value to the screen
 * and userChanged() writes the user's value back, while m_showing keeps the first from setting off
 * the second.
 */
#include "registrations/forms/DBSpinEdit.h"

#include "platform/dataset/DataField.h"

DBSpinEdit::DBSpinEdit(QWidget* parent)
    : QSpinBox(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    connect(this, &QSpinBox::valueChanged, this, &DBSpinEdit::userChanged);
    showField();
}

void DBSpinEdit::showField()
{
    const DataField* f = m_link->field();
    setReadOnly(!m_link->canModify());
    bool ok = false;
    const int stored = f && !f->isNull() ? f->asString().trimmed().toInt(&ok) : 0;
    // A missing field, a null or text that is not a whole number shows as the minimum, without
    // being written to the field.
    const int shown = ok ? stored : minimum();
    if (shown == value())
        return;
    // setValue() emits valueChanged, so without the flag merely showing a row would write to it.
    m_showing = true;
    setValue(shown);
    m_showing = false;
}

void DBSpinEdit::userChanged(int value)
{
    if (m_showing)
        return;
    const DataField* f = m_link->field();
    if (!f)
        return;
    const bool text = f->type() == FieldType::String || f->type() == FieldType::FixedChar;
    m_link->write(text ? QVariant(QString::number(value)) : QVariant(value));
}
