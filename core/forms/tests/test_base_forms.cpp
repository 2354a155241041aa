// The base forms: button state machine of the registration base, closing rules with
// their message, the key rules (Enter, Esc, F9, digits only) and the detail editor.
#include "core/base/MessageRecorder.h"
#include "core/forms/BaseForms.h"
#include "core/forms/TFrmPadraoCad1.h"
#include "core/forms/TFrmPadraoCad2.h"
#include "platform/ui/FormRegistry.h"
#include "platform/ui/ModalDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// A registration as derived forms write one: its own fields in the data area, a post
// that refuses an empty name without calling the base handler, a counted search.
class TFrmSampleCad final : public TFrmPadraoCad1
{
public:
    // The fields are added after the base constructor has finished, as in a real derived form, so
    // the caption and the tab order must both cope with late changes.
    TFrmSampleCad()
    {
        setWindowTitle("Cadastro de Exemplo");
        auto* l = new QVBoxLayout(pnDados);
        edtNome = new QLineEdit(pnDados);
        edtNome->setObjectName("edtNome");
        edtCidade = new QLineEdit(pnDados);
        edtCidade->setObjectName("edtCidade");
        l->addWidget(edtNome);
        l->addWidget(edtCidade);
    }
    // On an empty name it returns before the base handler, so no button is flipped and the edit
    // stays open.
    void btnPostClick() override
    {
        if (edtNome->text().isEmpty()) {
            MsgWarning("O Campo Nome deve ser preenchido!");
            return;
        }
        TFrmPadraoCad1::btnPostClick();
    }
    // The count lets a test tell a search that ran from a key press that was ignored.
    void btnSearchClick() override
    {
        TFrmPadraoCad1::btnSearchClick();
        ++searches;
    }
    QLineEdit* edtNome;
    QLineEdit* edtCidade;
    int searches = 0;
};

// A snapshot of the six buttons and the data area; the defaulted comparison covers all seven
// flags, so one check tests the whole state.
struct State {
    bool insert, edit, del, post, cancel, search, data;
    bool operator==(const State&) const = default;
};
// Gives a failed comparison a readable form: Browsing prints as "111001 data 0".
std::ostream& operator<<(std::ostream& os, const State& s)
{
    return os << s.insert << s.edit << s.del << s.post << s.cancel << s.search << " data " << s.data;
}
// The values must follow the order of the fields in State, since they are matched by position.
State stateOf(const TFrmPadraoCad1& f)
{
    return {f.btnInsert->isEnabled(), f.btnEdit->isEnabled(), f.btnDelete->isEnabled(), f.btnPost->isEnabled(),
            f.btnCancel->isEnabled(), f.btnSearch->isEnabled(), f.pnDados->isEnabled()};
}
// The two states differ in all seven flags, so a control that failed to switch shows up in the
// comparison.
const State Browsing{true, true, true, false, false, true, false};
const State Editing{false, false, false, true, true, false, true};

// Empty when no control has the focus, so a lost focus fails a comparison instead of dereferencing
// null.
QString focused()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// Focus checks need an active window, so this waits for it. A failed ASSERT leaves only this
// helper, not the test that called it.
void showActive(QWidget* w)
{
    w->show();
    w->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
}

// A form closed with WA_DeleteOnClose is deleted by a posted event. Sending those events here
// makes the deletion happen at once, so the QPointer checks that follow see it.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TEST(TFrmPadraoCad1, ButtonsFollowTheTwoStates)
{
    using Click = void (TFrmPadraoCad1::*)();
    const struct {
        const char* name;
        std::vector<Click> clicks;
        State expected;
    } cases[] = {
        {"at start", {}, Browsing},
        {"Novo edits", {&TFrmPadraoCad1::btnInsertClick}, Editing},
        {"Alterar edits", {&TFrmPadraoCad1::btnEditClick}, Editing},
        {"Novo then Gravar browses", {&TFrmPadraoCad1::btnInsertClick, &TFrmPadraoCad1::btnPostClick}, Browsing},
        {"Alterar then Cancelar browses", {&TFrmPadraoCad1::btnEditClick, &TFrmPadraoCad1::btnCancelClick}, Browsing},
        {"Excluir switches the buttons only",
         {&TFrmPadraoCad1::btnDeleteClick},
         {false, false, false, true, true, false, false}},
        {"the search disables the data area",
         {&TFrmPadraoCad1::btnInsertClick, &TFrmPadraoCad1::btnSearchClick},
         {false, false, false, true, true, false, false}},
    };
    // Each case gets a new form, so clicks in one row cannot affect the next. The handlers are
    // called directly and no window is shown.
    for (const auto& c : cases) {
        TFrmPadraoCad1 form;
        for (Click click : c.clicks)
            (form.*click)();
        EXPECT_EQ(stateOf(form), c.expected) << c.name;
    }
}

