#pragma once
// What a service, data module or routine answers to the form that called it. A
// QtCore module never shows a box nor names a widget: it returns an Outcome, and the
// form shows it (core/forms/OutcomeView.h), asks its question and moves the focus to
// the control of `field`.
//
//   Outcome r = posting.Save();                     // may be a Confirm
//   if (r.kind == Outcome::Confirm && MsgConfirm(r.message))
//       r = posting.Save(true);                     // called again with the answer
//
// `message` is the user's text as it stands ("O campo Empresa é inválido"), `reason`
// what the database or the device answered, in words (shown on a line of its own),
// and `field` the name of the field (a column name or a service's own field name)
// whose control takes the focus. A Done outcome may carry a message: something the
// user should know although the step succeeded ("Nenhum cupom foi impresso: ..."),
// informed, or shown as a warning when `warns` is set (Notice).

#include <QString>
#include <QStringList>

#include <utility>

struct Outcome {
    enum Kind {
        Done,     // loaded, saved, deleted, found, carried out
        Nothing,  // nothing to do (empty code, not editing, no record)
        NotFound, // what was asked for does not exist
        Refused,  // a check failed or a value is invalid: warn, focus the field
        Failed,   // the database, a device or a peer failed: error box with the reason
        Confirm,  // a question (message): the caller asks and calls again with the answer
    };
    Kind kind = Done;
    QString field;
    QString message;
    QString reason;
    bool warns = false; // a Done message is shown as a warning, not as information

    bool ok() const { return kind == Done; }
    bool refused() const { return kind == Refused; }
    bool failed() const { return kind == Failed; }
    bool asks() const { return kind == Confirm; }

    static Outcome Success(const QString& message = {})
    {
        Outcome r;
        r.message = message;
        return r;
    }
    // Done, with a message the user is warned of ("Pedido de venda cancelado com sucesso!!").
    static Outcome Notice(const QString& message)
    {
        Outcome r;
        r.message = message;
        r.warns = true;
        return r;
    }
    static Outcome NothingToDo()
    {
        Outcome r;
        r.kind = Nothing;
        return r;
    }
    static Outcome Missing(const QString& message = {}, const QString& field = {})
    {
        Outcome r;
        r.kind = NotFound;
        r.field = field;
        r.message = message;
        return r;
    }
    // A refusal: `message` warned with `field`'s control focused.
    static Outcome Refusal(const QString& field, const QString& message)
    {
        Outcome r;
        r.kind = Refused;
        r.field = field;
        r.message = message;
        return r;
    }
    // A failure: `message` says what could not be done, `reason` why.
    static Outcome Failure(const QString& message, const QString& reason = {}, const QString& field = {})
    {
        Outcome r;
        r.kind = Failed;
        r.field = field;
        r.message = message;
        r.reason = reason;
        return r;
    }
    // A question for the user; a yes is answered by calling the operation again
    // with its confirmation.
    static Outcome Question(const QString& message, const QString& field = {})
    {
        Outcome r;
        r.kind = Confirm;
        r.field = field;
        r.message = message;
        return r;
    }

    // The box text: the message, and the reason on a line of its own when there is one.
    QString text() const { return reason.isEmpty() ? message : message + QLatin1Char('\n') + reason; }
};

// An outcome that brings a value back with it (the saved order's key, the weighed
// quantity): `value` is meaningful when the outcome says so (usually ok()).
template <class T>
struct OutcomeWith : Outcome {
    T value{};

    OutcomeWith() = default;
    OutcomeWith(Outcome outcome, T v = T{}) : Outcome(std::move(outcome)), value(std::move(v)) {}
};

// The questions the user has said yes to, for an operation that may ask more than
// one: it answers Confirm with a question it does not find here, and the caller asks
// and calls again with the question added. A question is known by its text.
class Confirmations
{
public:
    Confirmations() = default;
    bool any() const { return !m_yes.isEmpty(); }
    bool yes(const QString& question) const { return m_yes.contains(question); }
    void add(const QString& question) { m_yes << question; }
    const QStringList& all() const { return m_yes; }

private:
    QStringList m_yes;
};
