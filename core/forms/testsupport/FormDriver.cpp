/*
 * Turns test steps into real Qt focus changes, key events and clicks on one window. Nearly every
 * step looks its control up through control(), which searches root(): the window set by within()
 * while that runs, otherwise the form. Steps that type, paste or send keys call focus() first, so
 * the window is active before input arrives. Answers to modal dialogs are queued on m_modals and
 * run later, so they have to be queued before the step that opens the dialog. Failures are
 * recorded without stopping the test, and later steps still run.
 */
#include "core/forms/testsupport/FormDriver.h"

#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/FormRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// googletest messages are built here from std::string, as QString has no standard stream output.
std::string s(const QString& text)
{
    return text.toStdString();
}

} // namespace

FormDriver::FormDriver(const QString& formClass)
{
    // For an unknown class m_form stays null: control() then reports "no form", while has() and
    // close() just return false.
    QWidget* form = FormRegistry::create(formClass);
    if (!form) {
        ADD_FAILURE() << "no form registered as " << s(formClass);
        return;
    }
    open(form);
}

FormDriver::FormDriver(QWidget* form)
{
    open(form);
}

// m_form reads null once the form has been destroyed elsewhere, which makes the delete a no-op.
// The recorder and the modal driver are members, so they outlive the form's destructor.
FormDriver::~FormDriver()
{
    // Deleted, not closed: a form left editing would refuse and show its warning.
    delete m_form.data();
}

void FormDriver::open(QWidget* form)
{
    m_form = form;
    form->show();
    form->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, and key()
    // and focused() both consult it.
    if (!QTest::qWaitForWindowActive(form))
        ADD_FAILURE() << "the form did not become active";
}

// Unlike control(), a miss records no failure, and the window's own name counts too; findChild()
// looks only at descendants.
bool FormDriver::has(const QString& name) const
{
    QWidget* window = root();
    return window && (window->objectName() == name || window->findChild<QWidget*>(name));
}

QWidget* FormDriver::control(const QString& name) const
{
    QWidget* window = root();
    if (!window) {
        ADD_FAILURE() << "no form";
        return nullptr;
    }
    auto* w = window->findChild<QWidget*>(name);
    if (!w)
        ADD_FAILURE() << "the form has no control " << s(name);
    return w;
}

void FormDriver::focus(QWidget* w)
{
    // A modal dialog that closed may leave the form inactive; the user clicks into it.
    // A control of a dialog the form opened (and owns) is typed into in that dialog.
    QWidget* window = w->window();
    if (window && !window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            ADD_FAILURE() << "the window " << s(window->objectName()) << " did not become active again";
    }
    w->setFocus(Qt::OtherFocusReason);
    // Delivers whatever the focus change posted before the first key arrives.
    QApplication::processEvents();
}

// The old text is removed with a Delete key event rather than clear(), so the control's key
// handling sees it. With an empty text that Delete is the only key sent. Other kinds of control
// get the keys without any clearing.
void FormDriver::type(const QString& name, const QString& text)
{
    QWidget* w = control(name);
    if (!w)
        return;
    // Both flags also turn false through a parent, for instance a control on a hidden tab page.
    if (!w->isEnabled() || !w->isVisible()) {
        ADD_FAILURE() << s(name) << " cannot be typed into now";
        return;
    }
    focus(w);
    QWidget* target = w;
    if (auto* date = qobject_cast<QDateEdit*>(w)) {
        // The keys go to the date edit, which hands them to its line edit after its
        // own handling (a date field's clearing and its first digit).
        date->findChild<QLineEdit*>()->selectAll();
        QTest::keyClick(date, Qt::Key_Delete);
    } else if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    } else if (auto* editor = qobject_cast<QPlainTextEdit*>(w)) {
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
    }
    if (!text.isEmpty())
        QTest::keyClicks(target, text);
}

void FormDriver::paste(const QString& name, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(control(name));
    if (!edit) {
        ADD_FAILURE() << s(name) << " is no line edit";
        return;
    }
    focus(edit);
    // The text stays on the clipboard afterwards. paste() still applies the edit's validator and
    // maximum length.
    QApplication::clipboard()->setText(text);
    edit->selectAll();
    edit->paste();
}