TEST(TFrmPadraoCad1, ComponentsCaptionsAndButtonOrder)
{
    TFrmSampleCad form;
    EXPECT_EQ(form.lblForm->text(), "Cadastro de Exemplo") << "the title follows the derived caption";
    // The layout gives the buttons their positions, and FormShow() focuses the code field, only
    // once the window is shown.
    showActive(&form);
    QList<BitButton*> buttons = form.Panel1->findChildren<BitButton*>();
    for (BitButton* b : buttons)
        EXPECT_EQ(b->tag(), 1) << b->objectName().toStdString();
    // Sorted by position because btnSair was created first, in the base, and yet must be the
    // rightmost button.
    std::sort(buttons.begin(), buttons.end(), [](BitButton* a, BitButton* b) { return a->x() < b->x(); });
    QStringList order;
    for (BitButton* b : buttons)
        order << b->text();
    EXPECT_EQ(order, QStringList({"&Novo", "&Alterar", "&Excluir", "&Gravar", "&Cancelar", "&Sair"}));
    EXPECT_EQ(form.btnSearch->text(), "F9 - Pesquisar ");
    EXPECT_EQ(focused(), "edtCodigo") << "the code field is the active control";
    RegisterBaseForms();
    EXPECT_NE(FormRegistry::find("TFrmPadraoCad1"), QString()) << "the registration base is registered with the library's forms";
}

TEST(TFrmPadraoCad1, ClosingIsRefusedWhileEditing)
{
    MessageRecorder boxes;
    // The form deletes itself when closed, so it lives on the heap; the QPointer becomes null
    // then, which is how the test knows.
    QPointer<TFrmSampleCad> form = new TFrmSampleCad;
    showActive(form);
    form->btnInsert->click();

    // Esc and Sair both reach FormCloseQuery(), so these two attempts account for the two warnings
    // counted below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    form->btnSair->click();
    // Flushed before the check, so a deletion scheduled in spite of the refusal would show.
    flushDeletes();
    ASSERT_TRUE(form) << "an open edit keeps the window";
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(boxes.count(), 2);
    for (const auto& box : boxes.boxes()) {
        EXPECT_EQ(box.kind, mkWarning);
        EXPECT_EQ(box.caption, "AVISO");
        EXPECT_EQ(box.text, "A operação deve ser encerrada!");
    }

    // A failed post skips the base handler: still editing, still refused.
    boxes.clear();
    form->btnPost->click();
    EXPECT_EQ(boxes.texts(), QStringList({"O Campo Nome deve ser preenchido!"}));
    EXPECT_TRUE(form->isEditing());

    // With a name filled in, the post reaches the base handler and the form goes back to browsing.
    form->edtNome->setText("Maria");
    form->btnPost->click();
    EXPECT_FALSE(form->isEditing());
    boxes.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(form) << "Esc while browsing closes and frees the window";
    EXPECT_TRUE(boxes.isEmpty());
}

