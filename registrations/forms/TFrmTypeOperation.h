#pragma once
// The operation types ("Tipo de Operação "): company, description, the invoice's
// nature of operation, cost-centre operation, price column, kind, finality, what the
// type generates, notes, and the panel of allowed CFOPs (Incluir, Alterar, Excluir
// through TFrmItemTypeOperation), enabled while the type is new or edited. Opened by
// the menu item FrmTypeOperation.

#include "registrations/forms/TFrmRegistration.h"

class DBGrid;
class TDmTypeOperation;

class TFrmTypeOperation final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmTypeOperation(QWidget* parent = nullptr);

    TDmTypeOperation* DmTypeOperation() const;

    DBEdit* dbeCompanyId;
    BitButton* btnCompany;
    DBEdit* dbeCompanyName;
    DBEdit* dbeDescription;
    DBEdit* dbeDescNf;
    DBEdit* dbeCostCenterId;
    BitButton* btnCostCenter;
    DBEdit* dbeCostCenterName;
    DBComboBox* dbcFieldPrice;
    DBComboBox* dbcTypeOperation;
    DBComboBox* dbcFinality;
    DBCheckBox* cbFinanceiro;
    DBCheckBox* cbLivroFiscal;
    DBCheckBox* cbContabil;
    DBCheckBox* cbSintegra;
    DBCheckBox* cbEstoque;
    DBCheckBox* cbPrintMat;
    DBCheckBox* cbInativo;
    DBMemo* dbmObs;
    QFrame* pnItem;
    QPushButton* btnIncluir;
    QPushButton* btnAlterar;
    QPushButton* btnExcluir;
    DBGrid* dbgItem;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnIncluirClick();
    void btnAlterarClick();
    void btnExcluirClick();

protected:
    void RecordShown() override;
    void AfterSave() override;

private:
    void showLists();
    void runItemDialog();
};