void FormDriver::choose(const QString& name, const QString& entry)
{
    QWidget* w = control(name);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int index = combo->findText(entry);
        if (index < 0 || !combo->isEnabled()) {
            ADD_FAILURE() << s(name) << " cannot take " << s(entry);
            return;
        }
        focus(combo);
        combo->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so
        // handlers connected to it need this explicit signal.
        emit combo->activated(index);
    } else if (auto* group = qobject_cast<DBRadioGroup*>(w)) {
        // The position in items() doubles as the button number, so both must keep the same order.
        const int index = int(group->items().indexOf(entry));
        if (index < 0 || !group->isEnabled()) {
            ADD_FAILURE() << s(name) << " cannot take " << s(entry);
            return;
        }
        group->button(index)->click();
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        // A frame of plain radio buttons, picked by caption.
        for (QRadioButton* b : box->findChildren<QRadioButton*>()) {
            // text() includes any ampersand marking a shortcut letter, so the entry must contain
            // it too.
            if (b->text() == entry && b->isEnabled() && box->isEnabled()) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << s(name) << " cannot take " << s(entry);
    } else if (w) {
        ADD_FAILURE() << s(name) << " is no list";
    }
}

void FormDriver::tick(const QString& name, bool checked)
{
    auto* box = qobject_cast<QAbstractButton*>(control(name));
    if (!box || !box->isEnabled()) {
        ADD_FAILURE() << s(name) << " cannot be ticked now";
        return;
    }
    // click() toggles and runs the clicked handlers; a box already in the wanted state is left
    // alone and its handlers do not run.
    if (box->isChecked() != checked)
        box->click();
}

void FormDriver::key(const QString& name, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* w = control(name);
    if (!w)
        return;
    focus(w);
    // Focusing a composite control may land on a widget inside it, which then gets the key.
    // isAncestorOf() is false for the widget itself, and that case falls back to w.
    QWidget* target = QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : w;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// A disabled or hidden button returns false without a failure, so a test can assert the refusal; a
// missing one also fails in control(). click() does not move the focus by itself, and it returns
// only after the handlers have finished.
bool FormDriver::press(const QString& name)
{
    auto* button = qobject_cast<QAbstractButton*>(control(name));
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

bool FormDriver::isEnabled(const QString& name) const
{
    QWidget* w = control(name);
    return w && w->isEnabled();
}

// A control of another kind gives an empty text without a failure.
QString FormDriver::text(const QString& name) const
{
    QWidget* w = control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* date = qobject_cast<QDateEdit*>(w))
        return date->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* editor = qobject_cast<QPlainTextEdit*>(w))
        return editor->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return QString();
}

QString FormDriver::focused() const
{
    QWidget* window = root();
    if (!window)
        return QString();
    // The window's focus control, also while the window waits to be active again; a
    // control of a dialog the form owns counts as the form's.
    QWidget* w = QApplication::focusWidget();
    // Follows parentWidget() across window borders, where QWidget::isAncestorOf() would stop at
    // the dialog. A null widget gives false.
    auto owned = [window](const QWidget* c) {
        for (; c; c = c->parentWidget())
            if (c == window)
                return true;
        return false;
    };
    if (!owned(w))
        w = window->focusWidget();
    if (!w)
        return QString();
    // The named control around Qt's own parts (a radio button of a group, the line
    // edit inside a date edit).
    for (; w && w != window; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    return QString();
}

bool FormDriver::close()
{
    // A form that no longer exists gives false, just like a refused close.
    return m_form && m_form->close();
}

void FormDriver::answerSearch(const QVariant& code)
{
    // The code is captured by value because the step runs after this method has returned.
    m_modals.then([code](QWidget* modal) {
        auto* dialog = qobject_cast<TFrmSearch*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "expected the search dialog, got " << s(modal->windowTitle());
            ModalDriver::dismiss(modal);
            return;
        }
        dialog->cbTypeSearch->setCurrentIndex(0);
        dialog->edtSearch->clear();
        dialog->btnSearchClick();
        ClientDataSet* rows = dialog->CdsSearch();
        // Each failure branch still ends the dialog; left open, it would keep the code that opened
        // it waiting.
        if (!rows->Active() || !rows->Locate(QStringLiteral("Codigo"), code)) {
            ADD_FAILURE() << "the search " << s(dialog->windowTitle()) << " shows no row " << s(code.toString());
            dialog->reject();
            return;
        }
        dialog->btnSairClick();
    });
}

void FormDriver::cancelSearch()
{
    m_modals.then(&ModalDriver::dismiss);
}

// Restoring the previous scope lets calls nest. If the window is destroyed while the steps run,
// m_scope turns null and root() falls back to the form. form(), as() and close() keep meaning the
// form throughout.
void FormDriver::within(QWidget* window, const std::function<void()>& steps)
{
    const QPointer<QWidget> previous = m_scope;
    m_scope = window;
    if (window && !window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            ADD_FAILURE() << "the window " << s(window->windowTitle()) << " did not become active";
    }
    steps();
    m_scope = previous;
}
