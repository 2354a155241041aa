/*
 * Adds the registration buttons and the code field to the base window and keeps the state in the
 * buttons' enabled flags, with no separate variable. toggleButtons() inverts all six, the insert,
 * edit, post and cancel handlers then match the data area to btnInsert, and FormCloseQuery() reads
 * the same button through isEditing(). The result is therefore right only if the constructor sets
 * the starting pattern and the handlers run in pairs.
 */
#include "core/forms/TFrmPadraoCad1.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/KeyPreview.h"

#include <QHBoxLayout>
#include <QStyle>

TFrmPadraoCad1::TFrmPadraoCad1(QWidget* parent)
    : TFrmPadrao(parent)
{
    setWindowTitle(QStringLiteral("PadraoCad1"));

    btnInsert = addButton(QStringLiteral("btnInsert"), QStringLiteral("&Novo"));
    btnEdit = addButton(QStringLiteral("btnEdit"), QStringLiteral("&Alterar"));
    btnDelete = addButton(QStringLiteral("btnDelete"), QStringLiteral("&Excluir"));
    btnPost = addButton(QStringLiteral("btnPost"), QStringLiteral("&Gravar"));
    btnCancel = addButton(QStringLiteral("btnCancel"), QStringLiteral("&Cancelar"));
    btnInsert->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    btnEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnDelete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    btnPost->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Gravar and Cancelar start opposite to the other four buttons; since later changes only
    // invert, this is what keeps the two groups opposite.
    btnPost->setEnabled(false);
    btnCancel->setEnabled(false);
    pnDados->setEnabled(false);

    // The base already put a stretch and lblForm in this layout, so positions 0 to 2 place the
    // code controls at the left.
    auto* top = static_cast<QHBoxLayout*>(pnConsulta->layout());
    lblCodigo = new QLabel(QStringLiteral("Código"), pnConsulta);
    lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    edtCodigo = new QLineEdit(pnConsulta);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtCodigo->setMaximumWidth(120);
    btnSearch = new BitButton(QStringLiteral("F9 - Pesquisar "), pnConsulta);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    top->insertWidget(0, lblCodigo);
    top->insertWidget(1, edtCodigo);
    top->insertWidget(2, btnSearch);
    lblCodigo->setBuddy(edtCodigo);

    // F9 clicks the search button, whose handler runs behind the guard.
    InstallCodeField(edtCodigo, [this] {
        // Editing disables the search button, so F9 is ignored then as well.
        if (btnSearch->isEnabled())
            btnSearch->click();
    });
    ConnectGuarded(btnInsert, &QPushButton::clicked, this, &TFrmPadraoCad1::btnInsertClick);
    ConnectGuarded(btnEdit, &QPushButton::clicked, this, &TFrmPadraoCad1::btnEditClick);
    ConnectGuarded(btnDelete, &QPushButton::clicked, this, &TFrmPadraoCad1::btnDeleteClick);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmPadraoCad1::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TFrmPadraoCad1::btnCancelClick);
    ConnectGuarded(btnSearch, &QPushButton::clicked, this, &TFrmPadraoCad1::btnSearchClick);
}

// Inverts each button instead of setting it, so two calls cancel out: btnInsertClick() run twice
// in a row ends in browsing again.
void TFrmPadraoCad1::toggleButtons()
{
    for (QPushButton* b : {static_cast<QPushButton*>(btnInsert), static_cast<QPushButton*>(btnEdit),
                           static_cast<QPushButton*>(btnDelete), static_cast<QPushButton*>(btnPost),
                           static_cast<QPushButton*>(btnCancel), static_cast<QPushButton*>(btnSearch)})
        b->setEnabled(!b->isEnabled());
}

void TFrmPadraoCad1::btnInsertClick()
{
    toggleButtons();
    // Read after the flip: Novo now disabled means editing, which opens the data area.
    pnDados->setEnabled(!btnInsert->isEnabled());
}

void TFrmPadraoCad1::btnEditClick()
{
    toggleButtons();
    pnDados->setEnabled(!btnInsert->isEnabled());
}

void TFrmPadraoCad1::btnDeleteClick()
{
    // The data area is left as it was, so from browsing it stays disabled while isEditing()
    // becomes true.
    toggleButtons();
}

void TFrmPadraoCad1::btnPostClick()
{
    toggleButtons();
    pnDados->setEnabled(!btnInsert->isEnabled());
}

void TFrmPadraoCad1::btnCancelClick()
{
    toggleButtons();
    pnDados->setEnabled(!btnInsert->isEnabled());
}

void TFrmPadraoCad1::btnSearchClick()
{
    pnDados->setEnabled(false);
}

void TFrmPadraoCad1::FormCloseQuery(bool& canClose)
{
    // The base sets canClose to true, so the refusal must come after this call.
    TFrmPadrao::FormCloseQuery(canClose);
    if (isEditing()) {
        canClose = false;
        MsgWarning(QStringLiteral("A operação deve ser encerrada!"));
    }
}

void TFrmPadraoCad1::FormShow()
{
    TFrmPadrao::FormShow();
    // Derived forms fill the data area after this base was built; the Enter walk
    // must still go code field -> data -> buttons.
    if (!m_tabOrderSet) {
        // Set on the first show only; a form hidden and shown again keeps that order.
        m_tabOrderSet = true;
        SetTabOrderByPanels({pnConsulta, pnDados, btnInsert, btnEdit, btnDelete, btnPost, btnCancel, btnSair, pnBotoes});
    }
    // Outside the test above, so the focus returns to the code field on later shows too.
    edtCodigo->setFocus(Qt::OtherFocusReason);
}
