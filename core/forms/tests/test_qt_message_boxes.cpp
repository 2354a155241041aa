// The core's message routines drawn as Qt boxes once the programs install them.
#include "core/base/MessageBox.h"
#include "core/forms/QtMessageBoxes.h"
#include "platform/ui/ModalDriver.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Captures the text by value because the step runs later, when the box is open. The text must
// include the mnemonic mark, as in "&Sim", since it is compared with the button's raw text.
ModalDriver::Step pressButton(const QString& text)
{
    return [text](QWidget* w) {
        for (QAbstractButton* b : static_cast<QMessageBox*>(w)->buttons())
            if (b->text() == text)
                return b->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    };
}
} // namespace

TEST(QtMessageBoxes, CoreRoutinesShowQtBoxesAndReadTheAnswers)
{
    // Takes out the current handler and keeps it, so it can be put back at the end for other tests
    // in the same program.
    MessageBoxHandler previous = SetMessageBoxHandler({});
    UseQtMessageBoxes();
    {
        ModalDriver driver;
        // Each step is used by the next box that opens, so their order must follow the calls
        // below. They are queued first because each call blocks until its box closes.
        driver.then(pressButton("&Sim"));
        driver.then(pressButton("&Não"));
        // Esc on the third question must count as No, as the third MsgConfirm expects.
        driver.then([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        driver.then(&ModalDriver::dismiss);
        driver.then(&ModalDriver::dismiss);
        EXPECT_TRUE(MsgConfirm("Deseja excluir este Registro? "));
        EXPECT_FALSE(MsgConfirm("Deseja excluir este Registro? "));
        EXPECT_FALSE(MsgConfirm("Deseja excluir este Registro? "));
        MsgWarning("O Campo CNPJ deve ser preenchido!");
        EXPECT_EQ(ShowMessageBox("Pronto", "INFORMAÇÃO", mkInformation), mrOk);
        // A kind of 5 shows no box, so it uses up no step: six calls leave only five titles.
        EXPECT_EQ(ShowMessageBox("nada", "X", 5), mrNone);
        EXPECT_EQ(driver.titles(), QStringList({"CONFIRMA", "CONFIRMA", "CONFIRMA", "AVISO", "INFORMAÇÃO"}));
    }
    SetMessageBoxHandler(std::move(previous));
}
