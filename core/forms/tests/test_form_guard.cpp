// The form guard: whatever a handler lets out (the system's errors, the library's,
// anything at all) becomes one day-log line and one error box, and the window stays
// open and answers the next click, key or tick.
#include "core/base/MessageRecorder.h"
#include "core/base/testsupport/DayLogMark.h"
#include "core/forms/FormGuard.h"
#include "core/forms/TFrmPadraoCad1.h"
#include "core/forms/TFrmPadraoCad2.h"
#include "platform/base/TivraError.h"
#include "platform/db/DbError.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// A registration whose handlers fail while `fault` is set: its post, F5, a timer and a
// field of its own, each connected the way derived forms connect theirs.
class TFrmFaulty final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    // edtNome is created inside pnDados, so it takes keys only while that panel is enabled. That
    // is why the typing case clicks btnInsert before it sends a key.
    TFrmFaulty()
    {
        setWindowTitle(QStringLiteral("Cadastro com Falha"));
        auto* l = new QVBoxLayout(pnDados);
        edtNome = new QLineEdit(pnDados);
        edtNome->setObjectName(QStringLiteral("edtNome"));
        l->addWidget(edtNome);
        tmrRefresh = new QTimer(this);
        // The expected log lines name the timer and the field by these object names, as in "Erro
        // em TFrmFaulty.tmrRefresh: ...", so a renamed object needs its case below changed too.
        tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
        // With a zero interval a repeating timer would fire on every turn of the event loop,
        // giving several boxes and a count above 1.
        tmrRefresh->setSingleShot(true);
        ConnectGuarded(tmrRefresh, &QTimer::timeout, this, &TFrmFaulty::tmrRefreshTimer);
        // textEdited is emitted for user edits and not for setText(), so the test has to send a
        // real key. The fault comes before the assignment, so typed stays empty when the handler
        // is cut short.
        ConnectGuarded(edtNome, &QLineEdit::textEdited, this, [this](const QString& text) {
            fail();
            typed = text;
        });
    }

    // The fault comes before the inherited post, so a failed post has done none of its work and
    // the registration is still editing. posts therefore counts only the posts that reached the
    // end.
    void btnPostClick() override
    {
        fail();
        TFrmPadraoCad1::btnPostClick();
        ++posts;
    }
    // The inherited handler runs first and gets key by reference, so the F5 test sees whatever
    // value it left there.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override
    {
        TFrmPadraoCad1::FormKeyDown(key, shift);
        if (key == Qt::Key_F5) {
            fail();
            ++refreshes;
        }
    }
    // Needs failClose as well as fault, so a test that only sets fault can still close the window.
    // The throw comes after the inherited handler has had its say on canClose.
    void FormCloseQuery(bool& canClose) override
    {
        TFrmPadraoCad1::FormCloseQuery(canClose);
        if (failClose)
            fail();
    }
    void tmrRefreshTimer()
    {
        fail();
        ++refreshes;
    }

    // Throws whatever the test wants to see reported; left empty, the handlers run normally.
    std::function<void()> fault;
    bool failClose = false;
    QLineEdit* edtNome;
    QTimer* tmrRefresh;
    QString typed;
    int posts = 0;
    // Counted by both F5 and the timer. A case can expect exactly 1 because each one starts with a
    // new form.
    int refreshes = 0;

private:
    // The check matters because calling an empty std::function throws std::bad_function_call,
    // which would look like a fault of its own.
    void fail()
    {
        if (fault)
            fault();
    }
};

// Throws after the inherited post has finished, the reverse of TFrmFaulty, so a test can tell that
// work done before the throw is kept.
class TFrmFaultyDetail final : public TFrmPadraoCad2
{
    Q_OBJECT

public:
    void btnPostClick() override
    {
        TFrmPadraoCad2::btnPostClick();
        throw TivraError(QStringLiteral("valor inválido"));
    }
};

class FormGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Held through a QPointer, which turns null if closing the window deletes the form;
        // TearDown and the tests can then check it before use.
        form = new TFrmFaulty;
        form->show();
        form->activateWindow();
        // The key cases send to QApplication::focusWidget(), which is null until a window of the
        // program is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void TearDown() override
    {
        // Clears both switches before the delete so that no handler can throw while the form goes
        // away. The delete turns the QPointer null, so running this twice in a row does nothing
        // the second time.
        if (form) {
            form->fault = nullptr;
            form->failClose = false;
            delete form.data();
        }
    }

    // The one error box and the one day-log line a failure leaves.
    void expectReported(const MessageRecorder& boxes, const DayLogMark& mark, const QString& handler,
                        const QString& shown, const QString& logged)
    {
        // Comes first because last() needs a box to read. A failed ASSERT here leaves only this
        // helper, so the calling test goes on with its next line.
        ASSERT_EQ(boxes.count(), 1) << boxes.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(boxes.last().kind, mkError);
        EXPECT_EQ(boxes.last().caption, QStringLiteral("ERRO"));
        EXPECT_EQ(boxes.last().text, QStringLiteral("Erro ao executar a operação: ") + shown);
        // Compares the whole list, so a second log line fails as surely as a missing one. For the
        // button case it is "Erro em TFrmFaulty.btnPost: tabela bloqueada".
        EXPECT_EQ(mark.lines(), QStringList{QStringLiteral("Erro em TFrmFaulty.%1: %2").arg(handler, logged)});
    }

    QPointer<TFrmFaulty> form;
};

