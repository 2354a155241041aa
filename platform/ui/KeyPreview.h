#pragma once
// A window's first look at every key pressed inside it, before the focused control
// sees it (what the forms call key preview). The handler answers true to swallow the
// key. Keys typed in other windows, modal dialogs opened from this one included, are
// not shown to it. Owned by the window it watches; UI thread only.

#include <QObject>
#include <QList>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

class KeyPreview final : public QObject
{
public:
    using Handler = std::function<bool(QKeyEvent* key)>;

    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    Handler m_handler;
};

// Moves the focus to the next control of `window` in tab order, wrapping at the end;
// controls that are hidden, disabled or take no tab focus are passed over.
void FocusNextControl(QWidget* window);

// The Enter rule of the base forms and dialogs: Enter (either key) moves to the next
// control, except inside a multi-line text editor, where it breaks the line. True
// when the key was used.
bool EnterMovesFocus(QWidget* window, QKeyEvent* key);

// A key press of Enter (either key): what the controls that read Enter where it
// arrives (before the form's own rule moves on) look for in their event filter.
bool IsEnterKeyPress(const QEvent* event);

// Installs the Enter rule alone on a dialog or window.
KeyPreview* InstallEnterMovesFocus(QWidget* window);

// Chains the tab order through the parts in the order given: a control stands for
// itself, a panel for its controls in the order they were created. A control met a
// second time keeps its first place.
void SetTabOrderByPanels(const QList<QWidget*>& panels);
