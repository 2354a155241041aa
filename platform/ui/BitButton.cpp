#include "platform/ui/BitButton.h"

BitButton::BitButton(const QString& text, QWidget* parent, int tag)
    : QPushButton(text, parent)
    , m_tag(tag)
{
    // Enter belongs to the key preview (next control), never to a default button.
    setAutoDefault(false);
}

QSize BitButton::minimumSizeHint() const
{
    // Never narrower than its caption (a layout short of room would cut it), nor than
    // the buttons' common width.
    const QSize text = QPushButton::sizeHint();
    return {qMax(kMinimumWidth, text.width()), text.height()};
}

QSize BitButton::sizeHint() const
{
    return minimumSizeHint();
}

void ShowButtonsByTag(QWidget* form)
{
    if (!form)
        return;
    for (BitButton* b : form->findChildren<BitButton*>())
        b->setVisible(b->tag() != 0);
}
