#pragma once
// Base of the small detail editors a registration opens (contacts, references,
// accounts, taxes, cash entries): a normal window, not an MDI child, with the data
// area pnDados (enabled), the buttons Novo, Alterar, Excluir, Gravar, Cancelar and
// Sair in Panel1 and a two-panel status bar. Enter moves to the next control; Esc
// does nothing. Sair has no handler of its own: each derived editor binds one (with
// ConnectGuarded, as the base binds the others). The
// caller creates the editor, sets its fields, shows it modally, reads it and frees it.

#include "platform/ui/BitButton.h"
#include "platform/ui/PanelStatusBar.h"

#include <QDialog>
#include <QFrame>

class TFrmPadraoCad2 : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPadraoCad2(QWidget* parent = nullptr);

    QFrame* pnDados;
    QFrame* pnBotoes;
    QFrame* Panel1;
    BitButton* btnInsert;
    BitButton* btnEdit;
    BitButton* btnDelete;
    BitButton* btnPost;
    BitButton* btnCancel;
    BitButton* btnSair;
    PanelStatusBar* StatusBar1;

public slots:
    virtual void btnInsertClick();
    virtual void btnEditClick();
    virtual void btnDeleteClick();
    virtual void btnPostClick();
    virtual void btnCancelClick();
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift);

private:
    void toggle(std::initializer_list<QPushButton*> buttons);
};
