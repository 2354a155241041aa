// The form's side of an outcome: the box each kind shows, the control its field
// names (found by name, by a "field" tag or by the data field a control shows,
// brought forward on its page), and an operation that asks its questions and is
// called again with the answers.
#include "core/base/MessageRecorder.h"
#include "core/forms/OutcomeView.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/DBEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A window with a control on each of two pages: the first named, the second a data
// control bound to PEO_ID, and a third tagged as the field "ITEMS".
class OutcomeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Layouts and pages get parents on the way, so form, a plain member, destroys them all;
        // the raw pointers below own nothing.
        auto* layout = new QVBoxLayout(&form);
        tabs = new QTabWidget(&form);
        layout->addWidget(tabs);
        auto* first = new QWidget;
        auto* l1 = new QVBoxLayout(first);
        edtName = new QLineEdit(first);
        edtName->setObjectName(QStringLiteral("edtName"));
        l1->addWidget(edtName);
        tabs->addTab(first, QStringLiteral("Um"));
        auto* second = new QWidget;
        auto* l2 = new QVBoxLayout(second);
        customer = new DBEdit(second);
        // No data source is set: the field name alone is enough for the lookup under test.
        customer->setDataField(QStringLiteral("PEO_ID"));
        l2->addWidget(customer);
        items = new QLineEdit(second);
        items->setProperty("field", QStringLiteral("ITEMS"));
        l2->addWidget(items);
        tabs->addTab(second, QStringLiteral("Dois"));
        form.show();
        form.activateWindow();
        // Without an active window focusWidget() stays null and every focus check below would
        // fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        edtName->setFocus();
    }

    QWidget form;
    QTabWidget* tabs = nullptr;
    QLineEdit* edtName = nullptr;
    DBEdit* customer = nullptr;
    QLineEdit* items = nullptr;
    // Records boxes for the whole life of the fixture. With no answer queued a question counts as
    // answered yes, which several tests rely on.
    MessageRecorder boxes;
};