TEST_F(FormGuardTest, EachKindOfHandlerIsReportedByNameAndAnswersAgainOnceTheFaultIsGone)
{
    // trigger sets the handler off and is used twice on the same form, first with the fault and
    // then without. ranToItsEnd reads a mark the handler leaves only after its fault point.
    struct Case {
        const char* name;
        const char* handler;
        std::function<void(TFrmFaulty&)> trigger;
        std::function<bool(const TFrmFaulty&)> ranToItsEnd;
    };
    const Case cases[] = {
        {"button", "btnPost",
         [](TFrmFaulty& f) {
             // click() does nothing on a disabled button, so the registration is put into editing
             // before btnPost is clicked.
             f.btnInsert->click();
             f.btnPost->click();
         },
         [](const TFrmFaulty& f) { return f.posts == 1; }},
        {"key", "FormKeyDown", [](TFrmFaulty&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5); },
         [](const TFrmFaulty& f) { return f.refreshes == 1; }},
        {"timer", "tmrRefresh",
         [](TFrmFaulty& f) {
             // The spy connects after the form did, and Qt calls receivers in order of connection,
             // so the form's handler has already run when wait() returns. The timer fires only
             // from the event loop that wait() runs.
             QSignalSpy fired(f.tmrRefresh, &QTimer::timeout);
             f.tmrRefresh->start(0);
             ASSERT_TRUE(fired.wait());
         },
         [](const TFrmFaulty& f) { return f.refreshes == 1; }},
        {"own signal with its argument", "edtNome",
         [](TFrmFaulty& f) {
             f.btnInsert->click();
             f.edtNome->setFocus();
             QTest::keyClick(f.edtNome, Qt::Key_A);
         },
         [](const TFrmFaulty& f) { return !f.typed.isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already built one form; it is dropped and rebuilt so that posts,
        // refreshes and typed start from zero in each case.
        TearDown();
        SetUp();
        form->fault = [] { throw TivraError(QStringLiteral("tabela bloqueada")); };
        {
            // The inner block ends this recorder and log mark before the second recorder below is
            // created.
            MessageRecorder boxes;
            DayLogMark mark;
            c.trigger(*form);
            expectReported(boxes, mark, QLatin1String(c.handler), QStringLiteral("tabela bloqueada"),
                           QStringLiteral("tabela bloqueada"));
            ASSERT_TRUE(form);
            EXPECT_TRUE(form->isVisible());
            // Shows that the fault really cut the handler short; without it a handler that
            // reported and still finished would pass.
            EXPECT_FALSE(c.ranToItsEnd(*form));
        }
        form->fault = nullptr;
        // After a failed post or a failed edit the registration is still editing, and the trigger
        // begins with btnInsert, so it is first taken back to browsing.
        if (form->isEditing())
            form->btnCancel->click();
        MessageRecorder boxes;
        c.trigger(*form);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
        // The count is 1 and not 2 after two triggers, since the failed run never reached its
        // increment.
        EXPECT_TRUE(c.ranToItsEnd(*form));
    }
}

TEST_F(FormGuardTest, TheUserReadsTheMessageWhileTheDayLogAlsoKeepsTheStatementOrTheLibrarysText)
{
    // shown is the text after the box's fixed prefix and logged is the text after the handler's
    // name. They differ only for the database error, whose log entry adds "\nStatement: SELECT X
    // FROM Y".
    struct Case {
        const char* name;
        std::function<void()> fault;
        QString shown;
        QString logged;
    };
    const Case cases[] = {
        {"database error", [] { throw DbError::usage(QStringLiteral("coluna desconhecida"), QStringLiteral("SELECT X FROM Y")); },
         QStringLiteral("coluna desconhecida"), QStringLiteral("coluna desconhecida\nStatement: SELECT X FROM Y")},
        {"library exception", [] { throw std::out_of_range("índice fora da faixa"); }, QStringLiteral("índice fora da faixa"),
         QStringLiteral("índice fora da faixa")},
        {"anything else", [] { throw 42; }, QStringLiteral("erro desconhecido"), QStringLiteral("erro desconhecido")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->fault = c.fault;
        MessageRecorder boxes;
        DayLogMark mark;
        // F5 needs no editing state, so the same form serves all three cases without being
        // rebuilt.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        expectReported(boxes, mark, QStringLiteral("FormKeyDown"), c.shown, c.logged);
    }
}

TEST_F(FormGuardTest, AFailedPostLeavesTheRegistrationEditingAndCancelStillEndsIt)
{
    form->fault = [] { throw TivraError(QStringLiteral("chave duplicada")); };
    MessageRecorder boxes;
    form->btnInsert->click();
    form->btnPost->click();
    // The recorder was there for the insert too, so a count of 1 means that only the post reported
    // an error.
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_TRUE(form->isEditing());
    EXPECT_TRUE(form->pnDados->isEnabled());
    // The fault is still set here: cancelling has to work while posting would go on failing.
    form->btnCancel->click();
    EXPECT_FALSE(form->isEditing());
    EXPECT_FALSE(form->pnDados->isEnabled());
}

TEST_F(FormGuardTest, ACloseQueryThatFailsKeepsTheWindowOpen)
{
    form->failClose = true;
    form->fault = [] { throw TivraError(QStringLiteral("sem conexão")); };
    MessageRecorder boxes;
    DayLogMark mark;
    form->btnSair->click();
    expectReported(boxes, mark, QStringLiteral("FormCloseQuery"), QStringLiteral("sem conexão"),
                   QStringLiteral("sem conexão"));
    // Stops the test if the failed close destroyed the form, since the lines below use it.
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    form->failClose = false;
    form->btnSair->click();
    QApplication::processEvents();
    // Either ending counts as closed: the form deleted, which turns the QPointer null, or merely
    // hidden.
    EXPECT_TRUE(!form || !form->isVisible());
}

TEST(FormGuard, TheDetailEditorsButtonsRunBehindTheGuardToo)
{
    // The editor is never shown; click() works on a hidden window as long as the button is
    // enabled.
    TFrmFaultyDetail editor;
    MessageRecorder boxes;
    editor.btnInsert->click();
    editor.btnPost->click();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Erro ao executar a operação: valor inválido"));
    // The base handler ran before the throw, so the editor is back to browsing.
    EXPECT_TRUE(editor.btnInsert->isEnabled());
    EXPECT_FALSE(editor.btnPost->isEnabled());
}

TEST(FormGuard, GuardedPassesTheCallsArgumentsOnAndReportsUnderTheNameGiven)
{
    QObject owner;
    owner.setObjectName(QStringLiteral("owner"));
    int sum = 0;
    // The lambda captures sum by reference, so the test can see whether the body got past its
    // check.
    auto add = Guarded(&owner, QStringLiteral("somar"), [&](int a, int b) {
        if (a < 0)
            throw TivraError(QStringLiteral("negativo"));
        sum = a + b;
    });
    MessageRecorder boxes;
    DayLogMark mark;
    add(2, 3);
    EXPECT_EQ(sum, 5);
    EXPECT_TRUE(boxes.isEmpty());
    // -1 throws before the assignment, so sum keeps the 5 from add(2, 3) instead of becoming 2.
    add(-1, 3);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(boxes.count(), 1);
    // The log names the owner's class and the name passed to Guarded; the object name "owner"
    // appears nowhere in the line.
    EXPECT_EQ(mark.lines(), QStringList{QStringLiteral("Erro em QObject.somar: negativo")});
}

} // namespace

#include "test_form_guard.moc"
