/*
 * Equips plain line edits with input behaviour without subclassing them. Code fields combine a
 * digit validator with an event filter for the search key, and upper-casing hangs on the edit's
 * own signal. The helper objects belong to the edit and go with it.
 */
#include "platform/ui/CodeField.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {
class CodeFieldFilter final : public QObject
{
public:
    CodeFieldFilter(QLineEdit* edit, std::function<void()> onSearch)
        : QObject(edit)
        , m_onSearch(std::move(onSearch))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F9) {
            if (m_onSearch)
                m_onSearch();
            // F9 is consumed even when no search was given, so it does not reach the edit.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onSearch;
};
} // namespace

void InstallCodeField(QLineEdit* edit, std::function<void()> onSearch)
{
    // The validator, not the key filter, is what refuses letters: it also sees
    // pasted and dropped text, which never arrives as key presses.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->installEventFilter(new CodeFieldFilter(edit, std::move(onSearch)));
}

void MakeUpperCase(QLineEdit* edit)
{
    // textEdited is not emitted by setText, so the replacement below does not call this again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // Saved because setText moves the cursor to the end.
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}
