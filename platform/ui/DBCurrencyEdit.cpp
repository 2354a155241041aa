#include "platform/ui/DBCurrencyEdit.h"

#include "platform/ui/ProgramLocale.h"

#include <QRegularExpressionValidator>

DBCurrencyEdit::DBCurrencyEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMaxTyped(0);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_showing || unbound())
            return;
        if (text.trimmed().isEmpty()) {
            m_link->write(QVariant(), false);
            return;
        }
        // A half-typed amount ("-", "12,") writes nothing until it reads as a number.
        if (const auto m = ParseAmount(text)) {
            const int cursor = cursorPosition();
            if (m_link->write(QVariant::fromValue(m->rounded(m_decimals)), false))
                setCursorPosition(cursor);
        }
    });
    showField();
}

void DBCurrencyEdit::setMaxTyped(int length)
{
    // Edits go through the validator; text set from the field does not.
    const QString pattern = length > 0 ? QStringLiteral("-?[0-9.,]{0,%1}|[0-9.,]{0,%2}").arg(length - 1).arg(length)
                                       : QStringLiteral("-?[0-9.,]*");
    delete validator();
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

void DBCurrencyEdit::setDecimals(int decimals)
{
    m_decimals = qBound(0, decimals, 4);
    showField();
}

void DBCurrencyEdit::showField()
{
    // Bound to nothing, the edit is the form's own amount: what was typed stays,
    // shown in the amount's form once it reads as one.
    if (unbound()) {
        setReadOnly(false);
        if (const auto m = ParseAmount(QLineEdit::text())) {
            m_showing = true;
            setText(FormatAmount(m->rounded(m_decimals), m_decimals));
            m_showing = false;
        }
        return;
    }
    setReadOnly(!m_link->canModify());
    DataField* f = m_link->field();
    const QString text = f && !f->isNull() ? FormatAmount(f->asMoney(), m_decimals) : QString();
    if (text == QLineEdit::text())
        return;
    m_showing = true;
    setText(text);
    m_showing = false;
}

bool DBCurrencyEdit::unbound() const
{
    return !m_link->dataSource() && m_link->fieldName().isEmpty();
}

void DBCurrencyEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    showField();
}
