/*
 * Builds the editor's frame and keeps its state in the buttons' enabled flags, inverting only the
 * buttons each handler names. Insert, edit, post and cancel flip the same four, so one of the
 * first two is undone by one of the last two. Keys pass through the preview and the guard to
 * FormKeyDown() before the dialog can act on them.
 */
#include "core/forms/TFrmPadraoCad2.h"

#include "core/forms/FormGuard.h"
#include "platform/ui/KeyPreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

TFrmPadraoCad2::TFrmPadraoCad2(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("FrmPadraoCad2"));
    // CustomizeWindowHint turns off the default title bar hints, so only those listed here appear:
    // the window can be minimized but has no maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnDados = new QFrame(this);
    pnDados->setObjectName(QStringLiteral("pnDados"));
    pnDados->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(pnDados, 1);

    pnBotoes = new QFrame(this);
    pnBotoes->setObjectName(QStringLiteral("pnBotoes"));
    pnBotoes->setFrameShape(QFrame::StyledPanel);
    auto* bottom = new QHBoxLayout(pnBotoes);
    bottom->setContentsMargins(6, 6, 6, 6);
    bottom->addStretch(1);
    Panel1 = new QFrame(pnBotoes);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(Panel1);
    // Appends to the bar, so the order of the calls below is the order of the buttons from left to
    // right. The caption is read as UTF-8; the object name needs only Latin-1.
    auto make = [&](const char* name, const char* text, QStyle::StandardPixmap icon) {
        auto* b = new BitButton(QString::fromUtf8(text), Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        buttons->addWidget(b);
        return b;
    };
    btnInsert = make("btnInsert", "&Novo", QStyle::SP_FileIcon);
    btnEdit = make("btnEdit", "&Alterar", QStyle::SP_FileDialogDetailedView);
    btnDelete = make("btnDelete", "&Excluir", QStyle::SP_TrashIcon);
    btnPost = make("btnPost", "&Gravar", QStyle::SP_DialogSaveButton);
    btnCancel = make("btnCancel", "&Cancelar", QStyle::SP_DialogCancelButton);
    btnSair = make("btnSair", "&Sair", QStyle::SP_DialogCloseButton);
    // Gravar and Cancelar start opposite to Novo and Alterar. toggle() only inverts, so the pairs
    // stay opposite because of these two lines.
    btnPost->setEnabled(false);
    btnCancel->setEnabled(false);
    layout->addWidget(pnBotoes);

    StatusBar1 = new PanelStatusBar({100, 50}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);

    ConnectGuarded(btnInsert, &QPushButton::clicked, this, &TFrmPadraoCad2::btnInsertClick);
    ConnectGuarded(btnEdit, &QPushButton::clicked, this, &TFrmPadraoCad2::btnEditClick);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &TFrmPadraoCad2::btnDeleteClick);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmPadraoCad2::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TFrmPadraoCad2::btnCancelClick);
    // Left to itself, QDialog would use Enter for its default button and Esc for reject().
    // Returning true keeps a key that FormKeyDown() cleared from getting that far.
    new KeyPreview(this, [this](QKeyEvent* e) {
        int key = e->key();
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { FormKeyDown(key, e->modifiers()); });
        return key == 0;
    });
}

// Handlers meant to undo each other must pass the same buttons, since nothing here sets a fixed
// state.
void TFrmPadraoCad2::toggle(std::initializer_list<QPushButton*> buttons)
{
    for (QPushButton* b : buttons)
        b->setEnabled(!b->isEnabled());
}

void TFrmPadraoCad2::btnInsertClick()
{
    toggle({btnInsert, btnEdit, btnPost, btnCancel});
    // Evaluated after the flip: from the starting state Novo has just been disabled, so the data
    // area stays enabled.
    pnDados->setEnabled(!btnInsert->isEnabled());
}

void TFrmPadraoCad2::btnEditClick()
{
    toggle({btnInsert, btnEdit, btnPost, btnCancel});
}

void TFrmPadraoCad2::btnDeleteClick()
{
    toggle({btnInsert, btnEdit, btnDelete, btnPost, btnCancel});
}

void TFrmPadraoCad2::btnPostClick()
{
    toggle({btnInsert, btnEdit, btnPost, btnCancel});
}

void TFrmPadraoCad2::btnCancelClick()
{
    toggle({btnInsert, btnEdit, btnPost, btnCancel});
}

void TFrmPadraoCad2::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Modifiers are not checked here, unlike in TFrmPadrao, so Shift+Enter is offered to
    // EnterMovesFocus() too. If that returns false, the key is kept and goes on to the control.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QKeyEvent e(QEvent::KeyPress, key, shift);
        if (EnterMovesFocus(this, &e))
            key = 0;
    } else if (key == Qt::Key_Escape) {
        key = 0; // a detail editor is left through its own buttons only
    }
}
