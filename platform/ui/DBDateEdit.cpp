#include "platform/ui/DBDateEdit.h"

#include "platform/ui/ProgramLocale.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
// The date that stands for "no date": shown as the empty mask.
const QDate kEmpty(1899, 12, 30);
} // namespace

DBDateEdit::DBDateEdit(QWidget* parent)
    : QDateEdit(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    setDisplayFormat(QLatin1String(ShortDateFormat));
    setCalendarPopup(true);
    setMinimumDate(kEmpty);
    setSpecialValueText(QStringLiteral("  /  /    "));
    setDate(kEmpty);
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!m_showing && !unbound())
            m_link->write(d == kEmpty ? QVariant() : QVariant(d));
    });
    showField();
}

QDate DBDateEdit::value() const
{
    return date() == kEmpty ? QDate() : date();
}

void DBDateEdit::keyPressEvent(QKeyEvent* event)
{
    // The date editor keeps Tab for its sections, and over the empty date for nothing
    // at all, which would hold the cursor in the field for good.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    const bool clears = (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && lineEdit()->selectedText().size() == lineEdit()->text().size();
    if (clears && modifiable()) {
        setDate(kEmpty);
        return;
    }
    // Over the empty date the editor refuses every digit. The first one typed starts
    // from today's date, its day selected, so the digits fill day, month and year in
    // turn; nothing is written to the field until they change it.
    const bool digit = !event->text().isEmpty() && event->text().at(0).isDigit();
    if (digit && date() == kEmpty && modifiable()) {
        m_showing = true;
        setDate(QDate::currentDate());
        m_showing = false;
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    QDateEdit::keyPressEvent(event);
}

bool DBDateEdit::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

bool DBDateEdit::unbound() const
{
    return !m_link->dataSource() && m_link->fieldName().isEmpty();
}

bool DBDateEdit::modifiable() const
{
    return unbound() ? !m_link->readOnly() : m_link->canModify();
}

void DBDateEdit::showField()
{
    if (unbound()) {
        // The date is the control's own: nothing to read back.
        setReadOnly(m_link->readOnly());
        return;
    }
    m_showing = true;
    setReadOnly(!m_link->canModify());
    DataField* f = m_link->field();
    const QDate d = f && !f->isNull() ? f->asDate() : QDate();
    setDate(d.isValid() ? d : kEmpty);
    m_showing = false;
}
