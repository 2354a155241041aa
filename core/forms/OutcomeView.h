#pragma once
// The form's side of an Outcome (core/base/Outcome.h): shows it, asks its question
// and moves the focus to the control of its field. A form resolves field names to
// its controls through a FieldControls function; without one the control is found
// among the form's children: the one whose objectName or "field" property is the
// field's name, or a data-aware control bound to that field. UI thread only.

#include "core/base/Outcome.h"

#include <QString>

#include <functional>

class QWidget;

using FieldControls = std::function<QWidget*(const QString& field)>;

// The control of `field` inside `form`, found as said above; nullptr when none.
QWidget* FindFieldControl(const QWidget* form, const QString& field);

// Focuses the control of `field`, bringing forward each page of tabs it lies on.
void FocusField(QWidget* form, const QString& field, const FieldControls& controls = {});

// Shows `outcome`: Refused warns ("AVISO") and focuses its field; Failed shows the
// error box ("ERRO") with the message and the reason, focusing its field when it
// names one; NotFound with a message warns; Done with a message informs
// ("INFORMAÇÃO"), or warns when the outcome says so (Notice); Nothing and a bare
// Done show nothing. A Confirm is asked and its answer returned (true for Yes)
// without calling anything. Returns outcome.ok(), or the answer of a question.
bool ShowOutcome(QWidget* form, const Outcome& outcome, const FieldControls& controls = {});

// Runs an operation that may ask: `run` with no answers first; while it answers
// Confirm the question is asked and, on Yes, `run` is called again with that
// question among the answers; on No the field is focused and the outcome comes back
// as Nothing. The final outcome is shown (ShowOutcome) and returned. An operation
// with one question takes `answers.any()` as its confirmation.
Outcome RunConfirmed(QWidget* form, const std::function<Outcome(const Confirmations& answers)>& run,
                     const FieldControls& controls = {});
// As RunConfirmed, the final outcome returned without being shown, for a form that
// shows it its own way.
Outcome AnswerQuestions(QWidget* form, const std::function<Outcome(const Confirmations& answers)>& run,
                        const FieldControls& controls = {});
