/*
 * Typing writes through the link, whose callback shows the field's text; m_showing keeps that
 * display from being written back.
 */
#include "platform/ui/DBMemo.h"

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            m_link->write(toPlainText(), false);
    });
    showField();
}

void DBMemo::showField()
{
    setReadOnly(!m_link->canModify());
    DataField* f = m_link->field();
    const QString text = f ? f->asString() : QString();
    // Equal text is left alone because setPlainText resets the cursor and undo history.
    if (text == toPlainText())
        return;
    m_showing = true;
    setPlainText(text);
    m_showing = false;
}
