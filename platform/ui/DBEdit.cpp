#include "platform/ui/DBEdit.h"

#include <QValidator>

#include <algorithm>

namespace {
class CaseValidator final : public QValidator
{
public:
    CaseValidator(DBEdit::CharCase c, QObject* parent)
        : QValidator(parent)
        , m_case(c)
    {
    }
    State validate(QString& input, int&) const override
    {
        input = m_case == DBEdit::CharCase::Upper ? input.toUpper() : input.toLower();
        return Acceptable;
    }

private:
    DBEdit::CharCase m_case;
};
} // namespace

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
    showField();
}

void DBEdit::setEditMask(const QString& mask)
{
    m_mask = EditMask(mask);
    setInputMask(m_mask.inputMask());
    showField();
}

void DBEdit::setCharLimit(int n)
{
    m_charLimit = n;
    setMaxLength(n > 0 ? n : 32767);
    showField();
}

void DBEdit::setCharCase(CharCase c)
{
    m_case = c;
    delete validator();
    setValidator(c == CharCase::Normal ? nullptr : new CaseValidator(c, this));
}

void DBEdit::showField()
{
    DataField* f = m_link->field();
    setReadOnly(!m_link->canModify());
    QString text;
    if (f) {
        // The text as typed while editing; while browsing the one the field shows
        // (its display handler's or its format's).
        text = m_link->editing() ? f->asString() : f->displayText();
        if (f->type() == FieldType::FixedChar)
            text = text.trimmed();
    }
    if (m_mask.isEmpty()) {
        int limit = f && (f->type() == FieldType::String || f->type() == FieldType::FixedChar) ? f->size() : 0;
        if (m_charLimit > 0 && (limit <= 0 || m_charLimit < limit))
            limit = m_charLimit;
        // What may be typed is limited; a formatted text shown is not cut.
        if (limit > 0)
            setMaxLength(std::max(limit, int(text.size())));
    }
    if (text == QLineEdit::text())
        return;
    m_showing = true;
    setText(text);
    // A name shown in a narrow box reads from its start, not its end.
    if (isReadOnly())
        setCursorPosition(0);
    m_showing = false;
}

void DBEdit::userEdited(const QString& text)
{
    if (m_showing)
        return;
    const QString value = m_mask.isEmpty() ? text : m_mask.valueFromDisplay(displayText());
    const int cursor = cursorPosition();
    if (m_link->write(value, false))
        setCursorPosition(cursor);
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    showField();
}
