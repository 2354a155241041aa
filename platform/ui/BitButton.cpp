#include "platform/ui/BitButton.h"

BitButton::BitButton(const QString& text, QWidget* parent, int tag)
    : QPushButton(text, parent)
    , m_tag(tag)
{
    // Enter belongs to the key preview (next control), never to a default button.
    setAutoDefault(false);
    setMinimumWidth(86);
}

void ShowButtonsByTag(QWidget* form)
{
    if (!form)
        return;
    for (BitButton* b : form->findChildren<BitButton*>())
        b->setVisible(b->tag() != 0);
}
