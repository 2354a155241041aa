#pragma once
// Test hook that stands in for the person in front of a modal dialog. Every window
// shown modally while a driver lives (QDialog::exec, a modal QMessageBox, ...) gets
// the next scripted step, run from inside the dialog's own event loop, so the step
// can fill fields and accept, reject or press a button exactly as a user would.
// Windows beyond the script get the fallback step (by default: reject / close).
// One driver per thread at a time; it installs itself on the application object for
// its lifetime. UI thread only.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>

class QWidget;

class ModalDriver final : public QObject
{
public:
    using Step = std::function<void(QWidget* modal)>;

    ModalDriver();
    ~ModalDriver() override;
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Queues a step for the next modal window shown.
    void then(Step step);
    // The step for modal windows found with the script empty.
    void setFallback(Step step);

    // Window titles of the modal windows met, in order.
    const QStringList& titles() const { return m_titles; }
    int shownCount() const { return int(m_titles.size()); }
    int pendingSteps() const { return int(m_steps.size()); }

    // Closes a modal window the way its close icon would (a dialog is rejected).
    static void dismiss(QWidget* modal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::deque<Step> m_steps;
    Step m_fallback;
    QStringList m_titles;
};