TEST_F(OutcomeViewTest, EachKindShowsItsBoxAndFocusesItsField)
{
    // Kept outside the table because it is used twice: answered yes as the last case, then
    // answered no after the loop.
    Outcome questionOnItems = Outcome::Question(QStringLiteral("Continuar ?"), QStringLiteral("ITEMS"));
    struct Case {
        const char* name;
        Outcome outcome;
        bool shown; // what ShowOutcome answers
        // No value means that the outcome must stay silent, which is checked just as strictly as a
        // box.
        std::optional<MessageRecorder::Box> box;
        // The control that has focus afterwards. For an outcome without a field, or a question
        // answered yes, this is edtName, where the loop put the focus beforehand.
        QWidget* focus;
    };
    // The refusal names "peo_id" while the control's data field is "PEO_ID", so the lookup has to
    // ignore case. The failure puts its reason on a second line of the same box.
    const Case cases[] = {
        {"refusal", Outcome::Refusal(QStringLiteral("peo_id"), QStringLiteral("O campo Cliente é inválido")), false,
         MessageRecorder::Box{mkWarning, QStringLiteral("AVISO"), QStringLiteral("O campo Cliente é inválido")}, customer},
        {"failureWithItsReason",
         Outcome::Failure(QStringLiteral("Erro ao grava registro"), QStringLiteral("lock conflict"), QStringLiteral("edtName")),
         false, MessageRecorder::Box{mkError, QStringLiteral("ERRO"), QStringLiteral("Erro ao grava registro\nlock conflict")},
         edtName},
        {"notFoundWithAMessage", Outcome::Missing(QStringLiteral("Pedido não encontrado"), QStringLiteral("ITEMS")), false,
         MessageRecorder::Box{mkWarning, QStringLiteral("AVISO"), QStringLiteral("Pedido não encontrado")}, items},
        {"silentNotFound", Outcome::Missing(), false, std::nullopt, edtName},
        {"doneInforms", Outcome::Success(QStringLiteral("Arquivo gerado")), true,
         MessageRecorder::Box{mkInformation, QStringLiteral("INFORMAÇÃO"), QStringLiteral("Arquivo gerado")}, edtName},
        {"noticeWarns", Outcome::Notice(QStringLiteral("Pedido de venda cancelado com sucesso!!")), true,
         MessageRecorder::Box{mkWarning, QStringLiteral("AVISO"), QStringLiteral("Pedido de venda cancelado com sucesso!!")},
         edtName},
        {"bareDone", Outcome::Success(), true, std::nullopt, edtName},
        {"nothing", Outcome::NothingToDo(), false, std::nullopt, edtName},
        {"questionAnsweredYes", questionOnItems, true,
         MessageRecorder::Box{mkQuestion, QStringLiteral("CONFIRMA"), QStringLiteral("Continuar ?")}, edtName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Each case starts on the first page with the focus in edtName. Otherwise a control
        // reached by the case before could pass for one found by this case.
        tabs->setCurrentIndex(0);
        edtName->setFocus();
        EXPECT_EQ(ShowOutcome(&form, c.outcome), c.shown);
        if (c.box) {
            // Has to stop the test here, since last() needs a recorded box.
            ASSERT_EQ(boxes.count(), 1);
            EXPECT_EQ(boxes.last().kind, c.box->kind);
            EXPECT_EQ(boxes.last().caption, c.box->caption);
            EXPECT_EQ(boxes.last().text, c.box->text);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
        }
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
        // edtName is on page 0, customer and items on page 1. A field on the hidden page must
        // bring its page forward, and an outcome that moves no focus must leave page 0 showing.
        EXPECT_EQ(tabs->currentIndex(), c.focus == edtName ? 0 : 1);
    }
    // Queues a No for the next question: the same outcome that gave true above now gives false.
    boxes.answer(mrNo);
    EXPECT_FALSE(ShowOutcome(&form, questionOnItems));
}

TEST_F(OutcomeViewTest, TheFormsOwnControlsComeFirst)
{
    // The function passed last is asked for the control first. customer shows PEO_ID and would be
    // found by its data field, so focus on items means the form's own answer won.
    ShowOutcome(&form, Outcome::Refusal(QStringLiteral("PEO_ID"), QStringLiteral("x")),
                [this](const QString& field) -> QWidget* { return field == QLatin1String("PEO_ID") ? items : nullptr; });
    EXPECT_EQ(QApplication::focusWidget(), items);
}

// An operation with two questions, asked in turn; it counts its calls and keeps the
// answers it was called with.
struct TwoQuestions {
    int calls = 0;
    QStringList lastAnswers;
    // Returns the first question that has no yes yet. With no answers it asks about the stock;
    // with that one, about the overdue customer; with both, it succeeds. Answers are looked up by
    // the question's text, so the text asked and the text looked up must be identical.
    Outcome operator()(const Confirmations& answers)
    {
        ++calls;
        // Overwritten on each call, so after a run it holds only what the final call received.
        lastAnswers = answers.all();
        for (const char* q : {"Estoque negativo, continuar ?", "Cliente em atraso, continuar ?"})
            if (!answers.yes(QString::fromUtf8(q)))
                return Outcome::Question(QString::fromUtf8(q), QStringLiteral("ITEMS"));
        return Outcome::Success(QStringLiteral("Gravado"));
    }
};

TEST_F(OutcomeViewTest, ARunAsksEachQuestionAndCallsAgainWithTheAnswers)
{
    TwoQuestions op;
    // The lambda holds op by reference so that calls and lastAnswers are counted in this object
    // and not in a copy.
    const Outcome r = RunConfirmed(&form, [&op](const Confirmations& a) { return op(a); });
    EXPECT_TRUE(r.ok());
    // Two calls that end in a question, then a third with both answers that does the work.
    EXPECT_EQ(op.calls, 3);
    EXPECT_EQ(op.lastAnswers, (QStringList{"Estoque negativo, continuar ?", "Cliente em atraso, continuar ?"}));
    EXPECT_EQ(boxes.texts(), (QStringList{"Estoque negativo, continuar ?", "Cliente em atraso, continuar ?", "Gravado"}));
}

TEST_F(OutcomeViewTest, ANoEndsTheRunOnTheQuestionsField)
{
    TwoQuestions op;
    // Answers are used in the order queued: yes to the stock question, no to the overdue customer.
    boxes.answer(mrYes);
    boxes.answer(mrNo);
    const Outcome r = RunConfirmed(&form, [&op](const Confirmations& a) { return op(a); });
    // A declined question ends as nothing done, not as a failure, and the outcome still carries
    // the question's field.
    EXPECT_EQ(r.kind, Outcome::Nothing);
    EXPECT_EQ(r.field, QStringLiteral("ITEMS"));
    // The first call has no answers and the second has the one yes. The No ends the run without a
    // third call.
    EXPECT_EQ(op.calls, 2);
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_EQ(QApplication::focusWidget(), items);
}

TEST_F(OutcomeViewTest, AQuestionAskedAgainAfterAYesFailsTheRun)
{
    int calls = 0;
    // Ignores its answers and asks the same thing each time. Without a check for repeats the run
    // would go on asking for as long as the user said yes.
    const Outcome r = RunConfirmed(&form, [&calls](const Confirmations&) {
        ++calls;
        return Outcome::Question(QStringLiteral("Deseja continuar ?"));
    });
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(calls, 2);
    // The question is shown once only; when it comes back, the error box quotes it instead of
    // asking again.
    EXPECT_EQ(boxes.texts(), (QStringList{"Deseja continuar ?", "Erro ao executar a operação: a pergunta se repetiu.\n"
                                                                 "Deseja continuar ?"}));
}

} // namespace
