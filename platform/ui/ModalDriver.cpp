/*
 * Watches the application for Show events of modal windows, records each title and schedules one
 * step for the window: the front of the script, or the fallback once the script is empty. Steps
 * are used up in the order then() queued them, one for each Show, so a dialog shown twice takes
 * two.
 */
#include "platform/ui/ModalDriver.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

ModalDriver::ModalDriver()
    : m_fallback(&ModalDriver::dismiss)
{
    QCoreApplication::instance()->installEventFilter(this);
}

ModalDriver::~ModalDriver()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void ModalDriver::then(Step step)
{
    m_steps.push_back(std::move(step));
}

void ModalDriver::setFallback(Step step)
{
    m_fallback = step ? std::move(step) : Step(&ModalDriver::dismiss);
}

void ModalDriver::dismiss(QWidget* modal)
{
    if (!modal)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

bool ModalDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !w->isModal())
        return false;
    m_titles.append(w->windowTitle());
    Step step;
    if (!m_steps.empty()) {
        step = std::move(m_steps.front());
        m_steps.pop_front();
    } else {
        step = m_fallback;
    }
    // Show arrives before exec() enters its loop: the step runs from that loop.
    QPointer<QWidget> guard(w);
    // With this as the timer's context, a step still waiting is dropped when the driver goes. A
    // window closed before the timer fires has used up its step without running it.
    QTimer::singleShot(0, this, [guard, step = std::move(step)] {
        if (guard && guard->isVisible())
            step(guard);
    });
    return false;
}
