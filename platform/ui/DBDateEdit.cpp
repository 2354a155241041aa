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
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!m_showing)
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
    const bool clears = (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && lineEdit()->selectedText().size() == lineEdit()->text().size();
    if (clears && m_link->canModify()) {
        setDate(kEmpty);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DBDateEdit::showField()
{
    m_showing = true;
    setReadOnly(!m_link->canModify());
    DataField* f = m_link->field();
    const QDate d = f && !f->isNull() ? f->asDate() : QDate();
    setDate(d.isValid() ? d : kEmpty);
    m_showing = false;
}
