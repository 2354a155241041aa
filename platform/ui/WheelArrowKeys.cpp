/*
 * Swallows wheel events aimed at the widgets of one dialog and sends its focus widget an Up or
 * Down press and release instead. The filter sits on the application from construction until
 * stop() or destruction, whichever comes first.
 */
#include "platform/ui/WheelArrowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

WheelArrowKeys::WheelArrowKeys(QWidget* dialog) : QObject(dialog), m_dialog(dialog)
{
    qApp->installEventFilter(this);
    m_installed = true;
}

WheelArrowKeys::~WheelArrowKeys()
{
    stop();
}

void WheelArrowKeys::stop()
{
    if (m_installed && qApp)
        qApp->removeEventFilter(this);
    m_installed = false;
}

bool WheelArrowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !m_dialog)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != m_dialog)
        return false;
    // One event makes one key step, however large its angle.
    const int key = static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? Qt::Key_Up : Qt::Key_Down;
    if (QWidget* focused = m_dialog->focusWidget()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(focused, &press);
        QApplication::sendEvent(focused, &release);
    }
    // The wheel is eaten even when nothing in the dialog has the focus.
    return true;
}
