#pragma once
// While a dialog lives, the mouse wheel over it steps like the arrow keys: a turn
// away from the user is Up, towards the user (or no turn) Down, sent to the
// dialog's focused control, so a list of choices follows the wheel row by row.
// Other windows keep their own wheel, and the behaviour ends with the dialog (the
// filter is a child of it). UI thread only.

#include <QObject>
#include <QPointer>

class QWidget;

class WheelArrowKeys final : public QObject
{
public:
    // Installs itself on the application for `dialog`, its parent.
    explicit WheelArrowKeys(QWidget* dialog);
    ~WheelArrowKeys() override;

    // Stops turning the wheel into keys (the dialog keeps its wheel afterwards).
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_dialog;
    bool m_installed = false;
};
