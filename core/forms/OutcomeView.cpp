/*
 * Turns the outcome of an operation into message boxes and keyboard focus. RunConfirmed is the
 * full path: AnswerQuestions runs the operation, asking its questions and running it again with
 * the answers, and ShowOutcome then shows the final result. When an outcome names a field,
 * FocusField looks for its control, first through the caller's own lookup and then by searching
 * the form, and brings it into view.
 */
#include "core/forms/OutcomeView.h"

#include "core/base/MessageBox.h"

#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/FieldDataLink.h"

#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {

// Each control type is tried in turn for its own data link. A bound control of a type not listed
// here gives an empty name, and is then found only by its object name or "field" property.
QString BoundFieldOf(const QWidget* w)
{
    if (auto* c = qobject_cast<const DBEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBMemo*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBCheckBox*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBRadioGroup*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBComboBox*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBCurrencyEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBDateEdit*>(w))
        return c->dataLink()->fieldName();
    if (auto* c = qobject_cast<const DBLookupComboBox*>(w))
        return c->dataLink()->fieldName();
    return QString();
}

} // namespace

QWidget* FindFieldControl(const QWidget* form, const QString& field)
{
    // An empty field must stop here: it would equal the missing name or property of the first
    // plain widget.
    if (!form || field.isEmpty())
        return nullptr;
    const QList<QWidget*> children = form->findChildren<QWidget*>();
    // The explicit names are tried over the whole form before the bound fields, so a control named
    // for the field wins over one merely bound to it, wherever each stands. The object name must
    // match in case; the other two need not.
    for (QWidget* w : children)
        if (w->objectName() == field || w->property("field").toString().compare(field, Qt::CaseInsensitive) == 0)
            return w;
    for (QWidget* w : children)
        if (BoundFieldOf(w).compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void FocusField(QWidget* form, const QString& field, const FieldControls& controls)
{
    if (field.isEmpty())
        return;
    QWidget* w = controls ? controls(field) : nullptr;
    if (!w)
        w = FindFieldControl(form, field);
    if (!w)
        return;
    // A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent. The climb goes on up to the form, which brings forward every page of nested
    // tabs; a control on a hidden page could not take the focus.
    for (QWidget* page = w; page && page != form; page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr); tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    // The focus goes to a button of the group: the chosen one, or the first when none is chosen.
    if (auto* group = qobject_cast<DBRadioGroup*>(w))
        w = group->button(group->itemIndex() >= 0 ? group->itemIndex() : 0);
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

// True means the caller may go on: the operation was done, or the user said yes to a question.
bool ShowOutcome(QWidget* form, const Outcome& outcome, const FieldControls& controls)
{
    switch (outcome.kind) {
    case Outcome::Done:
        if (!outcome.message.isEmpty()) {
            if (outcome.warns)
                MsgWarning(outcome.text());
            else
                MsgInformation(outcome.text());
        }
        return true;
    case Outcome::Nothing:
        return false;
    case Outcome::NotFound:
        if (!outcome.message.isEmpty())
            MsgWarning(outcome.text());
        FocusField(form, outcome.field, controls);
        return false;
    case Outcome::Refused:
        FocusField(form, outcome.field, controls);
        MsgWarning(outcome.text());
        return false;
    case Outcome::Failed:
        MsgError(outcome.text());
        FocusField(form, outcome.field, controls);
        return false;
    case Outcome::Confirm:
        return MsgConfirm(outcome.message);
    }
    return false;
}

Outcome RunConfirmed(QWidget* form, const std::function<Outcome(const Confirmations& answers)>& run,
                     const FieldControls& controls)
{
    // No question is left open after this call, so ShowOutcome does not ask one a second time.
    const Outcome r = AnswerQuestions(form, run, controls);
    ShowOutcome(form, r, controls);
    return r;
}

// The operation starts from the beginning on each round, with all the answers so far. With two
// questions it runs three times: with no answer, with the first, then with both. It must therefore
// ask before it changes anything.
Outcome AnswerQuestions(QWidget* form, const std::function<Outcome(const Confirmations& answers)>& run,
                        const FieldControls& controls)
{
    Confirmations answers;
    Outcome r = run(answers);
    // A question answered yes is not asked again: a module that asks it once more
    // has a fault, and the bound keeps it from holding the window for ever.
    for (int asked = 0; r.kind == Outcome::Confirm && asked < 16 && !answers.yes(r.message); ++asked) {
        if (!MsgConfirm(r.message)) {
            FocusField(form, r.field, controls);
            Outcome declined = Outcome::NothingToDo();
            declined.field = r.field;
            return declined;
        }
        answers.add(r.message);
        r = run(answers);
    }
    // Still a question here means that one came back after a yes, or that 16 were answered and yet
    // another followed. It becomes a failure, with the question kept as its detail.
    if (r.kind == Outcome::Confirm)
        r = Outcome::Failure(QStringLiteral("Erro ao executar a operação: a pergunta se repetiu."), r.message, r.field);
    return r;
}
