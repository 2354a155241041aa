/*
 * Filters key presses at the application object so that a window's handler sees them before the
 * focused widget, and builds on that the rule that Enter moves the focus. InstallEnterMovesFocus
 * creates a KeyPreview whose handler calls EnterMovesFocus, which either leaves the key alone or
 * calls FocusNextControl. SetTabOrderByPanels arranges the focus chain that FocusNextControl
 * walks.
 */
#include "platform/ui/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window)
    , m_window(window)
    , m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // An unhandled key travels up to the parents and passes the application filter
    // again on each of them; only its first receiver counts.
    // Without a focus widget (the window not active yet) the key goes to whoever it
    // was sent to.
    QWidget* focus = QApplication::focusWidget();
    if (focus && target != focus)
        return false;
    // isAncestorOf is true only within one window, which keeps out the keys of dialogs parented to
    // this one.
    if (target != m_window && !m_window->isAncestorOf(target))
        return false;
    return m_handler(static_cast<QKeyEvent*>(event));
}

namespace {
bool takesTabFocus(QWidget* w, QWidget* window)
{
    // A widget with a focus proxy is passed over, because setFocus on it would land on the proxy
    // instead.
    return w != window && window->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)
        && w->isEnabled() && w->isVisible() && !w->focusProxy();
}
} // namespace

bool IsEnterKeyPress(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void FocusNextControl(QWidget* window)
{
    if (!window)
        return;
    QWidget* start = QApplication::focusWidget();
    if (!start || (start != window && !window->isAncestorOf(start)))
        start = window;
    // The focus chain is a ring, so the walk wraps by itself and ends back at start; when no other
    // control qualifies, the focus stays where it is.
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (takesTabFocus(w, window)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool EnterMovesFocus(QWidget* window, QKeyEvent* key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter on the numeric pad carries KeypadModifier, so that one is let through; Shift+Enter and
    // Ctrl+Enter do not move the focus.
    if (key->modifiers() & ~(Qt::KeypadModifier))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus); edit && !edit->isReadOnly())
        return false;
    if (auto* edit = qobject_cast<QTextEdit*>(focus); edit && !edit->isReadOnly())
        return false;
    FocusNextControl(window);
    return true;
}

KeyPreview* InstallEnterMovesFocus(QWidget* window)
{
    return new KeyPreview(window, [window](QKeyEvent* key) { return EnterMovesFocus(window, key); });
}

void SetTabOrderByPanels(const QList<QWidget*>& parts)
{
    QList<QWidget*> chain;
    auto take = [&chain](QWidget* w) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !chain.contains(w))
            chain.append(w);
    };
    for (QWidget* part : parts) {
        if (!part)
            continue;
        take(part);
        for (QWidget* w : part->findChildren<QWidget*>())
            take(w);
    }
    // Pairs are linked front to back, since setTabOrder puts the second widget right after the
    // first: A-B, then B-C, gives A, B, C.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
