#pragma once
// Base of the registration windows: TFrmPadrao with the buttons Novo, Alterar,
// Excluir, Gravar, Cancelar and Sair, and the code field edtCodigo with its search
// button in the title bar. Two states, told by the buttons: browsing (Novo, Alterar,
// Excluir and the search enabled, the data area disabled, closing allowed) and
// editing (Gravar and Cancelar enabled, the data area enabled, closing refused with
// "A operação deve ser encerrada!"). The base handlers only switch the buttons;
// derived forms load, validate, post and delete, and a failed post skips the base
// handler so the window stays in editing.

#include "core/forms/TFrmPadrao.h"

#include <QLineEdit>

class TFrmPadraoCad1 : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmPadraoCad1(QWidget* parent = nullptr);

    BitButton* btnInsert;
    BitButton* btnEdit;
    BitButton* btnDelete;
    BitButton* btnPost;
    BitButton* btnCancel;
    QLabel* lblCodigo;
    QLineEdit* edtCodigo;
    BitButton* btnSearch;

    // Editing: an insert or an edit is open (Novo is disabled).
    bool isEditing() const { return !btnInsert->isEnabled(); }

public slots:
    virtual void btnInsertClick();
    virtual void btnEditClick();
    virtual void btnDeleteClick();
    virtual void btnPostClick();
    virtual void btnCancelClick();
    virtual void btnSearchClick();
    void FormCloseQuery(bool& canClose) override;
    void FormShow() override;

private:
    void toggleButtons();
    bool m_tabOrderSet = false;
};
