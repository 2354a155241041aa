// The modal driver fills and answers dialogs shown with exec(), in the order shown,
// nested ones included, and closes whatever the script does not cover.
#include "platform/ui/ModalDriver.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// The caller's side of the modal pattern: create, set fields, show modally, read, free.
struct AskName {
    // Neither Rejected (0) nor Accepted (1), so a dialog that never ran can be told apart.
    int result = -1;
    QString name;
    // The edit belongs to the dialog, so its text is read before the dialog goes out of scope. It
    // is read whatever the result, so a rejected dialog still gives its preset.
    void run(const QString& title, const QString& preset)
    {
        QDialog dialog;
        dialog.setWindowTitle(title);
        auto* edit = new QLineEdit(preset, &dialog);
        edit->setObjectName("edtName");
        result = dialog.exec();
        name = edit->text();
    }
};
} // namespace

TEST(ModalDriver, StepsFillAndAnswerDialogsInTheOrderShown)
{
    // The driver has to exist and hold its steps before exec() blocks the test.
    ModalDriver driver;
    driver.then([](QWidget* w) {
        w->findChild<QLineEdit*>("edtName")->setText("Maria");
        static_cast<QDialog*>(w)->accept();
    });
    driver.then(&ModalDriver::dismiss);

    AskName first, second;
    first.run("Primeiro", "");
    second.run("Segundo", "João");

    EXPECT_EQ(first.result, QDialog::Accepted);
    EXPECT_EQ(first.name, "Maria");
    EXPECT_EQ(second.result, QDialog::Rejected);
    EXPECT_EQ(second.name, "João");
    EXPECT_EQ(driver.titles(), QStringList({"Primeiro", "Segundo"}));
    EXPECT_EQ(driver.pendingSteps(), 0);
}

TEST(ModalDriver, NestedDialogGetsTheNextStepWhileTheOuterOneWaits)
{
    ModalDriver driver;
    AskName inner;
    // This step runs inside the outer exec() and opens a second dialog itself. run() returns after
    // the next step has accepted that one, so inner.name is already "ok" and the outer dialog ends
    // with 42.
    driver.then([&inner](QWidget* outer) {
        inner.run("Interno", "");
        static_cast<QDialog*>(outer)->done(inner.name == "ok" ? 42 : 0);
    });
    driver.then([](QWidget* w) {
        w->findChild<QLineEdit*>("edtName")->setText("ok");
        static_cast<QDialog*>(w)->accept();
    });
    QDialog outer;
    outer.setWindowTitle("Externo");
    EXPECT_EQ(outer.exec(), 42);
    // Titles are recorded as dialogs are shown, so the outer one comes first although it closes
    // last.
    EXPECT_EQ(driver.titles(), QStringList({"Externo", "Interno"}));
}

TEST(ModalDriver, UnscriptedDialogsAreClosedAndNonModalWindowsIgnored)
{
    ModalDriver driver;
    QWidget plain;
    plain.setWindowTitle("Janela");
    plain.show();
    AskName unscripted;
    unscripted.run("Sem roteiro", "");
    EXPECT_EQ(unscripted.result, QDialog::Rejected);
    EXPECT_EQ(driver.titles(), QStringList({"Sem roteiro"}));

    int fallbackRuns = 0;
    // With no steps queued, the fallback takes the place of the default closing.
    driver.setFallback([&](QWidget* w) {
        ++fallbackRuns;
        static_cast<QDialog*>(w)->accept();
    });
    unscripted.run("Outra", "");
    EXPECT_EQ(unscripted.result, QDialog::Accepted);
    EXPECT_EQ(fallbackRuns, 1);
}
