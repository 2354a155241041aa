#pragma once
// What a test of a QtCore module uses in place of the form's question loop: runs an
// operation that may answer Confirm, answering each question from a script (yes
// unless told otherwise) and calling again with the questions said yes to, and
// keeps the questions in the order they were asked.

#include "core/base/Outcome.h"

#include <QStringList>

#include <functional>

struct AnsweredRun {
    Outcome outcome;     // the last answer; Nothing with the question's field after a no
    QStringList asked;   // every question, in order
};

// `noTo` lists the questions answered no; every other question is answered yes.
AnsweredRun RunAnswering(const std::function<Outcome(const Confirmations& answers)>& run, const QStringList& noTo = {});

// The answers of a call that says yes to these questions.
Confirmations YesTo(const QStringList& questions);
