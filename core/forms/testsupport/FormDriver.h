#pragma once
// Drives one window in a test the way its user would, on the offscreen platform: it
// opens the form (a registered class by name, or one the test made), shows and
// activates it, types into its controls, picks list entries, presses keys and
// buttons, answers the modal dialogs the form opens (the search dialog by the code
// of the row to pick) and records every message box with the texts and answers of
// MessageRecorder. Controls are named by their object names, as the forms declare
// them; the controls of a dialog the form owns are reached the same way, so a step
// queued with modals().then() types into the dialog while it is shown. Registration, sales and invoicing tests share it.
//
//     FormDriver f("TFrmCity");               // RegisterRegistrationForms() ran before
//     f.press("btnInsert");
//     f.type("dbeName", "campinas");
//     f.press("btnPost");
//     EXPECT_EQ(f.boxes().texts(), QStringList{"O campo estado deve ser preenchido!"});
//     EXPECT_EQ(f.focused(), "dbcUf");
//     f.answerSearch(12);                     // the next search dialog picks code 12
//     f.key("edtCodigo", Qt::Key_F9);
//
// A missing control or a refused step fails the running test (ADD_FAILURE) and the
// step does nothing. The driver owns the form and deletes it when it ends (closing
// it first, whatever its close query says). UI thread only; one driver at a time.

#include "core/base/MessageRecorder.h"
#include "platform/ui/ModalDriver.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class FormDriver final
{
public:
    // A new form of the registered class, or nullptr (a failed test) when unknown.
    explicit FormDriver(const QString& formClass);
    // Takes `form`.
    explicit FormDriver(QWidget* form);
    ~FormDriver();
    FormDriver(const FormDriver&) = delete;
    FormDriver& operator=(const FormDriver&) = delete;

    QWidget* form() const { return m_form; }
    template <class T>
    T* as() const
    {
        return qobject_cast<T*>(m_form.data());
    }

    // The form's control of that object name; nullptr (and a failed test) when none.
    QWidget* control(const QString& name) const;
    template <class T>
    T* control(const QString& name) const
    {
        return qobject_cast<T*>(control(name));
    }
    bool has(const QString& name) const;

    // Focuses the edit, selects what it holds and types `text` key by key (an empty
    // text clears it). Line edits of every kind, date edits and text editors.
    void type(const QString& name, const QString& text);
    // Pastes `text` into an edit as the clipboard would, past its key filters.
    void paste(const QString& name, const QString& text);
    // The entry of that text in a combo box, a radio group or a frame of radio buttons.
    void choose(const QString& name, const QString& entry);
    // Ticks or clears a check box.
    void tick(const QString& name, bool checked);
    // A key pressed with the control focused (Enter, F9, Esc...).
    void key(const QString& name, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks an enabled, visible button; false (nothing happens) otherwise, as for a user.
    bool press(const QString& name);
    bool isEnabled(const QString& name) const;
    // The control's text: a line edit's, a combo's current entry, a label's.
    QString text(const QString& name) const;
    // Object name of the control holding the focus; empty when none of the form's.
    QString focused() const;

    // Closes the form as its close icon would; false when its close query refused.
    bool close();

    MessageRecorder& boxes() { return m_boxes; }
    ModalDriver& modals() { return m_modals; }

    // The next search dialog shows every row of its kind (the first criterion with an
    // empty text), picks the row whose "Codigo" is `code` and closes with OK; a
    // missing row fails the test and cancels the dialog.
    void answerSearch(const QVariant& code);
    // The next search dialog is cancelled.
    void cancelSearch();
    // Works another window with the same steps while `steps` runs: a dialog the form
    // opened, from inside a step of modals().then. Controls are named in that window,
    // boxes keep being recorded; the form is the window again afterwards.
    void within(QWidget* window, const std::function<void()>& steps);
    // Modal windows met so far, by caption.
    const QStringList& dialogs() const { return m_modals.titles(); }

private:
    void open(QWidget* form);
    void focus(QWidget* w);
    // The window the steps work now: the form, or the one `within` names.
    QWidget* root() const { return m_scope ? m_scope.data() : m_form.data(); }

    MessageRecorder m_boxes;
    ModalDriver m_modals;
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_scope;
};
