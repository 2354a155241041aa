/*
 * Shows one modal QMessageBox and turns the way it was closed into a BoxAnswer. Its parent is the
 * widget last given to SetMessageBoxOwner while that lives, otherwise the active window. A
 * question runs and returns inside its own case; the other kinds only pick an icon there and share
 * the OK button added after the switch.
 */
#include "platform/ui/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<QWidget>& owner()
{
    static QPointer<QWidget> w;
    return w;
}
} // namespace

void SetMessageBoxOwner(QWidget* w)
{
    owner() = w;
}

QWidget* MessageBoxOwner()
{
    if (owner())
        return owner();
    return QApplication::activeWindow();
}

BoxAnswer ShowQtMessageBox(const QString& message, const QString& caption, BoxKind kind)
{
    QMessageBox box(MessageBoxOwner());
    box.setWindowTitle(caption);
    box.setText(message);
    // Plain text shows angle brackets in a message as they are, where Qt's automatic detection
    // could take them for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    switch (kind) {
    case BoxKind::Question: {
        box.setIcon(QMessageBox::Question);
        QPushButton* yes = box.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    case BoxKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case BoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case BoxKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return BoxAnswer::Ok;
}