TEST(TFrmPadraoCad1, InsideTheMdiAreaTheSubWindowClosesWithTheForm)
{
    MessageRecorder boxes;
    QMdiArea area;
    area.resize(900, 700);
    auto* form = new TFrmSampleCad;
    // addSubWindow() makes the sub-window the form's parent, which is what closeForm() looks for.
    QPointer<QMdiSubWindow> sub = area.addSubWindow(form);
    QPointer<TFrmSampleCad> guard = form;
    showActive(&area);
    sub->show();

    // The handler is called directly; it opens an edit, so the close that follows must be refused
    // and both objects kept.
    form->btnEditClick();
    sub->close(); // the sub-window's close icon
    flushDeletes();
    EXPECT_TRUE(sub && guard);
    EXPECT_EQ(boxes.texts(), QStringList({"A operação deve ser encerrada!"}));

    // Back in browsing, Sair closes the sub-window through closeForm(), so the form and its frame
    // are both freed.
    form->btnCancelClick();
    form->btnSair->click();
    flushDeletes();
    EXPECT_FALSE(guard);
    EXPECT_FALSE(sub) << "no empty frame is left in the MDI area";
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST(TFrmPadraoCad1, EnterWalksCodeThenDataThenButtonsAndTheCodeFieldTakesDigits)
{
    MessageRecorder boxes;
    auto* form = new TFrmSampleCad;
    showActive(form);
    // Editing leaves Gravar as the first enabled button after the data area, so three presses of
    // Enter go from the code field to edtNome, edtCidade and btnPost.
    form->btnInsertClick();
    form->edtCodigo->setEnabled(true);
    form->edtCodigo->setFocus();
    QStringList path;
    for (int i = 0; i < 3; ++i) {
        // The key goes to whichever control has the focus now, so each press starts where the last
        // one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        path << focused();
    }
    EXPECT_EQ(path, QStringList({"edtNome", "edtCidade", "btnPost"}))
        << "disabled buttons and the disabled search are passed over";

    form->btnCancelClick();
    form->edtCodigo->setFocus();
    // The letter is dropped, which leaves "123", and Backspace then takes the 3 away.
    QTest::keyClicks(form->edtCodigo, "12a3");
    QTest::keyClick(form->edtCodigo, Qt::Key_Backspace);
    EXPECT_EQ(form->edtCodigo->text(), "12");

    QTest::keyClick(form->edtCodigo, Qt::Key_F9);
    EXPECT_EQ(form->searches, 1) << "F9 runs the derived form's search";
    // Opening an edit disables btnSearch, so F9 does not click it and the count stays at 1.
    form->btnInsertClick();
    QTest::keyClick(form->edtCodigo, Qt::Key_F9);
    EXPECT_EQ(form->searches, 1) << "no search while editing";
    // Closing is refused during an edit, and closing is what frees this form, so the edit is
    // cancelled first.
    form->btnCancelClick();
    form->close();
}

TEST(TFrmPadraoCad2, ButtonPairsEnterMovesAndEscIsIgnored)
{
    TFrmPadraoCad2 editor;
    EXPECT_EQ(editor.windowTitle(), "FrmPadraoCad2");
    EXPECT_TRUE(editor.pnDados->isEnabled());
    EXPECT_FALSE(editor.btnPost->isEnabled());
    EXPECT_FALSE(editor.btnCancel->isEnabled());

    // The handlers are called directly on an editor not yet shown; the enabled flags need no
    // visible window.
    editor.btnInsertClick();
    EXPECT_FALSE(editor.btnInsert->isEnabled());
    EXPECT_FALSE(editor.btnEdit->isEnabled());
    EXPECT_TRUE(editor.btnDelete->isEnabled()) << "Novo leaves Excluir alone";
    EXPECT_TRUE(editor.btnPost->isEnabled());
    EXPECT_TRUE(editor.pnDados->isEnabled());
    editor.btnPostClick();
    EXPECT_TRUE(editor.btnInsert->isEnabled());
    EXPECT_TRUE(editor.pnDados->isEnabled()) << "only Novo changes the data area";
    editor.btnEditClick();
    editor.btnCancelClick();
    EXPECT_TRUE(editor.btnInsert->isEnabled());
    // Excluir flips its own button along with the other four, which the other handlers do not do.
    editor.btnDeleteClick();
    EXPECT_FALSE(editor.btnDelete->isEnabled());
    EXPECT_TRUE(editor.btnPost->isEnabled());

    // Two fields are needed so that Enter in the first has a next control to move to.
    auto* l = new QVBoxLayout(editor.pnDados);
    auto* a = new QLineEdit(editor.pnDados);
    a->setObjectName("edtA");
    auto* b = new QLineEdit(editor.pnDados);
    b->setObjectName("edtB");
    l->addWidget(a);
    l->addWidget(b);

    ModalDriver driver;
    QString afterEnter;
    // Starts false, and afterEnter starts empty, so the checks at the end fail if the driver's
    // step does not run.
    bool visibleAfterEsc = false;
    // exec() blocks until the dialog ends, so the step is handed to the driver beforehand.
    driver.then([&](QWidget* w) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        a->setFocus();
        QTest::keyClick(a, Qt::Key_Return);
        afterEnter = focused();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        visibleAfterEsc = w->isVisible();
        // 5 is neither Accepted (1) nor Rejected (0), so getting it back from exec() shows that
        // this call ended the dialog and Esc did not.
        static_cast<QDialog*>(w)->done(5);
    });
    EXPECT_EQ(editor.exec(), 5);
    EXPECT_EQ(afterEnter, "edtB");
    EXPECT_TRUE(visibleAfterEsc);
}
