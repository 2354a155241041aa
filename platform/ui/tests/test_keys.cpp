// Keyboard rules shared by the forms: Enter walks the controls, the key preview sees
// only its own window's keys, code fields take digits only and open the search on F9.
#include "platform/ui/CodeField.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// The tests send synthetic keys to real widgets and then read the focus, the texts and what the
// callbacks recorded. This window supplies the controls for the Enter rule and the key preview,
// while the code field test uses a bare edit. Each test first shows its window and waits until it
// is active, because keyboard focus belongs to the active window.
class Window : public QWidget
{
public:
    Window()
    {
        auto* layout = new QVBoxLayout(this);
        // Qt's default tab order is the order of creation. The disabled and the hidden edit sit
        // between edtB and edtC, so the walk has to jump over both.
        for (const char* name : {"edtA", "edtB", "edtOff", "edtHidden", "edtC"}) {
            auto* e = new QLineEdit(this);
            e->setObjectName(name);
            layout->addWidget(e);
        }
        memo = new QPlainTextEdit(this);
        memo->setObjectName("memo");
        layout->addWidget(memo);
        button = new QPushButton("Gravar", this);
        button->setObjectName("btnPost");
        layout->addWidget(button);
        edit("edtOff")->setEnabled(false);
        edit("edtHidden")->setVisible(false);
        InstallEnterMovesFocus(this);
    }
    QLineEdit* edit(const char* name) { return findChild<QLineEdit*>(name); }
    QPlainTextEdit* memo;
    QPushButton* button;
};

QString focused()
{
    // Without a focused widget the name is empty, which fails a comparison instead of
    // dereferencing null.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

void pressOnFocus(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

void showActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}
} // namespace

TEST(EnterRule, WalksTheControlsInTabOrderSkippingDisabledAndHiddenAndWraps)
{
    Window w;
    showActive(w);
    w.edit("edtA")->setFocus();
    QStringList path;
    // The presses go from edtA to edtB, to edtC, to the memo; the last two stay there and add one
    // line break each.
    for (int i = 0; i < 5; ++i) {
        pressOnFocus(Qt::Key_Return);
        path << focused();
    }
    EXPECT_EQ(path, QStringList({"edtB", "edtC", "memo", "memo", "memo"}));
    // The memo keeps Enter for its line breaks.
    EXPECT_EQ(w.memo->toPlainText(), QStringLiteral("\n\n"));

    w.button->setFocus();
    pressOnFocus(Qt::Key_Enter);
    EXPECT_EQ(focused(), "edtA") << "the last control wraps to the first";
}

TEST(KeyPreview, SeesItsOwnWindowsKeysOnlyAndCanSwallowThem)
{
    Window w;
    QStringList seen;
    new KeyPreview(&w, [&](QKeyEvent* k) {
        // The key code carries no letter case, so a typed "a" is recorded as "A".
        seen << QKeySequence(k->key()).toString();
        return k->key() == Qt::Key_X; // swallowed: never reaches the edit
    });
    showActive(w);
    w.edit("edtA")->setFocus();
    QTest::keyClicks(w.edit("edtA"), "axb");
    EXPECT_EQ(w.edit("edtA")->text(), "ab");
    EXPECT_EQ(seen, QStringList({"A", "X", "B"})) << "each key once, even when not handled";

    seen.clear();
    ModalDriver driver;
    // The step must be queued before exec(), which does not return until the step accepts the
    // dialog.
    driver.then([](QWidget* dlg) {
        QTest::keyClicks(dlg->findChild<QLineEdit*>(), "zz");
        static_cast<QDialog*>(dlg)->accept();
    });
    QDialog dialog(&w);
    new QLineEdit(&dialog);
    dialog.exec();
    EXPECT_TRUE(seen.isEmpty()) << "keys of a dialog opened from the window are not previewed";
}

TEST(CodeField, TakesDigitsOnlyAndOpensTheSearchOnF9)
{
    QLineEdit edit;
    int searches = 0;
    InstallCodeField(&edit, [&] { ++searches; });
    showActive(edit);

    QTest::keyClicks(&edit, "1a2-b3 ");
    EXPECT_EQ(edit.text(), "123");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "12");

    // The paste is refused as a whole: keeping just its digits would have given 1245.
    QApplication::clipboard()->setText("45x");
    edit.paste();
    EXPECT_EQ(edit.text(), "12") << "pasted letters are refused";
    QApplication::clipboard()->setText("45");
    edit.paste();
    EXPECT_EQ(edit.text(), "1245");

    QTest::keyClick(&edit, Qt::Key_F9);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(edit.text(), "1245");
}
