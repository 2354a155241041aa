/*
 * Checks the captions, kinds and results of the message box functions without showing a window. A
 * MessageRecorder stands in for the box, keeping what was shown and handing out scripted answers;
 * the last test runs with no handler.
 */
#include "core/base/MessageBox.h"
#include "core/base/MessageRecorder.h"

#include <gtest/gtest.h>

TEST(MessageBox, WrappersFixKindAndCaption)
{
    MessageRecorder rec;
    MsgWarning("O Campo CNPJ deve ser preenchido!");
    MsgError("Erro ao grava registro");
    MsgInformation("Backup concluído");
    // Stops the test here on a wrong count, since the lines below index three boxes.
    ASSERT_EQ(rec.count(), 3);
    EXPECT_EQ(rec.boxes()[0].kind, mkWarning);
    EXPECT_EQ(rec.boxes()[0].caption, "AVISO");
    EXPECT_EQ(rec.boxes()[0].text, "O Campo CNPJ deve ser preenchido!");
    EXPECT_EQ(rec.boxes()[1].caption, "ERRO");
    EXPECT_EQ(rec.boxes()[2].caption, QString::fromUtf8("INFORMAÇÃO"));
    EXPECT_EQ(rec.boxes()[2].kind, mkInformation);
}

TEST(MessageBox, ConfirmIsTrueOnlyForYes)
{
    MessageRecorder rec;
    // Answers are used up in order, one for each question below.
    rec.answer(mrYes);
    rec.answer(mrNo);
    rec.answer(mrCancel); // closing with Esc
    EXPECT_TRUE(MsgConfirm("Deseja excluir este Registro? "));
    EXPECT_FALSE(MsgConfirm("Deseja excluir este Registro? "));
    EXPECT_FALSE(MsgConfirm("Deseja excluir este Registro? "));
    EXPECT_EQ(rec.last().caption, "CONFIRMA");
    EXPECT_EQ(rec.last().kind, mkQuestion);
}

TEST(MessageBox, UnknownKindShowsNothingAndReturnsZero)
{
    MessageRecorder rec;
    EXPECT_EQ(ShowMessageBox("x", "c", 0), 0);
    EXPECT_EQ(ShowMessageBox("x", "c", 5), 0);
    EXPECT_TRUE(rec.isEmpty());
    EXPECT_EQ(ShowMessageBox("x", "c", 2), mrOk);
}

TEST(MessageBox, WithoutHandlerQuestionsAreAnsweredNo)
{
    const MessageBoxHandler saved = SetMessageBoxHandler(nullptr);
    EXPECT_FALSE(MsgConfirm("?"));
    EXPECT_EQ(ShowMessageBox("x", "AVISO", 2), mrOk);
    // The checks above go on after a failure, so the saved handler is put back for later tests
    // either way.
    SetMessageBoxHandler(saved);
}
