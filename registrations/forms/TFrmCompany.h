#pragma once
// The company registration ("Cadastro de Empresa", menu item frmCompany) on
// TDmCompany: the tab "Empresa" (identity, address, documents by person type, tax
// regimes), the tab "Ponto de Venda" (the terminals, added and changed only while
// the company is edited, through TFrmCompanyPointSale) and the tab "Contabilidade"
// (the accountant); "&Parâmetros" opens TFrmCompParameters. A loaded company can be
// browsed (its terminal grid and parameters seen) but its tabs "Empresa" and
// "Contabilidade" take input only while it is edited; companies are never deleted,
// so "&Excluir" stays disabled. After a save what the follow-up work could not do,
// or asks of the user, is shown. Owns its module and its dialogs; UI thread only.

#include "registrations/forms/TFrmRegistration.h"

class DBGrid;
class DBRadioGroup;
class QTabWidget;
class TDmCompany;
class TFrmCompParameters;

class TFrmCompany final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmCompany(QWidget* parent = nullptr);
    ~TFrmCompany() override;

    TDmCompany* DmCompany;
    TFrmCompParameters* FrmCompParameters;

    QTabWidget* pgEmpresa;
    QWidget* tbEmpresa;
    QWidget* tbPontoVenda;
    QWidget* tbContador;
    DBRadioGroup* dbrType;
    DBEdit* dbeName;
    DBEdit* dbeDoc;
    DBEdit* dbeInsEstadual;
    DBEdit* dbeCitContador;
    DBGrid* dbgPointSale;
    BitButton* btnInsertPdv;
    BitButton* btnEditPdv;
    BitButton* btnDeletePdv;
    BitButton* btnPicture;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnSearchClick() override;
    void edtCodigoKeyDown() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void dbrTypeClick();
    void btnPictureClick();
    void btnInsertPdvClick();
    void btnEditPdvClick();
    void btnCidContadorClick();

protected:
    void RecordShown() override;
    void AfterSave() override;

private:
    void buildCompanyTab();
    void buildCounterTab(DataSource* counter);
    void buildTerminalTab(QWidget* page);
    void deriveState();
    void runTerminalDialog();
};
