/*
 * The link's callback copies the field's display text into the label.
 */
#include "platform/ui/DBText.h"

DBText::DBText(QWidget* parent)
    : QLabel(parent)
    , m_link(new FieldDataLink(this, [this] {
        DataField* f = m_link->field();
        setText(f ? f->displayText() : QString());
    }))
{
}
