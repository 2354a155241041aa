#include "core/base/testsupport/AnsweredRun.h"

AnsweredRun RunAnswering(const std::function<Outcome(const Confirmations& answers)>& run, const QStringList& noTo)
{
    AnsweredRun result;
    Confirmations answers;
    result.outcome = run(answers);
    // A question asked again after a yes ends the run as it stands: the test sees it.
    while (result.outcome.asks() && !answers.yes(result.outcome.message)) {
        result.asked << result.outcome.message;
        if (noTo.contains(result.outcome.message)) {
            Outcome declined = Outcome::NothingToDo();
            declined.field = result.outcome.field;
            result.outcome = declined;
            break;
        }
        answers.add(result.outcome.message);
        result.outcome = run(answers);
    }
    return result;
}

Confirmations YesTo(const QStringList& questions)
{
    Confirmations answers;
    for (const QString& q : questions)
        answers.add(q);
    return answers;
}
