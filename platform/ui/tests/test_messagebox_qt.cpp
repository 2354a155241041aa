// The Qt boxes: Portuguese buttons, caption and icon per kind, the owner as parent,
// and the answers a person can give (Esc on a question is No).
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A test scripts a ModalDriver, calls ShowQtMessageBox, which blocks until the box is closed, and
// then checks the returned answer. What the box looked like is copied into a Seen while it is
// open, because the caller gets back just the answer. The owner window is a setting kept between
// calls, so a test that sets it must not leave it pointing at its own widget.
struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QWidget* parent = nullptr;
};

// Wraps an answer so that the box is recorded first and answered after, since answering closes it.
// The step keeps a reference to seen, which must therefore outlive the box.
ModalDriver::Step look(Seen& seen, ModalDriver::Step answer)
{
    return [&seen, answer](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.parent = box->parentWidget();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        answer(w);
    };
}

void press(QWidget* box, const QString& text)
{
    // The text has to match in full, with the & of the shortcut. The loop ends at the click, which
    // may close the box.
    for (QAbstractButton* b : static_cast<QMessageBox*>(box)->buttons())
        if (b->text() == text)
            return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}
} // namespace

TEST(QtMessageBox, EachKindShowsItsIconCaptionAndButtons)
{
    const struct {
        const char* name;
        BoxKind kind;
        QMessageBox::Icon icon;
        QStringList buttons;
    } cases[] = {
        {"question", BoxKind::Question, QMessageBox::Question, {"&Sim", "&Não"}},
        {"warning", BoxKind::Warning, QMessageBox::Warning, {"OK"}},
        {"error", BoxKind::Error, QMessageBox::Critical, {"OK"}},
        {"information", BoxKind::Information, QMessageBox::Information, {"OK"}},
    };
    QWidget owner;
    owner.show();
    SetMessageBoxOwner(&owner);
    for (const auto& c : cases) {
        // A fresh driver for each kind, so shownCount() starts again from 0.
        ModalDriver driver;
        Seen seen;
        driver.then(look(seen, &ModalDriver::dismiss));
        ShowQtMessageBox(QStringLiteral("Linha 1\nLinha 2 <b>"), QStringLiteral("AVISO"), c.kind);
        EXPECT_EQ(driver.shownCount(), 1) << c.name;
        EXPECT_EQ(seen.title, QStringLiteral("AVISO")) << c.name;
        EXPECT_EQ(seen.text, QStringLiteral("Linha 1\nLinha 2 <b>")) << c.name;
        EXPECT_EQ(seen.icon, c.icon) << c.name;
        // The order of the buttons depends on the platform's style, so both lists are sorted
        // before comparing.
        QStringList sorted = seen.buttons;
        sorted.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(sorted, expected) << c.name;
        EXPECT_EQ(seen.parent, &owner) << c.name;
    }
    // The setting outlasts this test, but the owner is a local widget.
    SetMessageBoxOwner(nullptr);
}

TEST(QtMessageBox, QuestionAnswersFollowTheButtonPressed)
{
    const struct {
        const char* name;
        ModalDriver::Step answer;
        BoxAnswer expected;
    } cases[] = {
        {"Sim", [](QWidget* w) { press(w, "&Sim"); }, BoxAnswer::Yes},
        {"Não", [](QWidget* w) { press(w, "&Não"); }, BoxAnswer::No},
        {"Esc", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, BoxAnswer::No},
        {"close icon", [](QWidget* w) { w->close(); }, BoxAnswer::No},
        {"Enter takes the default", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, BoxAnswer::Yes},
    };
    for (const auto& c : cases) {
        ModalDriver driver;
        driver.then(c.answer);
        EXPECT_EQ(ShowQtMessageBox(QStringLiteral("Continuar?"), QStringLiteral("CONFIRMA"), BoxKind::Question), c.expected)
            << c.name;
    }
}

TEST(QtMessageBox, AForgottenOwnerFallsBackWithoutDanglingParent)
{
    auto* owner = new QWidget;
    SetMessageBoxOwner(owner);
    delete owner;
    // The deleted owner is noticed and the active window, which may be null, takes its place.
    EXPECT_EQ(MessageBoxOwner(), QApplication::activeWindow());
    // No step is scripted: the driver closes the box itself, and with OK as its one button that
    // counts as Ok.
    ModalDriver driver;
    EXPECT_EQ(ShowQtMessageBox(QStringLiteral("x"), QStringLiteral("ERRO"), BoxKind::Error), BoxAnswer::Ok);
    EXPECT_EQ(driver.shownCount(), 1);
}
